/*
 * Runs a gun vehicle's fight, wrecks vehicles, breaks supply crates and keeps health bars in
 * place. A turret drives in Searching mode until the player is in range, then parks and switches
 * to Attack, where it turns, pitches, tests its line of fire and shoots. If that line stays
 * blocked too long, it picks a firing spot, drives there in Searching mode and parks again. A
 * wreck starts from the explosive's signal, which stops the vehicle's controllers and passes a
 * fatal-sized blast to the hit receivers aboard. Crates grant their reward once and then remove
 * themselves.
 */
#include "enemies/Turrets.h"

#include "enemies/Vehicles.h"
#include "mission/PlayJournal.h"

#include <cfenv>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/kit/CarController.h"
#include "engine/kit/Damage.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "mission/DataController.h"
#include "mission/InGameController.h"
#include "mission/PlayJournal.h"

namespace hf {

namespace {
// Each tank started in a world reloads a little slower than the one before (counted per world,
// so a mission's tanks load the same whatever ran earlier in the process).
struct TanksStarted {
    // Seconds added to the next reload time; it grows by half a second for each turret that has a
    // CarController.
    float count = 0;
};
}  // namespace

TurretElevation* TurretElevation::instance() { return SceneSingleton<TurretElevation>::Registered(); }

// Returned by reference, so Start can advance the world's count in place.
float& TurretElevation::startedCount() { return World::current()->Service<TanksStarted>().count; }

// ---- turret -----------------------------------------------------------------------------------------------

void TurretElevation::Start() {
    SceneSingleton<TurretElevation>::Register(this);
    // Overrides a mode set in the data: a turret has to go through Park to reach Attack.
    AIMode = Mode::Searching;
    if (!tankRigid) tankRigid = Ref<Rigidbody>(GetComponent<Rigidbody>());
    if (!_tankController) _tankController = Ref<CarController>(GetComponent<CarController>());
    if (!_tankAIController) _tankAIController = Ref<CarAIDriver>(GetComponent<CarAIDriver>());
    if (CarController* car = _tankController.get()) {
        car->SetEnabled(true);
        if (CarAIDriver* ai = _tankAIController.get()) ai->SetEnabled(true);
        // With a reload time of 4 s in the data, the first four tanks get 4.5, 5, 5.5 and 6 s. The
        // fifth would get 6.5 s, which is over the limit, so it drops to 4.2 s. A turret without a
        // CarController keeps its own time and does not advance the count.
        float& count = startedCount();
        count += 0.5f;
        reloadTime += count;
        if (reloadTime > 6) reloadTime = 4.2f;
    }
    if (!target) target = Ref<GameObject>(GameObject::FindWithTag("Player"));
    // No shell has been fired yet, so it comes loaded: the first one goes as soon as it bears.
    loadingTime = reloadTime;
}

void TurretElevation::OnDestroy() {
    SceneSingleton<TurretElevation>::Clear(this);
    // The marker made by DriveOn is a separate object, so it would outlive the turret if it were
    // not destroyed here.
    if (GameObject* spot = _spot.get()) hf::Destroy(spot);
}

Transform* TurretElevation::Muzzle() const {
    GameObject* m = barrelShootPoint.get();
    return m ? &m->transform() : nullptr;
}

// The two modes share no work: Attack returns early, and the code below it runs only in Searching.
// Switching happens through Park and DriveOn, which also reset the timers and flags that the other
// mode relies on.
void TurretElevation::Update() {
    GameObject* player = target.get();
    if (AIMode == Mode::Attack) {
        if (player) {
            lookAtSlowly();
            MoveCannonToPlayer();
        }
        bool onTarget = false;
        if (Transform* muzzle = Muzzle()) {
            RaycastHit hit;
            // The test follows where the barrel points now, not where the player is, so a turret
            // still swinging round holds its fire. A ray that stops short of the player also
            // counts if it lands within splashReach: with a reach of 3 m, a wall struck 2 m from
            // the player is good enough. A reach of 0 demands a direct hit.
            if (Physics::Raycast(muzzle->position(), muzzle->forward(), hit, Physics::kInfinity, IgnoreMe) && hit.collider)
                onTarget = hit.collider->CompareTag("Player") ||
                           (splashReach > 0 && player &&
                            Vector3::Distance(hit.point, player->transform().position()) <= splashReach);
            if (onTarget) Fire();
        }
        // Loading time passes only in Attack mode, so a tank does not reload while it drives to a
        // new spot.
        loadingTime += Time::deltaTime();
        // Parked where a wall stands between it and the player, it would sit out the fight.
        _blocked = onTarget ? 0.0f : _blocked + Time::deltaTime();
        // A repositionAfter of 0 turns this off, and a gun without a CarController stays put. One
        // frame on target resets the blocked time, so the wait has to be unbroken.
        if (repositionAfter > 0 && _blocked >= repositionAfter && _tankController && player) DriveOn();
        return;
    }
    if (!player) return;
    dist = Vector3::Distance(transform().position(), player->transform().position());
    if (_repositioning) {
        GameObject* spot = _spot.get();
        // The distance is measured to the marker, which lies one stopping distance beyond the
        // chosen spot. With a stopping distance of 5 m the tank has arrived when it is less than 7
        // m from the marker; the extra 2 m is slack.
        const bool there = spot && Vector3::Distance(transform().position(), spot->transform().position()) < _spotStop + 2.0f;
        // A clear line ends the drive early, and the deadline ends it when the tank cannot get
        // there. Range plays no part here, since the player may have been in range all along.
        if (ClearLineToPlayer() || there || Time::time() > _repositionUntil) Park();
        return;
    }
    if (dist <= Range) Park();
}

// Stops the vehicle and opens the attack. It serves both the first approach and the end of a
// repositioning drive, so `_repositioning` must keep its value until the drag has been dealt with.
void TurretElevation::Park() {
    if (CarController* car = _tankController.get()) {
        car->SetEnabled(false);
        if (CarAIDriver* ai = _tankAIController.get()) ai->SetEnabled(false);
    }
    if (Rigidbody* body = tankRigid.get()) {
        // The drag is saved at the first stop, before the tween raises it toward 150. After a
        // repositioning drive the saved value is kept, so DriveOn goes on restoring the original
        // one.
        if (!_repositioning) _drag = body->drag;
        Tweens::To(body, &Rigidbody::drag, 150.0f, 2.0f);
        body->isKinematic = true;
    }
    AIMode = Mode::Attack;
    _repositioning = false;
    _blocked = 0;
    if (GameObject* spot = _spot.get()) {
        // The navigator is pointed back at the player before the marker goes, so it is not left
        // with a destroyed target.
        if (auto* nav = GetComponent<CarNavigator>()) nav->target = target;
        hf::Destroy(spot);
    }
    _spot.Reset();
}

// Tries 12 directions, 30 degrees apart, on rings of 10, 16 and 24 m, and takes the first that
// works. The inner ring is finished before the next one starts, which keeps the drive short. `out`
// is written only on success.
bool TurretElevation::FiringSpot(Vector3& out) const {
    Transform* muzzle = Muzzle();
    GameObject* player = target.get();
    if (!muzzle || !player) return false;
    const Vector3 here = transform().position();
    // The muzzle's height above the hull's origin. It is added to each candidate's ground point,
    // so the line is tested from where the barrel would be.
    const float raise = muzzle->position().y - here.y;
    const Vector3 aim = player->transform().position() + Vector3::up() * 1.2f;
    // The nearest spot, a few lengths of the hull off, from which the way to the player is open.
    for (float r : {10.0f, 16.0f, 24.0f})
        for (int k = 0; k < 12; ++k) {
            // Angles run from world +z toward +x: k = 3 gives 90 degrees, a point r metres along
            // +x.
            const float a = static_cast<float>(k) * 30.0f * Mathf::Deg2Rad;
            Vector3 p = here + Vector3(std::sin(a), 0, std::cos(a)) * r;
            RaycastHit ground;
            // Starting 20 m up and reaching 40 m down finds ground up to 20 m above or below the
            // tank's own level. A direction with no ground there is skipped.
            if (!Physics::Raycast(p + Vector3::up() * 20.0f, Vector3::down(), ground, 40.0f, IgnoreMe)) continue;
            if (OpenLine(ground.point + Vector3::up() * raise, aim)) {
                out = ground.point;
                return true;
            }
        }
    return false;
}

// Leaves Attack mode for a better position. The spot is searched for first, so a failed search
// changes nothing but the blocked timer, and the next attempt comes after another full
// repositionAfter.
void TurretElevation::DriveOn() {
    Vector3 spot;
    auto* nav = GetComponent<CarNavigator>();
    if (!nav || !FiringSpot(spot)) {
        _blocked = 0;  // nowhere better in reach: it waits where it is
        return;
    }
    // The driver stops its stopping distance short of where it is sent: send it that far past.
    float stop = 0;
    if (CarAIDriver* driver = _tankAIController.get()) stop = driver->stopDistance;
    Vector3 way = spot - transform().position();
    // The push past the spot is kept horizontal, so the marker stays at the height of the ground
    // found.
    way.y = 0;
    GameObject* marker = GameObject::Create("Firing position");
    // For a spot 10 m away and a stopping distance of 4 m, the marker goes 14 m away and the tank
    // halts at about 10 m. The length check avoids normalising a zero vector when the spot is
    // right under the tank.
    marker->transform().SetPosition(spot + (way.sqrMagnitude() > 1e-6f ? way.normalized() * stop : Vector3::zero()));
    _spotStop = stop;
    _spot = Ref<GameObject>(marker);
    nav->target = _spot;
    _repositionUntil = Time::time() + 25.0f;
    AIMode = Mode::Searching;
    // Without this flag, Update would compare the distance with Range and could park the tank
    // again on the next frame.
    _repositioning = true;
    _blocked = 0;
    if (Rigidbody* body = tankRigid.get()) {
        // The tween from Park may still be running; it has to be stopped first, or it would go on
        // raising the drag restored below.
        Tweens::Kill(body);
        body->isKinematic = false;
        body->drag = _drag;
    }
    if (CarController* car = _tankController.get()) {
        car->SetEnabled(true);
        if (CarAIDriver* ai = _tankAIController.get()) ai->SetEnabled(true);
    }
    PlayJournal::Count("turret_repositioned");
}

// Casts three rays that start side by side and meet at `to`; the player must be the first thing
// struck by each. A ray that strikes nothing counts as blocked too.
bool TurretElevation::OpenLine(const Vector3& from, const Vector3& to) const {
    // The middle and either side a little: a line that grazes a wall's end is no line of fire
    // for a barrel that swings as the hull settles.
    Vector3 side = Vector3::Cross(Vector3::up(), to - from);
    side.y = 0;
    // The outer rays start 0.8 m to either side. For a vertical line the cross product vanishes,
    // so the offset becomes zero and the three rays coincide.
    side = side.sqrMagnitude() > 1e-6f ? side.normalized() * 0.8f : Vector3::zero();
    for (float k : {0.0f, -1.0f, 1.0f}) {
        const Vector3 a = from + side * k, d = to - a;
        RaycastHit hit;
        // The extra 2 m lets the ray reach the player's collider even if `to` lies slightly in
        // front of it.
        if (!Physics::Raycast(a, d.normalized(), hit, d.magnitude() + 2.0f, IgnoreMe) || !hit.collider ||
            !hit.collider->CompareTag("Player"))
            return false;
    }
    return true;
}

// The same test as in FiringSpot, with the same 1.2 m aim height, but from where the tank stands
// now. Keeping the two alike means a spot that was chosen as open is also judged open on arrival.
bool TurretElevation::ClearLineToPlayer() const {
    Transform* muzzle = Muzzle();
    GameObject* player = target.get();
    if (!muzzle || !player) return false;
    // From over the hull's middle: the barrel swings about it as the hull turns to bear.
    const Vector3 from = transform().position() + Vector3::up() * (muzzle->position().y - transform().position().y);
    return OpenLine(from, player->transform().position() + Vector3::up() * 1.2f);
}

// Turns the whole vehicle, not a separate turret part. MoveCannonToPlayer adds pitch alone, so the
// bearing has to come from here.
void TurretElevation::lookAtSlowly() {
    GameObject* player = target.get();
    if (!player) return;
    Vector3 to = player->transform().position() - transform().position();
    // A target at the same point gives no direction to look in.
    if (to.sqrMagnitude() < 1e-8f) return;
    Quaternion q = Quaternion::LookRotation(to);
    if (_TankType == VehicleType::Tank) {
        // Dropping x and z leaves the turn about the vertical axis, so a tank does not tip toward
        // a player above or below it. The quaternion is then shorter than unit length, which is
        // why it is normalised before the Slerp.
        q.x = 0;
        q.z = 0;
    }
    // A share of the remaining turn, not a fixed speed: with turnRate 1 and a frame of 0.02 s the
    // hull covers 2% of the angle left, so it slows as it comes to bear.
    float t = Time::deltaTime() * turnRate;
    transform().SetRotation(Quaternion::Slerp(transform().rotation(), q.normalized(), t));
}

// Works in the hull's local space, so the pitch stays right when the hull stands on a slope.
void TurretElevation::MoveCannonToPlayer() {
    GameObject* cannon = Cannon.get();
    GameObject* player = target.get();
    if (!cannon || !player) return;
    newtargetpos = player->transform().position() + Vector3::up() * aimHeight;
    // Laid from the cannon's own pivot, not the hull's foot, so the shell meets the point aimed at.
    Vector3 p = transform().InverseTransformPoint(newtargetpos) - transform().InverseTransformPoint(cannon->transform().position());
    // The barrel holds its angle when the aim point is below both limits; reaching the lower of
    // the two is enough to go on. They are compared with a local height, not with an angle.
    if (!(p.y >= minimumElevationLimit || p.y >= maximumElevationLimit)) return;
    // Pitch toward the player within the cannon's limits: up to `elevation` above straight
    // ahead, `depression` below it.
    float want = std::atan2(p.y, p.z) * Mathf::Rad2Deg;
    float limit = p.y >= 0 ? elevation : depression;
    // With an elevation of 30, a wanted pitch of 40 degrees is cut to 30; below level, depression
    // sets the bound instead.
    float pitch = std::clamp(want, -limit, limit);
    float r = pitch * Mathf::Deg2Rad;
    // The direction has no sideways part, so the cannon pitches without turning off the hull's
    // heading.
    Quaternion desired = Quaternion::LookRotation(Vector3(0, std::sin(r), std::cos(r)));
    Transform& c = cannon->transform();
    // Here turnRate caps the step per frame, while in lookAtSlowly it scales a share of the angle.
    // Changing it alters both movements.
    c.SetLocalRotation(Quaternion::RotateTowards(c.localRotation(), desired, turnRate * Time::deltaTime()));
}

// Update calls this on each frame the target is covered, so the load check sets the rate of fire.
// Without a muzzle it returns before the load is spent.
void TurretElevation::Fire() {
    if (loadingTime < reloadTime) return;
    Transform* muzzle = Muzzle();
    if (!muzzle) return;
    if (Animator* a = BarrelTubes.get()) a->Play("Pivot");
    if (Rigidbody* hull = tankRigid.get()) hull->AddForce(-muzzle->forward() * recoilForce, ForceMode::Impulse);
    if (projectile) {
        if (GameObject* shell = Instantiate(projectile, muzzle->position(), muzzle->rotation())) {
            // The shell gets its speed as a velocity change, so bulletVelocity holds whatever the
            // shell's mass is.
            if (auto* body = shell->GetComponent<Rigidbody>())
                body->AddForce(muzzle->forward() * static_cast<float>(bulletVelocity), ForceMode::VelocityChange);
            else
                Log::Warning(gameObject().name() + ": its shell has no rigid body and will not fly");
        }
    }
    if (fireSmoke) Instantiate(fireSmoke, muzzle->position(), muzzle->rotation());
    // The shot uses up the load even when no projectile is set. Update then adds the current
    // frame's time.
    loadingTime = 0;
    PlayJournal::Count("turret_fired");
}

// ---- wreck ------------------------------------------------------------------------------------------------

void VehicleWreck::Start() {
    if (!explosive) explosive = Ref<ExplosiveObject>(GetComponent<ExplosiveObject>());
    ExplosiveObject* e = explosive.get();
    if (!e) {
        Log::Warning(gameObject().name() + ": VehicleWreck without an explosive; nothing can wreck it");
        return;
    }
    // The hit points at the start stand for a full bar. The floor of 1 keeps the division in
    // Update from being by zero.
    _initial = std::max(e->hitPoints, 1.0f);
    // The handler captures `this`, so the connection is kept and cut in OnDestroy; otherwise a
    // later explosion would call into a destroyed component.
    _blown = e->exploding.Subscribe([this](ExplosiveObject&) { Wrecked(); });
    if (GameObject* bar = HealthBar.get()) {
        // Off the hull, so it does not turn with it; a bar already moved under the health-bar
        // canvas stays there.
        if (bar->transform().IsChildOf(transform())) bar->transform().SetParent(nullptr, true);
        // A target set in the data is kept. An empty one must be filled here, because FollowTarget
        // destroys its own object when it finds none.
        if (auto* follow = bar->GetComponent<FollowTarget>(); follow && !follow->Target) follow->Target = Ref<GameObject>(&gameObject());
    }
}

void VehicleWreck::Update() {
    ExplosiveObject* e = explosive.get();
    GameObject* bar = HealthBar.get();
    if (!e || !bar) return;
    // Hit points of 150 out of an initial 300 show as 0.5; damage beyond zero still shows as an
    // empty bar.
    float f = std::clamp(e->hitPoints / _initial, 0.0f, 1.0f);
    // The bar is told only about changes, so one that eases toward its value is not given the same
    // order on each frame.
    if (f == _shown) return;
    _shown = f;
    if (auto* p = bar->GetComponentInChildren<IProgressBar>()) p->SetProgress(f, 3);
}

void VehicleWreck::OnDestroy() { _blown.Disconnect(); }

// The controllers are switched off first, so the wreck neither drives nor shoots while the blast
// is handed out. The check on enemies comes last, after the crew has taken its damage.
void VehicleWreck::Wrecked() {
    PlayJournal::Count("vehicle_destroyed");
    Log::Info(gameObject().name() + " wrecked");
    if (auto* turret = GetComponent<TurretElevation>()) turret->SetEnabled(false);
    if (auto* car = GetComponent<CarController>()) car->SetEnabled(false);
    if (auto* ai = GetComponent<CarAIDriver>()) ai->SetEnabled(false);
    if (auto* truck = GetComponent<TruckController>()) truck->SetEnabled(false);
    if (auto* quad = GetComponent<QuadBikeController>()) quad->SetEnabled(false);
    HitInfo blast;
    blast.damage = 5000000;
    blast.isExplosion = true;
    // Whoever gets the credit for the explosion also gets it for the crew.
    blast.isPlayer = explosive && explosive->damageIsPlayer;
    blast.attacker = Ref<GameObject>(&gameObject());
    blast.attackerPosition = transform().position();
    // Weak handles: one death may take another rider's object with it.
    std::vector<Ref<Component>> crew;
    // The receivers are gathered before the first is hit, because a death can change the hierarchy
    // being searched. The explosive itself is left out, as it is the one that has just gone off.
    for (IHitReceiver* r : GetComponentsInChildren<IHitReceiver>())
        if (auto* c = dynamic_cast<Component*>(r); c && r != explosive.get()) crew.emplace_back(c);
    // A receiver destroyed by an earlier blow gives a null handle here, the cast yields null, and
    // it is skipped.
    for (auto& c : crew)
        if (auto* r = dynamic_cast<IHitReceiver*>(c.get())) r->ReceiveHit(blast);
    // Start may have moved the bar off the hull, so it would not vanish along with it.
    if (GameObject* bar = HealthBar.get()) hf::Destroy(bar);
    if (InGameController* hud = InGameController::instance()) hud->CheckEnemies();
}

// ---- breakable crate -------------------------------------------------------------------------------------

void BreakableObject::Awake() {
    if (!myTransform) myTransform = Ref<GameObject>(&gameObject());
    if (!breakParticles) breakParticles = Ref<ParticleSystem>(GetComponentInChildren<ParticleSystem>(true));
}

// `broken` lets the reward run once, even if several hits land before the crate is removed.
void BreakableObject::ApplyDamage(float damage) {
    hitPoints -= damage;
    if (broken || hitPoints > 0) return;
    broken = true;
    PlayJournal::Count("crate_broken");
    if (ParticleSystem* ps = breakParticles.get()) {
        // Round half to even, as the burst size is specified.
        std::fesetround(FE_TONEAREST);
        // nearbyint follows the current rounding mode, which is why that is set first: a rate of
        // 2.5 emits 2 particles and 3.5 emits 4.
        ps->Emit(static_cast<int>(std::nearbyint(ps->emissionRate)));
    }
    if (auto* audio = GetComponent<AudioSource>()) {
        float s = Time::timeScale();
        // The pitch follows the time scale, so the sound drops in slow motion: at half speed it
        // lies between 0.475 and 0.5.
        audio->pitch = Random::Range(0.95f * s, s);
        audio->Play();
    }
    StartCoroutine(Reward());
}

// The reward is granted before the wait, so it does not depend on the crate still existing
// afterwards. A kind that is neither Health nor Ammo is treated as a rocket.
Routine BreakableObject::Reward() {
    PlayJournal::Count(m_Powerups == Powerups::Health ? "pickup_collected:health"
                       : m_Powerups == Powerups::Ammo ? "pickup_collected:ammo"
                                                      : "pickup_collected:rocket");
    PlayJournal::Count("pickup_collected");
    if (m_Powerups == Powerups::Health) {
        DataController::SetRepairKit(DataController::RepairKit() + 1);
    } else if (m_Powerups == Powerups::Ammo) {
        // A resupply: two more of the mission's reloads and three magazines of spare rounds.
        if (InGameController* hud = InGameController::instance()) hud->SetCurrentReloads(hud->CurrentReloads + 2);
        // A 30-round magazine adds 90 rounds. A weapon with a negative reserve is left alone,
        // since adding to it would turn the marker into a real count.
        if (auto* weapons = FindObjectOfType<WeaponManager>())
            if (Weapon* w = weapons->CurrentWeapon(); w && w->reserveAmmo >= 0) w->reserveAmmo += 3 * w->magazineSize;
    } else {
        DataController::SetRocket(DataController::Rocket() + 1);
    }
    // Called after the grants, so the new counts are already in place.
    if (InGameController* hud = InGameController::instance()) hud->SetPerkValues();
    co_await Wait(0.01);
    // A crate from the field gives its index back before another powerup is asked for. An
    // airdropped one skips both steps.
    if (!Airdropped) {
        if (PowerupsController* field = PowerupsController::instance()) {
            field->ClearBool(index);
            field->RegeneratePowerup();
        }
    }
    hf::Destroy(&gameObject());
}

// ---- health bars ------------------------------------------------------------------------------------------

void FaceCamera::Start() { Camera = Ref<hf::Camera>(Camera::main()); }

void FaceCamera::Update() {
    // Passing down as the up vector rolls the bar half a turn about its line of sight. With no
    // main camera at Start, it keeps its rotation.
    if (hf::Camera* cam = Camera.get()) transform().LookAt(cam->transform().position(), Vector3::down());
}

// The follower is not a child of its target, so it has to remove itself once the target is gone.
// The offset is in world axes and does not turn with the target.
void FollowTarget::Update() {
    GameObject* t = Target.get();
    if (!t) {
        hf::Destroy(&gameObject());
        return;
    }
    transform().SetPosition(t->transform().position() + Offset);
}

// Finds the real bar on first use and remembers it; if that bar is destroyed, the next call
// searches again. Inactive children are searched too.
void HealthBarLink::SetProgress(float fraction, float speed) {
    if (!_target) {
        GameObject* from = bar ? bar.get() : &gameObject();
        for (IProgressBar* p : from->GetComponentsInChildren<IProgressBar>(true)) {
            // This also skips the link itself, which would otherwise call its own SetProgress
            // without end.
            if (dynamic_cast<HealthBarLink*>(p)) continue;  // another link would only forward again
            _target = Ref<Component>(dynamic_cast<Component*>(p));
            break;
        }
    }
    // With no bar found the cast gives null and the progress is dropped.
    if (auto* p = dynamic_cast<IProgressBar*>(_target.get())) p->SetProgress(fraction, speed);
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterTurretComponents() {
    Registry::RegisterEnum<VehicleType>("VehicleType", {{"Tank", VehicleType::Tank}, {"Truck", VehicleType::Truck}});
    Registry::RegisterEnum<TurretElevation::Mode>(
        "TurretMode", {{"Searching", TurretElevation::Mode::Searching}, {"Attack", TurretElevation::Mode::Attack}});
    Registry::RegisterEnum<Powerups>("Powerups",
                                     {{"Rocket", Powerups::Rocket}, {"Health", Powerups::Health}, {"Ammo", Powerups::Ammo}});
    using T = TurretElevation;
    // reloadTime is the value before Start adds the per-tank delay. The running state, such as the
    // blocked time and the firing marker, is not registered.
    Registry::Register<T>("TurretElevation")
        .Field("target", &T::target)
        .Field("_TankType", &T::_TankType)
        .Field("AIMode", &T::AIMode)
        .Field("Range", &T::Range)
        .Field("_tankController", &T::_tankController)
        .Field("_tankAIController", &T::_tankAIController)
        .Field("elevation", &T::elevation)
        .Field("depression", &T::depression)
        .Field("turnRate", &T::turnRate)
        .Field("minimumElevationLimit", &T::minimumElevationLimit)
        .Field("maximumElevationLimit", &T::maximumElevationLimit)
        .Field("IgnoreMe", &T::IgnoreMe)
        .Field("tankRigid", &T::tankRigid)
        .Field("BarrelTubes", &T::BarrelTubes)
        .Field("Cannon", &T::Cannon)
        .Field("TurretPivot", &T::TurretPivot)
        .Field("barrelShootPoint", &T::barrelShootPoint)
        .Field("projectile", &T::projectile)
        .Field("fireSmoke", &T::fireSmoke)
        .Field("bulletVelocity", &T::bulletVelocity)
        .Field("reloadTime", &T::reloadTime)
        .Field("repositionAfter", &T::repositionAfter)
        .Field("aimHeight", &T::aimHeight)
        .Field("splashReach", &T::splashReach)
        .Field("recoilForce", &T::recoilForce);
    using B = BreakableObject;
    // ApplyDamage is registered as a method, so it can be reached by name as well as through the
    // class.
    Registry::Register<B>("BreakableObject")
        .Field("hitPoints", &B::hitPoints).Range(0, 1e9)
        .Field("breakParticles", &B::breakParticles)
        .Field("index", &B::index)
        .Field("Airdropped", &B::Airdropped)
        .Field("m_Powerups", &B::m_Powerups)
        .Method("ApplyDamage", &B::ApplyDamage);
    Registry::Register<VehicleWreck>("VehicleWreck").Field("explosive", &VehicleWreck::explosive).Field("HealthBar", &VehicleWreck::HealthBar);
    Registry::Register<FaceCamera>("FaceCamera").Field("Camera", &FaceCamera::Camera);
    Registry::Register<FollowTarget>("FollowTarget").Field("Target", &FollowTarget::Target).Field("Offset", &FollowTarget::Offset);
    Registry::Register<HealthBarLink>("HealthBarLink").Field("bar", &HealthBarLink::bar);
}

}  // namespace hf
