#pragma once
// One gun of the player. Fires on the fire input by its mode (semi: one shot per press;
// burst: burstCount shots per press at the fire rate; auto: while held), from a magazine
// that is reloaded from the reserve (whole magazines, or roundsPerReload rounds at a time,
// like shells into a shotgun).
//
// A shot is an instant hit test: a ray from the aim origin (the camera) through the aim
// point at the screen centre, turned by a random angle within the current spread, against
// hitMask, up to range. What it hits is pushed (force), shown (impact effects by surface)
// and, when the collider's object or an ancestor is an IHitReceiver (engine/kit/Damage.h),
// hurt: a HitInfo with isPlayer set, no body and no force, so the receiver decides what a
// body zone is worth. The muzzle flashes and a tracer runs from the muzzle to the hit point.
//
// Spread (degrees) grows with movement and with every shot and shrinks back at
// spreadRecovery per second; aiming multiplies it by zoomSpreadFactor.
//
// A bazooka launches `projectile` instead of the hit test, and only when the stored-rocket
// counter (storedRockets / setStoredRockets, supplied by the game) holds at least one: it
// then stores one less. With no counter supplied the magazine alone decides.
//
// Game hooks: `fired` on every shot (crosshair kick, ballistic flight, animation events),
// `targetHit` when a shot reaches a damage receiver (the hit marker), `fireSound` /
// `fireSoundName` as the shot's sound cue (raised through `fireSoundCue` so a sound pool can
// play it instead).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/physics/Physics.h"

namespace hf {

class AudioClip;
class AudioSource;
class IHitReceiver;
class LineRenderer;
class WeaponEffects;
class WeaponManager;

enum class FireMode { Semi = 0, Burst = 1, Auto = 2 };

// What a shot met. Pointers are valid for the duration of the event call.
struct WeaponHit {
    RaycastHit hit;
    IHitReceiver* receiver = nullptr;  // null when nothing could be hurt there
    float damage = 0;
    Vector3 direction;                 // unit direction of the shot
};

class Weapon : public Component {
public:
    // ---- data ----------------------------------------------------------------------------
    std::string weaponName;
    int magazineSize = 30;
    int roundsPerReload = 0;      // rounds put in per reload step; 0 or magazineSize: the whole magazine
    int ammo = 30;                // rounds in the magazine
    int reserveAmmo = 180;        // spare rounds; negative: unlimited
    float reloadTime = 2.0f;      // s for a whole-magazine reload, or per step
    float fireRate = 0.1f;        // s between shots
    FireMode fireMode = FireMode::Auto;
    bool allowSemi = true, allowBurst = false, allowAuto = true;  // modes the fire-mode input cycles through
    int burstCount = 3;
    int pellets = 1;              // rays per shot (shotguns)
    float damage = 30.0f;         // per ray
    float range = 500.0f;         // m
    float force = 2.0f;           // N·s pushed into a struck body along the shot
    int hitMask = -1;             // layers the shot can hit (the player's own layer is left out)
    float baseSpread = 0.4f;      // degrees at rest
    float moveSpread = 2.5f;      // degrees added at full walking speed (more while in the air)
    float shotSpread = 0.6f;      // degrees added per shot
    float maxSpread = 6.0f;
    float spreadRecovery = 5.0f;  // degrees per second back towards the rest value
    float zoomSpreadFactor = 0.3f;
    float recoilUp = 0.6f;        // degrees of view kick per shot
    float recoilSide = 0.25f;     // degrees, random left or right
    bool canZoom = true;
    float zoomFieldOfView = 40.0f;  // degrees while aiming
    bool useScope = false;        // aiming looks through a scope (the game's scope view)
    bool showCrosshair = true;
    bool showCrosshairWhenZoomed = false;
    bool actionCamera = false;    // shots are also flown by a ballistic simulation (the game listens to `fired`)
    // Melee and blocking values the game's rules read; this weapon does not swing.
    float meleeSwingDelay = 0;
    bool meleeActive = false;
    bool zoomIsBlock = false;
    float blockDefense = 0;
    float blockCoverage = 0.5f;
    bool onlyBlockMelee = false;
    bool hitCancelsBlock = false;
    // Bazooka.
    bool isBazooka = false;
    Prefab projectile;
    float projectileSpeed = 60.0f;   // m/s along the aim
    float projSpawnForwardAmt = 1.0f;  // m in front of the muzzle
    // Presentation.
    Ref<GameObject> muzzle;          // where the tracer and projectiles start; this object when absent
    Ref<GameObject> muzzleFlash;     // shown for muzzleFlashTime after each shot
    float muzzleFlashTime = 0.05f;
    Ref<LineRenderer> tracer;        // a short streak that runs from the muzzle to the hit
    float tracerSpeed = 400.0f;      // m/s
    float tracerLength = 6.0f;       // m
    Ref<WeaponEffects> impactEffects;  // found on the manager's object or this one when absent
    std::shared_ptr<AudioClip> fireSound;
    std::string fireSoundName;       // a cue name for a sound pool
    float fireVolume = 1.0f;
    std::shared_ptr<AudioClip> reloadSound;
    std::shared_ptr<AudioClip> emptySound;
    Ref<AudioSource> audioSource;    // found on this object when absent

    // The game's stored-rocket counter for bazookas.
    std::function<int()> storedRockets;
    std::function<void(int)> setStoredRockets;

    // ---- inputs --------------------------------------------------------------------------
    bool readInput = true;  // fire, reload and fire mode from the game's inputs (KitConfig.h)
    bool fireHold = false;
    bool firePress = false;
    bool reloadPress = false;
    bool fireModePress = false;

    // ---- references and state ------------------------------------------------------------
    Ref<GameObject> aimOrigin;          // the camera object; the manager sets it
    Ref<WeaponManager> manager;
    Ref<Component> FPSPlayerComponent;  // the game's player, when it registers itself
    bool shooting = false;   // the trigger is being worked (cleared when released, or by the game)
    bool reloading = false;
    bool armed = false;      // drawn and ready (the manager arms the current weapon)
    bool zoomed = false;     // aiming (the manager copies its zoom in)
    bool lastReload = false; // the reload that is running empties the reserve
    float lastShotTime = -100;   // game time of the last shot
    float reloadEndTime = -100;  // game time at which the running (or last) reload ends
    float currentSpread = 0;     // degrees
    int shotsFired = 0;          // since the weapon was made

    Event<Weapon&> fired;
    // Flies a shot as a simulated bullet (the game's ballistics), asked just before the rays of
    // each shot are cast; true means the bullet took the shot: its hit deals the damage, so
    // the rays then only show their impacts and tell hitSomething.
    std::function<bool(Weapon&)> flyShot;
    Event<Weapon&, const WeaponHit&> hitSomething;  // every ray that met a collider
    Event<Weapon&, const WeaponHit&> targetHit;     // rays that reached a damage receiver
    Event<Weapon&, const std::string&> fireSoundCue;
    Event<Weapon&> reloadStarted;
    Event<Weapon&> reloadFinished;
    Event<Weapon&> dryFired;        // trigger pulled with nothing to fire
    Event<Weapon&, GameObject&> projectileLaunched;

    // Whether a shot may be fired now (armed, not reloading, rate, rounds, rockets).
    bool CanFire() const;
    // Fires one shot now if CanFire; returns whether it did.
    bool Fire();
    // Starts a reload when it makes sense (not full, reserve left, not already reloading).
    bool Reload();
    void CycleFireMode();
    // Where shots go: the aim origin's forward (this object's without one).
    Vector3 AimDirection() const;
    Vector3 AimPosition() const;
    Vector3 MuzzlePosition() const;
    bool wholeMagazineReload() const { return roundsPerReload <= 0 || roundsPerReload >= magazineSize; }
    // Spread the next shot will have, degrees.
    float SpreadNow() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void ReadInput();
    void HandleTrigger();
    void UpdateSpread(float dt);
    void UpdateReload();
    void UpdateEffects(float dt);
    void ShootRay(const Vector3& origin, const Vector3& dir);
    bool _rayDamage = true;  // this shot's rays deal their hits (no bullet took it)
    void LaunchProjectile(const Vector3& dir);
    void StartTracer(const Vector3& from, const Vector3& to);
    void PlayFireSound();
    Transform* Shooter() const;

    int _burstLeft = 0;
    bool _triggerLatched = false;  // semi and burst: the press has been served
    float _flashUntil = -1;
    bool _tracerActive = false;
    Vector3 _tracerFrom, _tracerTo;
    float _tracerTravel = 0;
};

}  // namespace hf
