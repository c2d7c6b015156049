#include "engine/kit/Weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/fx/Effects.h"
#include "engine/fx/LineRenderer.h"
#include "engine/kit/KitConfig.h"
#include "engine/kit/Damage.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/WeaponEffects.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

namespace {
// A tracer that meets nothing stops this far out; beyond it a streak is too thin to see.
constexpr float kTracerMaxDistance = 300.0f;
// Auto weapons faster than the frame rate may fire several rounds in one frame, up to this.
constexpr int kMaxShotsPerFrame = 4;
}  // namespace

void Weapon::Awake() {
    if (!audioSource) audioSource = Ref<AudioSource>(GetComponent<AudioSource>());
    // The inner max keeps the upper bound from falling below the lower one, which clamp does not
    // allow.
    ammo = std::clamp(ammo, 0, std::max(magazineSize, 0));
    if (GameObject* f = muzzleFlash.get()) f->SetActive(false);
    if (LineRenderer* t = tracer.get()) {
        t->useWorldSpace = true;
        t->SetPositionCount(0);
        t->SetEnabled(false);
    }
}

void Weapon::OnEnable() {
    _triggerLatched = true;  // a trigger held while the weapon came up must be pulled again
    _burstLeft = 0;
}

// Update no longer runs once the weapon is disabled, so the flash and tracer it would have ended
// are switched off here.
void Weapon::OnDisable() {
    // Put away mid-reload: the rounds were not put in.
    reloading = false;
    lastReload = false;
    shooting = false;
    _burstLeft = 0;
    _flashUntil = -1;
    if (GameObject* f = muzzleFlash.get()) f->SetActive(false);
    if (LineRenderer* t = tracer.get()) t->SetEnabled(false);
    _tracerActive = false;
}

Vector3 Weapon::AimPosition() const {
    if (GameObject* a = aimOrigin.get()) return a->transform().position();
    return transform().position();
}

Vector3 Weapon::AimDirection() const {
    if (GameObject* a = aimOrigin.get()) return a->transform().forward();
    return transform().forward();
}

// Tracers, flashes and projectiles start here, while hit rays start at AimPosition. The streak and
// the ray therefore run along slightly different lines that meet at the hit point.
Vector3 Weapon::MuzzlePosition() const {
    if (GameObject* m = muzzle.get()) return m->transform().position();
    return transform().position();
}

float Weapon::SpreadNow() const {
    float s = baseSpread + currentSpread;
    if (WeaponManager* m = manager.get())
        if (PlayerWalker* w = m->walker.get()) {
            Vector3 flat(w->velocity.x, 0, w->velocity.z);
            // Movement counts relative to walking pace, up to twice: with walkSpeed 5 and
            // moveSpread 0.5, moving at 12 adds 1.0 degree, and being off the ground adds another
            // 0.5. The floor of 0.1 avoids a division by zero.
            float ref = std::max(w->walkSpeed, 0.1f);
            s += moveSpread * Mathf::Clamp(flat.magnitude() / ref, 0.0f, 2.0f);
            if (!w->grounded) s += moveSpread;
        }
    if (zoomed) s *= zoomSpreadFactor;
    // The cap comes after the zoom factor, so zooming scales the full sum and not the capped one.
    return std::clamp(s, 0.0f, std::max(maxSpread, 0.0f));
}

bool Weapon::CanFire() const {
    if (!armed || reloading || ammo <= 0) return false;
    // The small allowance lets a shot through when rounding puts it a hair before its due time.
    if (Time::time() - lastShotTime + 1e-4f < fireRate) return false;
    if (WeaponManager* m = manager.get()) {
        if (m->switching || m->holdingObject) return false;
        if (PlayerWalker* w = m->walker.get(); w && w->hideWeapon) return false;
    }
    // The rocket store is optional: without the callback only the magazine limits a bazooka.
    if (isBazooka && storedRockets && storedRockets() < 1) return false;
    return true;
}

// Tries the following modes in turn and comes back to the current one last. From burst with auto
// disallowed, the order is 2, then 0, so semi is chosen. If none is allowed, the mode stays. The
// array must keep the order of the enum's values.
void Weapon::CycleFireMode() {
    const bool allowed[3] = {allowSemi, allowBurst, allowAuto};
    int m = static_cast<int>(fireMode);
    for (int i = 1; i <= 3; ++i) {
        int next = (m + i) % 3;
        if (allowed[next]) {
            fireMode = static_cast<FireMode>(next);
            return;
        }
    }
}

bool Weapon::Reload() {
    // Only a reserve of exactly 0 refuses the reload; a negative reserve means endless ammunition,
    // which UpdateReload does not count down.
    if (reloading || !armed || ammo >= magazineSize || reserveAmmo == 0) return false;
    reloading = true;
    reloadEndTime = Time::time() + reloadTime;
    const int need = magazineSize - ammo;
    // True when this reload uses up the reserve: with 3 rounds needed, a reserve of 3 counts and 4
    // does not.
    lastReload = reserveAmmo > 0 && reserveAmmo <= need;
    _burstLeft = 0;
    if (reloadSound)
        if (AudioSource* a = audioSource.get()) a->PlayOneShot(reloadSound, fireVolume);
    reloadStarted.Raise(*this);
    return true;
}

void Weapon::UpdateReload() {
    if (!reloading || Time::time() < reloadEndTime) return;
    const int need = magazineSize - ammo;
    // Takes the smallest of what fits, what one step loads and what is left. Loading single shells
    // with 3 of 6 in and a reserve of 2 gives 4, then 5, and stops there because the reserve is
    // empty.
    int take = wholeMagazineReload() ? need : std::min(roundsPerReload, need);
    if (reserveAmmo >= 0) take = std::min(take, reserveAmmo);
    ammo += take;
    if (reserveAmmo >= 0) reserveAmmo -= take;
    if (!wholeMagazineReload() && ammo < magazineSize && reserveAmmo != 0) {
        // One more step of shells.
        reloadEndTime = Time::time() + reloadTime;
        return;
    }
    reloading = false;
    lastReload = false;
    reloadFinished.Raise(*this);
}

void Weapon::ReadInput() {
    const KitInputNames& in = KitSettings().input;
    fireHold = KitButton(in.fire);
    firePress = KitButtonDown(in.fire);
    reloadPress = KitButtonDown(in.reload);
    fireModePress = KitButtonDown(in.fireMode);
}

void Weapon::PlayFireSound() {
    if (fireSound)
        if (AudioSource* a = audioSource.get()) a->PlayOneShot(fireSound, fireVolume);
    // Raised even when no clip is set, so a listener can play the sound by name instead.
    fireSoundCue.Raise(*this, fireSoundName);
}

// There is one tracer per weapon, so a new shot replaces a streak still in flight.
void Weapon::StartTracer(const Vector3& from, const Vector3& to) {
    LineRenderer* t = tracer.get();
    if (!t) return;
    _tracerFrom = from;
    _tracerTo = to;
    _tracerTravel = 0;
    _tracerActive = true;
    float total = Vector3::Distance(from, to);
    // Muzzle and hit point can coincide; the aim direction then stands in for a line of no length.
    Vector3 dir = total > 1e-5f ? (to - from) / total : AimDirection();
    t->useWorldSpace = true;
    t->SetPositions({from, from + dir * std::min(tracerLength, total)});
    t->SetEnabled(true);
}

void Weapon::UpdateEffects(float dt) {
    const float now = Time::time();
    // -1 marks that no flash is pending. Each shot moves the end time on, so rapid fire keeps the
    // flash lit.
    if (_flashUntil >= 0 && now >= _flashUntil) {
        _flashUntil = -1;
        if (GameObject* f = muzzleFlash.get()) f->SetActive(false);
    }
    if (!_tracerActive) return;
    LineRenderer* t = tracer.get();
    if (!t) {
        _tracerActive = false;
        return;
    }
    _tracerTravel += tracerSpeed * dt;
    float total = Vector3::Distance(_tracerFrom, _tracerTo);
    float tail = _tracerTravel;
    if (tail >= total) {
        _tracerActive = false;
        t->SetPositionCount(0);
        t->SetEnabled(false);
        return;
    }
    Vector3 dir = total > 1e-5f ? (_tracerTo - _tracerFrom) / total : Vector3::forward();
    // The head stops at the end while the tail keeps coming: over 50 m with a length of 8, a
    // travel of 45 draws from 45 to 50, and at 50 the streak is switched off.
    float head = std::min(total, tail + tracerLength);
    t->SetPositions({_tracerFrom + dir * tail, _tracerFrom + dir * head});
}

// The shooter: the body that carries the walker, else the top of this weapon's tree. The
// walker comes first so a player placed under a level object does not count the level as
// its own.
Transform* Weapon::Shooter() const {
    if (WeaponManager* m = manager.get())
        if (PlayerWalker* w = m->walker.get()) return &w->transform();
    return transform().root();
}

void Weapon::ShootRay(const Vector3& origin, const Vector3& dir) {
    const int mask = hitMask & ~(1 << 2);
    Transform* self = Shooter();
    RaycastHit chosen;
    for (RaycastHit& h : Physics::RaycastAll(origin, dir, range, mask, QueryTriggerInteraction::Ignore)) {
        Collider* c = h.collider.get();
        if (!c) continue;
        // The shooter's own colliders (its capsule, its lean collider) are not targets.
        if (self && (&c->transform() == self || c->transform().IsChildOf(*self))) continue;
        chosen = h;
        break;
    }
    Vector3 end = origin + dir * std::min(range, kTracerMaxDistance);
    if (Collider* c = chosen.collider.get()) {
        end = chosen.point;
        WeaponHit wh;
        wh.hit = chosen;
        wh.direction = dir;
        wh.damage = damage;
        wh.receiver = FindHitReceiver(c->gameObject());

        if (Rigidbody* rb = chosen.rigidbody.get(); rb && !rb->isKinematic && force > 0)
            rb->AddForceAtPosition(dir * force, chosen.point, ForceMode::Impulse);
        if (WeaponEffects* fx = impactEffects.get()) fx->ImpactEffects(*c, chosen.point, false, false, chosen.normal);
        hitSomething.Raise(*this, wh);
        if (wh.receiver && _rayDamage) {
            HitInfo info;
            info.damage = damage;
            info.direction = dir;
            info.attackerPosition = origin;
            info.attacker = self ? Ref<GameObject>(&self->gameObject()) : Ref<GameObject>();
            info.isPlayer = true;
            wh.receiver->ReceiveHit(info);
            targetHit.Raise(*this, wh);
        }
    }
    if (tracer) StartTracer(MuzzlePosition(), end);
    else Effects::Tracer(MuzzlePosition(), end);
}

void Weapon::LaunchProjectile(const Vector3& dir) {
    if (!projectile) {
        Log::Warning("Weapon " + weaponName + ": a bazooka without a projectile template fires nothing.");
        return;
    }
    Vector3 pos = MuzzlePosition() + dir * projSpawnForwardAmt;
    GameObject* p = Instantiate(projectile, pos, Quaternion::LookRotation(dir));
    if (!p) return;
    // The rocket must not burst on the shooter's own capsule as it leaves.
    if (Transform* self = Shooter()) {
        // Every collider of the rocket is paired with every one of the shooter's, since collisions
        // are ignored per pair.
        auto mine = self->gameObject().GetComponentsInChildren<Collider>(true);
        for (Collider* pc : p->GetComponentsInChildren<Collider>(true))
            for (Collider* own : mine) Physics::IgnoreCollision(*pc, *own);
    }
    if (auto* rb = p->GetComponent<Rigidbody>()) rb->SetVelocity(dir * projectileSpeed);
    projectileLaunched.Raise(*this, *p);
}

bool Weapon::Fire() {
    if (!CanFire()) return false;
    const float now = Time::time();
    // Keep the cadence exact while the trigger is held: the next shot is due one interval
    // after the last was due, not after the frame that happened to fire it.
    if (now - lastShotTime < fireRate * 2 && now - lastShotTime >= fireRate) lastShotTime += fireRate;
    else lastShotTime = now;
    --ammo;
    ++shotsFired;
    if (isBazooka && storedRockets && setStoredRockets) setStoredRockets(storedRockets() - 1);

    const Vector3 origin = AimPosition();
    const Vector3 aim = AimDirection();
    if (isBazooka) {
        LaunchProjectile(aim);
    } else {
        Vector3 up = Vector3::up(), right = Vector3::right();
        if (GameObject* a = aimOrigin.get()) {
            up = a->transform().up();
            right = a->transform().right();
        } else {
            up = transform().up();
            right = transform().right();
        }
        const float spread = std::tan(SpreadNow() * Mathf::Deg2Rad);
        // The scatter is drawn before the bullet is flown, as it always was, so a seed plays
        // the same shots whether or not a flight is asked for.
        std::vector<Vector2> scatter(static_cast<size_t>(std::max(pellets, 1)));
        for (Vector2& c : scatter) c = Random::insideUnitCircle() * spread;
        _rayDamage = !(flyShot && flyShot(*this));
        for (const Vector2& c : scatter) ShootRay(origin, (aim + right * c.x + up * c.y).normalized());
    }

    currentSpread = std::min(currentSpread + shotSpread, std::max(maxSpread, 0.0f));
    if (GameObject* f = muzzleFlash.get()) {
        f->SetActive(true);
        _flashUntil = now + muzzleFlashTime;
    }
    // The flash's burst and the brief light it throws on what is around the shooter.
    Effects::Spawn("muzzle_flash", MuzzlePosition(), Quaternion::LookRotation(aim));
    PlayFireSound();
    // Listeners see the aim the shot left along (a simulated bullet starts from it); the
    // recoil kicks the view after them.
    fired.Raise(*this);
    if (WeaponManager* m = manager.get())
        if (MouseLook* look = m->mouseLook.get()) look->AddKick(recoilUp, Random::Range(-recoilSide, recoilSide));
    return true;
}

// Turns the held trigger into shots. A pull is the first frame of holding since the latch was last
// cleared, and letting go clears it.
void Weapon::HandleTrigger() {
    if (!fireHold) {
        shooting = false;
        _triggerLatched = false;
    }
    // A burst runs to its end once started, trigger or not.
    if (_burstLeft > 0) {
        if (Time::time() - lastShotTime + 1e-4f >= fireRate) {
            // A shot refused for a passing reason, such as a weapon switch, leaves the burst
            // waiting; an empty magazine, a reload or an unarmed weapon ends it.
            if (Fire()) --_burstLeft;
            else if (ammo <= 0 || !armed || reloading) _burstLeft = 0;
        }
        // The latch is not set on this path, so a trigger released and pressed again during the
        // burst, and still held at its end, starts another one.
        return;
    }
    if (!fireHold) return;
    shooting = true;
    const bool pull = !_triggerLatched;
    _triggerLatched = true;

    if (ammo <= 0 && !reloading) {
        // Only a fresh pull clicks and starts the reload; holding the trigger on an empty magazine
        // does not repeat it.
        if (pull) {
            if (emptySound)
                if (AudioSource* a = audioSource.get()) a->PlayOneShot(emptySound, fireVolume);
            dryFired.Raise(*this);
            Reload();
        }
        return;
    }
    if (pull && isBazooka && storedRockets && storedRockets() < 1) {
        dryFired.Raise(*this);
        return;
    }
    switch (fireMode) {
        case FireMode::Semi:
            if (pull) Fire();
            break;
        case FireMode::Burst:
            // The pull fires the first round itself, so a burstCount of 3 leaves 2 for the
            // following frames.
            if (pull && Fire()) _burstLeft = std::max(burstCount, 1) - 1;
            break;
        case FireMode::Auto:
            for (int i = 0; i < kMaxShotsPerFrame && Fire(); ++i) {}
            break;
    }
}

void Weapon::UpdateSpread(float dt) {
    // Spread falls at a steady rate and stops at 0 without going below it.
    currentSpread = Mathf::MoveTowards(currentSpread, 0.0f, spreadRecovery * dt);
}

void Weapon::Update() {
    // With readInput off the flags keep what other code has put in them, so the same logic can be
    // driven without a player.
    if (readInput) ReadInput();
    const float dt = Time::deltaTime();
    // A paused game does not shoot; the flags are kept for when it resumes.
    if (Time::timeScale() <= 0) return;
    if (fireModePress) CycleFireMode();
    // Comes before the trigger, so a reload that ends in this frame lets the weapon fire in it
    // too.
    UpdateReload();
    if (reloadPress) Reload();
    HandleTrigger();
    UpdateSpread(dt);
    // Runs after the trigger, so a tracer started in this frame already makes its first step.
    UpdateEffects(dt);
}

}  // namespace hf
