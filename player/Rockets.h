#pragma once
// The player's rocket launcher and what goes with it: which launcher model is shown, the rule
// that every rocket fired spends one stored rocket, the rocket that detonates on contact, the
// receiver of the weapon models' animation events, and a click-to-explode tool for test levels.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "player/CameraFeedback.h"

namespace hf {

class AudioClip;
class AudioSource;
class Camera;
class Collider;
class FPSPlayer;
class MeshRenderer;
class Weapon;

class WeaponManager;

// Sits on the player's weapon holder (it stays active while the launcher is put away), so the
// "Bazooka Shot" input and the HUD's launcher button can bring the launcher up and down.
class PlayerRocket : public Component {
public:
    int WeaponIndex = 0;
    std::vector<Ref<GameObject>> weaponOrder;  // the launcher models
    bool m_SelectWeapon = false;               // show WeaponIndex instead of the player's choice
    Ref<hf::WeaponManager> weaponManager;      // on this object when not set

    void Start() override;
    void Update() override;
    // Up with the launcher, or back to the gun held before it.
    void ToggleLauncher();
    // Makes a bazooka spend the stored rockets of the player's data and refresh the HUD.
    static void ConnectRocketStock(Weapon& weapon);

private:
    int _gunIndex = 0;  // the weapon the launcher replaced
};

class RocketObject : public Component {
public:
    std::vector<std::string> TargetTag{"Dirt", "Metal", "Flesh"};
    bool TagDetection = false;
    float lifetime = 8;  // s until a rocket that met nothing bursts in the air (0: never)

    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;
};

// The weapon model's events: the kit's weapon raises `fired` where an animation would raise its
// event, so a shot, a hit on the player and an explosion near the camera each add the shake at
// their index of the mapping (-1: none).
class WeaponAnimationEventHandler : public Component {
public:
    bool Enemy = false;
    std::shared_ptr<ShakeMapping> shakePropertiesMapping;
    std::vector<ShakeData> shakes;  // the mapping as content writes it (made into one at Awake)
    int fireShake = 0, hitShake = -1, explosionShake = -1;
    float explosionShakeRadius = 30;  // m from the camera
    Ref<FPSPlayer> FPSPlayerComponent;
    Ref<CameraShake> shakeCamera;
    Ref<AudioSource> audioSource;
    Ref<GameObject> MuzzleParticles, TpMuzzleParticles;

    const std::shared_ptr<ShakeMapping>& GetShakePropertiesMapping() const { return shakePropertiesMapping; }
    void SetShakePropertiesMapping(std::shared_ptr<ShakeMapping> m) { shakePropertiesMapping = std::move(m); }
    CameraShake* GetShakeCameraInstance() const { return shakeCamera.get(); }
    void SetShakeCameraInstance(CameraShake* s) { shakeCamera = Ref<CameraShake>(s); }
    AudioSource* GetAudioSource() const;
    void SetAudioSource(AudioSource* s);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void AddShakeProperty(int index);
    void PlaySound(const std::shared_ptr<AudioClip>& sound);
    // Animation events name their clip.
    void PlaySoundNamed(const std::string& clip);
    void PlayMuzzle();
    void HideMuzzle();

private:
    Connection _fired, _hurt, _blast;
};

// Weapon set-up's description of one weapon's models.
struct MultiDimensionalWeapons {
    std::string name;
    Ref<GameObject> weaponObject, weaponObject2, weaponObjectBack;
    Ref<MeshRenderer> muzzleFlashRenderer;
    Ref<GameObject> muzzleSmokePos, shellEjectPos;
};

// Something a click explosion can hurt.
class IDamageable;

class ClickToExplode : public Component {
public:
    Ref<hf::Camera> Camera;
    Prefab ParticleSystemPrefab;
    int MaxHits = 25;
    float Radius = 10;
    int HitLayer = -1;
    int BlockExplosionLayer = 0;
    int MaxDamage = 50;
    int MinDamage = 10;
    float ExplosiveForce = 500;
    std::vector<Collider*> Hits;  // scratch for the overlap, valid during one explosion only

    void Awake() override;
    void Update() override;
    // The explosion at p (the click's hit point).
    void Explode(const Vector3& p);
    // Damage at distance d from the centre.
    int DamageAt(float d) const;
};

void RegisterRocketComponents();

}  // namespace hf
