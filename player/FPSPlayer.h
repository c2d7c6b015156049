#pragma once
// The player's vitals and per-frame rules around the shooter kit's player rig: health,
// damage and healing with their feedback (bar, text, pain sounds, view kick, damage
// indicator), death and the hand-over to the game-over flow, regeneration, the hit marker,
// slow motion (it eases the engine's time scale toward bulletTimeSpeed and back, and scales
// the fixed physics step with it), the aim toggle, the use probe with its squad orders,
// auto-fire targeting and the controller-state flags the crosshair reads.
//
// Death is one-way within a level: a hit that leaves less than 1 point kills (exactly 1
// keeps the player alive), "Die" is sent once, and healing a dead player does nothing.
//
// Per frame: InputControl (the flags) runs first, then this component (it may ask for
// auto-fire), then it hands the flags to the kit's walker, look and weapon, which read them
// in their own Update. A weapon that happens to run before this component in a frame sees
// the flags one frame later; a request is never lost.
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/kit/Damage.h"
#include "enemies/EnemySeams.h"
#include "mission/Seams.h"

namespace hf {

class AudioClip;
class AudioSource;
class CameraControl;
class Collider;
class Image;
class InputControl;
class MouseLook;
class NpcRegistry;
class PainFade;
class PlayerWalker;
class Slider;
class Text;
class Weapon;
class WeaponManager;

enum class ControllerState : int {
    None = 0, Idle = 1, Walking = 2, Running = 4, Sprinting = 8, Jumped = 16, InAir = 32,
    Crouched = 64, Climbing = 128, Zooming = 256, HitMark = 512, All = -1,
};
constexpr ControllerState operator|(ControllerState a, ControllerState b) {
    return static_cast<ControllerState>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr ControllerState operator&(ControllerState a, ControllerState b) {
    return static_cast<ControllerState>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr ControllerState operator~(ControllerState a) { return static_cast<ControllerState>(~static_cast<int>(a)); }

class ControllerBase : public Component {
public:
    virtual ControllerState GetState() const = 0;
    virtual bool CompareState(ControllerState value) const = 0;
    virtual bool HasState(ControllerState value) const = 0;
};

class FPSPlayer : public ControllerBase, public IPlayerVitals, public IPlayerTarget, public IPlayerLook, public IHitReceiver {
public:
    static FPSPlayer* instance();

    // ---- health ----------------------------------------------------------------------------
    float hitPoints = 1500, maximumHitPoints = 1500;
    bool showHpUnderZero = true;
    bool invulnerable = false;
    bool regenerateHealth = false;
    float maxRegenHealth = 100;
    float healthRegenDelay = 7;
    float healthRegenRate = 25;
    float timeLastDamaged = 0;
    bool PlayerisDead = false;
    // ---- feedback --------------------------------------------------------------------------
    Ref<Slider> HealthSlider;
    Ref<Text> HealthText;
    Ref<Image> DamageIndicator;
    Ref<PainFade> painFade;
    std::shared_ptr<AudioClip> painLittle, painBig, die, hitMarker, enterBulletTimeFx, exitBulletTimeFx;
    float gotHitTimer = -1;
    std::shared_ptr<AudioClip> lastPainSound;  // the pain clip played last (HUD tools, tests)
    float painScreenKickAmt = 0.016f;
    float hitTime = -10;
    bool hitMarkerState = false;
    // ---- slow motion -----------------------------------------------------------------------
    bool allowBulletTime = true;
    bool bulletTimeActive = false;
    float bulletTimeSpeed = 0.35f;
    float sloMoMoveSpeed = 2;
    bool bullettimefxstate = false;
    float initialFixedTime = 0.02f;
    // ---- aim -------------------------------------------------------------------------------
    bool zoomed = false;
    float zoomStart = -2, zoomEnd = 0, zoomStopTime = 0;
    bool zoomStartState = false, zoomEndState = false, zoomBtnState = true;
    float zoomDelay = 0.4f;
    bool crosshairVisibleState = true;
    bool dzAiming = false;
    // ---- use -------------------------------------------------------------------------------
    float reachDistance = 2.1f;
    float usePressTime = 0, useReleaseTime = -8;
    bool useState = false, pickUpBtnState = true, pressButtonUpState = false;
    Ref<Collider> objToPickup;
    int rayMask = -1;
    int NPCMask = 1 << 13;
    float moveCommandedTime = 0;
    // ---- melee -----------------------------------------------------------------------------
    bool blockState = false;
    float blockAngle = 0;
    Ref<GameObject> blockParticles;
    float blockParticlesPos = 0.5f;
    bool canBackstab = false;
    // ---- auto-fire and state ---------------------------------------------------------------
    bool _autofire = false;
    bool setautofire = false;
    ControllerState controllerState = ControllerState::Idle;
    float currentSpeed = 0;
    bool restarting = false;
    bool removePrefabRoot = true;

    // ---- rig (found on the player when not set) ---------------------------------------------
    Ref<PlayerWalker> FPSWalker;
    Ref<WeaponManager> PlayerWeapons;
    Ref<MouseLook> mouseLook;
    Ref<CameraControl> cameraControl;
    Ref<GameObject> mainCamera;
    Ref<InputControl> input;
    Ref<NpcRegistry> NPCRegistry;
    Ref<AudioSource> effectsSource, hitMarkerSource;

    // Raised when a hit by an enemy lands (with the damage taken), and at death.
    Event<float> damaged;
    Event<> died;

    // ---- operations ------------------------------------------------------------------------
    void ApplyDamage(float damage, Transform* attacker, bool isMeleeAttack) override;
    // A damage triple as some packages send it: damage, attacker, is-melee.
    void ApplyDamageEmerald(float damage, Transform* attacker, bool isMeleeAttack) {
        ApplyDamage(damage, attacker, isMeleeAttack);
    }
    void HealPlayer(float healAmt) override;
    // Blasts (shells, enemy rockets, a vehicle going up nearby) hurt the player; the player's
    // own rockets do not.
    void ReceiveHit(const HitInfo& hit) override;
    void ActivateBulletTime(float duration) override;
    void UpdateHitTime();
    void RestartMap();
    void Die();
    Weapon* CurrentWeapon() const;
    // Health as shown: "{hitPoints}/{maximumHitPoints}", rounded half to even.
    std::string HealthString() const;

    ControllerState GetState() const override { return controllerState; }
    bool CompareState(ControllerState value) const override { return controllerState == value; }
    bool HasState(ControllerState value) const override { return (controllerState & value) == value; }

    // IPlayerVitals / IPlayerTarget
    float MaxHitPoints() const override { return maximumHitPoints; }
    bool autofire() const override { return _autofire; }
    bool lowStance() const override;
    // IPlayerLook: a level's start point faces the view through the mouse look's rest rotation.
    void SetBaseRotation(const Quaternion& rotation) override;
    GameObject* leanObject() const override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RefreshHealth();
    void SlowMotion();
    void AimToggle(Weapon* w);
    void ReleaseZoom(Weapon* w);
    void ScopeMagnification(Weapon* w);
    void HitMarker(Weapon* w);
    void CrosshairVisibility(Weapon* w);
    void UseAndProbes(Weapon* w);
    // A hit zone of a live soldier of the other side (what auto-fire fires at, what a hit is).
    static bool IsLiveEnemyZone(const Collider* c);
    void ComputeState();
    void HandOverInputs(Weapon* w);
    void CameraKick(float damage, Weapon* w);
    bool WeaponBlocks(Weapon* w) const;
    Vector3 ViewPosition() const;
    Vector3 ViewForward(Weapon* w) const;
    Routine DamageIndicatorRoutine();
    Routine BulletTimeRoutine(float duration);
    Connection _hitConn, _firedConn, _probeConn;
    bool _struckLiveEnemy = false;  // the current shot met a live enemy's hit zone
    Ref<Weapon> _wiredWeapon;
};

// Places the player at the level's start point when it starts.
class SetPlayer : public Component {
public:
    Ref<GameObject> playerTransform;
    Ref<GameObject> PlayerBody;
    Ref<GameObject> PlayerCamera;
    void Start() override { SetPlayerPosition(); }
    void SetPlayerPosition();
};

// Switches a collider on when anything enters this trigger.
class EdgeClimbTriggerActivate : public Component {
public:
    Ref<Collider> triggerToActivate;
    void OnTriggerEnter(Collider& other) override;
};

class FPSPlayerSa : public Component {};
class TpsBodyTag : public Component {};

void RegisterPlayerComponents();

}  // namespace hf
