#pragma once
// Armoured enemies' turrets, the battlefield's breakable crates, and the two helpers that keep
// floating health bars facing the camera and over their owners.
//
// Turret: drives (car controller and its AI driver) until the player is within Range, then
// parks (drag eased to 150, hull kinematic), swings hull and cannon toward the player and fires
// a shell whenever its reload has run and the barrel's ray meets the player first. Every turret
// started adds 0.5 s to a count shared by all of them for the program's life, and that count is
// added to its reload time (above 6 s it falls back to 4.2 s), so a column of tanks does not
// fire in one volley.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/kit/Damage.h"
#include "enemies/EnemySeams.h"
#include "mission/Perks.h"

namespace hf {

class Animator;
class AudioClip;
class AudioSource;
class Camera;
class CarAIDriver;
class CarController;
class ExplosiveObject;
class ParticleSystem;
class Rigidbody;

enum class VehicleType { Tank = 0, Truck = 1 };

class TurretElevation : public Component {
public:
    enum class Mode { Searching = 0, Attack = 1 };

    Ref<GameObject> target;
    VehicleType _TankType = VehicleType::Tank;
    Mode AIMode = Mode::Searching;
    float Range = 60;
    Ref<CarController> _tankController;
    Ref<CarAIDriver> _tankAIController;
    float elevation = 60;   // degrees up the cannon may rise
    float depression = 5;   // degrees down it may dip
    float turnRate = 1;     // hull turning factor; cannon degrees per second
    float minimumElevationLimit = 10;
    float maximumElevationLimit = 25;
    Vector3 newtargetpos;
    int IgnoreMe = -1;      // layers the barrel's ray sees
    Ref<Rigidbody> tankRigid;
    Ref<Animator> BarrelTubes;
    Ref<GameObject> Cannon, TurretPivot, barrelShootPoint;
    Prefab projectile, fireSmoke;
    int bulletVelocity = 80;
    float reloadTime = 4;
    float recoilForce = 0;
    float loadingTime = 0;
    float dist = 0;
    // Seconds its barrel may be kept off the player by something in between (a wall) before it
    // drives on to find a line of fire; 0 keeps it parked wherever it stopped.
    float repositionAfter = 0;
    // Metres above the player's feet the cannon is laid on (0: the feet).
    float aimHeight = 0;
    // A shell that would burst this close to the player is worth firing even when its line
    // meets the player's cover first (0: only a clear line to the player fires).
    float splashReach = 0;

    // The tank of the current world (the last one started).
    static TurretElevation* instance();
    // How many tanks' worth of reload stagger the current world has handed out so far.
    static float& startedCount();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Fire();
    void lookAtSlowly();
    void MoveCannonToPlayer();

private:
    Transform* Muzzle() const;
    void Park();
    void DriveOn();
    // Whether the first thing between the muzzle and the player's body is the player.
    bool ClearLineToPlayer() const;

    // A spot near by from which the way to the player is open; false when there is none.
    bool FiringSpot(Vector3& out) const;
    bool OpenLine(const Vector3& from, const Vector3& to) const;

    float _blocked = 0;
    float _drag = 0;
    bool _repositioning = false;
    float _repositionUntil = 0;
    float _spotStop = 0;
    Ref<GameObject> _spot;  // where it drives to get a line of fire
};

enum class Powerups { Rocket = 0, Health = 1, Ammo = 2 };

// A crate that breaks under fire and gives the player a rocket or a repair kit. Every weapon
// reaches it as a hit receiver: the player's rifle, explosions and the soldiers' guns.
class BreakableObject : public Component, public IPowerupPickup, public IHitReceiver {
public:
    float hitPoints = 150;
    Ref<ParticleSystem> breakParticles;
    bool broken = false;
    Ref<GameObject> myTransform;
    int index = 0;           // the power-up point it stands on
    bool Airdropped = false; // dropped by a supply crate: it holds no point
    Powerups m_Powerups = Powerups::Rocket;

    void Awake() override;
    void ApplyDamage(float damage);
    void ReceiveHit(const HitInfo& hit) override { ApplyDamage(hit.damage); }
    void SetPowerupIndex(int i) override { index = i; }

private:
    Routine Reward();
};

// A vehicle a blast can wreck. Its explosive holds the hit points; the bar over it (taken off
// the vehicle at start, it follows by FollowTarget) shows them. When it blows up, the crew
// still aboard dies with it (the kit's blast spares the exploding object's own children), the
// wreck stops driving and firing, and the in-level controller is asked to check the wave, so a
// wave does not wait on a crew that never got off.
class VehicleWreck : public Component {
public:
    Ref<ExplosiveObject> explosive;  // on this object when not set
    Ref<GameObject> HealthBar;       // an object with a progress bar (HealthBarLink)

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Wrecked();
    Connection _blown;
    float _initial = 0, _shown = -1;
};

// Turns a flat widget toward the main camera every frame.
class FaceCamera : public Component {
public:
    Ref<hf::Camera> Camera;
    void Start() override;
    void Update() override;
};

// Keeps its object at its target plus Offset, and removes itself once the target is gone.
class FollowTarget : public Component {
public:
    Ref<GameObject> Target;
    Vector3 Offset{0, 2.2f, 0};
    void Update() override;
};

// The link from a soldier's health bar object to the HUD's animated fill bar on it. The bar is
// any other progress bar found from here down, so the enemies need not know the HUD's widget.
class HealthBarLink : public Component, public IProgressBar {
public:
    Ref<GameObject> bar;  // the object with the bar (or above it); this one when not set
    void SetProgress(float fraction, float speed) override;

private:
    Ref<Component> _target;
};

void RegisterTurretComponents();

}  // namespace hf
