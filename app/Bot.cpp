#include "app/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/NpcAI.h"
#include "engine/render/Camera.h"
#include "player/PlayerSettings.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "enemies/CharacterDamage.h"
#include "enemies/Turrets.h"
#include "enemies/Vehicles.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Rigidbody.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Perks.h"
#include "enemies/Turrets.h"
#include "menus/Ads.h"
#include "mission/TutorialController.h"
#include "player/FPSPlayer.h"
#include "player/InputControl.h"

namespace hf::app {

namespace {
constexpr int kPlayerLayers = (1 << 11) | (1 << 20);

float YawOf(const Vector3& v) { return std::atan2(v.x, v.z) * Mathf::Rad2Deg; }
float PitchOf(const Vector3& v) { return std::asin(Mathf::Clamp(v.normalized().y, -1.0f, 1.0f)) * Mathf::Rad2Deg; }

GameObject* HudObject(const char* path) {
    GameObject* hud = GameObject::Find("HUD");
    Transform* t = hud ? hud->transform().Find(path) : nullptr;
    return t ? &t->gameObject() : nullptr;
}
// The soldiers still standing, from the in-level controller's register of counted enemies
// (the same list the HUD's counter shows), in the order they came.
std::vector<CharacterDamage*> LiveSoldiers() {
    std::vector<CharacterDamage*> out;
    InGameController* hud = InGameController::instance();
    if (!hud) return out;
    for (const Ref<Component>& tag : hud->EnemiesList)
        if (Component* t = tag.get())
            if (CharacterDamage* cd = t->GetComponentInParent<CharacterDamage>(); cd && !cd->isDead()) out.push_back(cd);
    return out;
}
}  // namespace

void ReadTutorialCard(double& since) {
    // Only the tutorial's own mission has cards; elsewhere there is nothing to look for.
    if (!TutorialController::RunsIn(DataController::lastSelectedGameMode(), ApplicationController::SelectedLevel)) return;
    TutorialController* tutorial = FindObjectOfType<TutorialController>();
    if (!tutorial || !tutorial->cardShown()) {
        since = -1;
        return;
    }
    if (since < 0) {
        since = Time::unscaledTime();
        return;
    }
    if (Time::unscaledTime() - since < 1.0) return;
    since = -1;
    if (GameObject* card = tutorial->TutorialGo.get())
        for (Button* b : card->GetComponentsInChildren<Button>())
            if (b->isActiveAndEnabled() && b->interactable) {
                b->Press();
                break;
            }
}

void Bot::Start() { _lastHealth = -1; }

void Bot::OnDisable() {
    Input::scripted().ReleaseAll();
    _fireHeld = false;
    _strafe = _walk = 0;
}

void Bot::Update() {
    ReadTutorialCard(_cardSince);
    ScriptedInput& in = Input::scripted();
    FPSPlayer* player = FPSPlayer::instance();
    const bool playing = GameController::gameStatus() == GameStatus::INGAME && Time::timeScale() > 0;
    AnswerBuyPanel();
    if (!player || player->PlayerisDead || !playing) {
        if (_fireHeld || _strafe || _walk) in.ReleaseAll();
        _strafe = _walk = 0;
        in.SetAxis("Mouse X", 0);
        in.SetAxis("Mouse Y", 0);
        _fireHeld = false;
        return;
    }
    const float now = Time::time();
    const float dt = Time::deltaTime();

    // Hurt: duck behind the parapet for a moment, at most now and then.
    const float health = player->hitPoints;
    if (_lastHealth >= 0 && health < _lastHealth && now - _lastCover > coverEvery) {
        _coverUntil = now + coverTime;
        _lastCover = now;
    }
    _lastHealth = health;
    // Low: call in the repair kit from the HUD while there is one in stock.
    if (health < player->maximumHitPoints * repairBelow && now >= _nextRepair && HudCount("Canvas/RepairKitBtn/Count") > 0) {
        PressHudButton("Canvas/RepairKitBtn");
        _nextRepair = now + 2;
    }

    // Crouch toggles the pose.
    const bool inCover = now < _coverUntil;
    PlayerWalker* walker = player->FPSWalker.get();
    if (walker && walker->crouched != inCover && now >= _nextCrouchTap) {
        in.Tap("Crouch", 2);
        _nextCrouchTap = now + 0.3f;
    }

    if (now >= _nextScan) {
        Scan();
        _nextScan = now + scanEvery;
    }
    Rockets();
    Aim(dt);
    Trigger(dt);
    Zoom();
    Move();
    CallIn();
    Squad();
    if (Weapon* w = player->CurrentWeapon()) {
        if (_lastShots >= 0 && w->shotsFired > _lastShots && _target && _targetDist > scopeBeyond) {
            _tally.farShots += w->shotsFired - _lastShots;
            if (w->zoomed) _tally.farScopedShots += w->shotsFired - _lastShots;
        }
        _lastShots = w->shotsFired;
    }
}

void Bot::CallIn() {
    // A person glances at the enemy counter and, when many are on the field at once, spends
    // whatever support is in stock; not again for a while, so one wave does not use it all.
    const float now = Time::time();
    InGameController* hud = InGameController::instance();
    if (!hud || now < _nextCallIn || hud->CurrentEnemies < largeWave) return;
    int pressed = PressCallInsForLargeWave(*hud, largeWave);
    if (pressed > 0) {
        _tally.callIns += pressed;
        _nextCallIn = now + callInEvery;
    }
}

void Bot::Rockets() {
    // A vehicle in sight and in range, standing (parked trucks, tanks) or slow enough to hit,
    // is worth a rocket while any are stored, unless a soldier is already at the parapet.
    FPSPlayer* player = FPSPlayer::instance();
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    WeaponManager* wm = player ? player->PlayerWeapons.get() : nullptr;
    if (!cam || !wm) return;
    const float now = Time::time();
    const Vector3 eye = cam->transform().position();
    if (now >= _nextVehicleScan) {
        _nextVehicleScan = now + 0.5f;
        GameObject* best = nullptr;
        float bestDist = rocketRange;
        for (VehicleWreck* v : FindObjectsOfType<VehicleWreck>()) {
            auto* e = v->GetComponent<ExplosiveObject>();
            if (!e || e->exploded() || e->hitPoints <= 0) continue;
            // A truck is worth nothing once its crew is off, and blowing it up while they get
            // off only keeps the rest from ever coming: its crew is met with the rifle.
            if (v->GetComponent<TruckController>()) continue;
            auto* rb = v->GetComponent<Rigidbody>();
            if (rb && !rb->isKinematic && rb->velocity().magnitude() > 2.5f) continue;
            auto* box = v->GetComponent<Collider>();
            Vector3 c = box ? box->worldCenter() : v->transform().position();
            Vector3 d = c - eye;
            float dist = d.magnitude();
            if (dist >= bestDist || dist < 12) continue;
            RaycastHit h;
            const int mask = ~(kPlayerLayers | (1 << 2));
            if (!Physics::Raycast(eye, d / dist, h, dist + 1, mask) || !h.collider ||
                h.collider->GetComponentInParent<VehicleWreck>() != v)
                continue;
            best = &v->gameObject();
            bestDist = dist;
        }
        _vehicle = Ref<GameObject>(best);
    }
    const bool soldierClose = _target && _targetDist > 0 && _targetDist < closeSoldier;
    _rocketMode = _vehicle && DataController::Rocket() > 0 && !soldierClose && now >= _coverUntil;
    Weapon* w = player->CurrentWeapon();
    const bool launcherUp = w && w->isBazooka;
    if (_rocketMode != launcherUp && !wm->switching && now >= _nextSwitchTap) {
        Input::scripted().Tap("Bazooka Shot", 2);
        _nextSwitchTap = now + 0.8f;
    }
}

void Bot::Squad() {
    ScriptedInput& in = Input::scripted();
    FPSPlayer* player = FPSPlayer::instance();
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    const float now = Time::time();
    auto stop = [&](float again) {
        if (_useHeld) in.Release("Use");
        _useHeld = false;
        _squadLook = _squadWalk = false;
        _squadStep = SquadStep::Idle;
        _mate.Reset();
        _nextSquad = now + again;
    };
    // A use press is a short tap: down for a moment, then up, so the next one is a fresh press.
    if (_useHeld && now - _usePressedAt > 0.25f) {
        in.Release("Use");
        _useHeld = false;
    }
    auto tapUse = [&] {
        if (_useHeld || now - _usePressedAt < 0.6f) return;
        in.Press("Use");
        _useHeld = true;
        _usePressedAt = now;
    };
    // Only in a lull: a soldier in sight, a crate to shoot or a vehicle to rocket come first.
    const bool lull = !_target && !_crate && !_rocketMode && now >= _coverUntil;
    if (!player || !cam) return;
    // A follower waits for the next lull to be pointed somewhere; a walk up to a soldier is
    // given up when the fight comes back.
    if (_squadStep == SquadStep::Point && !lull && _mate) {
        _squadLook = _squadWalk = false;
        _squadGiveUp = now + 12;
        return;
    }
    if (_squadStep != SquadStep::Idle && (!lull || now > _squadGiveUp)) {
        stop(_squadStep == SquadStep::Point ? squadEvery : squadRetry);
        return;
    }
    NpcAI* mate = _mate.get();
    const Vector3 body = player->transform().position();
    switch (_squadStep) {
    case SquadStep::Idle: {
        if (!lull || now < _nextSquad) return;
        // The nearest called-in soldier near the position who is not under an order yet.
        float best = squadReach;
        for (NpcAI* n : FindObjectsOfType<NpcAI>()) {
            if (n->factionNum != NpcAI::kPlayerFaction || !n->followOnUse || !n->isActiveAndEnabled() ||
                n->squadOrder() != SquadOrder::None)
                continue;
            if (auto* cd = n->GetComponent<CharacterDamage>(); cd && (cd->isDead() || cd->hitPoints <= 0)) continue;
            float d = (n->transform().position() - body).magnitude();
            if (d < best) {
                best = d;
                mate = n;
            }
        }
        if (!mate) {
            _nextSquad = now + 1;
            return;
        }
        _mate = Ref<NpcAI>(mate);
        _squadStep = SquadStep::Approach;
        _squadGiveUp = now + 10;
        return;
    }
    case SquadStep::Approach: {
        if (!mate) {
            stop(squadRetry);
            return;
        }
        if (mate->squadOrder() == SquadOrder::Follow) {
            // He follows: back to the position, then point him somewhere.
            _squadStep = SquadStep::Point;
            _squadGiveUp = now + 12;
            _squadSpot = _home;
            _squadWalk = true;
            _squadLook = false;
            _pointTry = 0;
            _pointFor = -1;
            return;
        }
        const Vector3 at = mate->transform().position();
        _squadLookAt = at + Vector3(0, 1.2f, 0);
        _squadLook = true;
        Vector3 flat = at - body;
        flat.y = 0;
        const float d = flat.magnitude();
        // Within arm's reach (the use ray is about two metres long), looking at him: use.
        if (d > 1.5f) {
            _squadSpot = at - flat / std::max(d, 0.01f) * 1.2f;
            _squadWalk = true;
        } else {
            _squadWalk = false;
            if (_offTarget < 4) tapUse();
        }
        return;
    }
    case SquadStep::Point: {
        if (_squadWalk) return;  // still walking back
        if (!mate || mate->squadOrder() == SquadOrder::MoveTo) {
            stop(squadEvery);
            return;
        }
        // Open ground a few metres to one side, beyond the use ray's reach; another spot
        // each try, in case the first is behind something. The spot is fixed when the try
        // starts: the sides turn with the view.
        if (_pointFor != _pointTry) {
            const Transform& t = player->transform();
            const Vector3 right = Vector3(t.right().x, 0, t.right().z).normalized();
            const Vector3 ahead = Vector3(t.forward().x, 0, t.forward().z).normalized();
            const float side = (_pointTry % 2 == 0 ? 1.0f : -1.0f) * (4.0f + static_cast<float>(_pointTry / 2));
            _squadLookAt = body + right * side + ahead * 2.0f;
            _pointFor = _pointTry;
        }
        _squadLook = true;
        if (_offTarget < 3) {
            if (!_useHeld && now - _usePressedAt >= 0.6f) ++_pointTry;
            tapUse();
        }
        return;
    }
    }
}

bool Bot::VehicleAimPoint(Vector3& out) const {
    GameObject* v = _vehicle.get();
    FPSPlayer* player = FPSPlayer::instance();
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    if (!v || !cam) return false;
    auto* box = v->GetComponent<Collider>();
    Vector3 c = box ? box->worldCenter() : v->transform().position();
    // Aim above by the drop over the flight.
    float t = (c - cam->transform().position()).magnitude() / std::max(rocketSpeed, 1.0f);
    out = c + Vector3::up() * (0.5f * 9.81f * t * t);
    return true;
}

bool Bot::AimPoint(CharacterDamage& target, Vector3& out) const {
    // The zone worth most that can be seen (the head, usually); the per-target error spreads
    // shots around it.
    FPSPlayer* player = FPSPlayer::instance();
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    return cam && AimPointFrom(target, cam->transform().position(), out);
}

bool Bot::AimPointFrom(CharacterDamage& target, const Vector3& eye, Vector3& out) const {
    // Near, the zone worth most (the head); far off, the plain body zones (the chest), which
    // are the bigger mark.
    std::vector<LocationDamage*> parts = target.GetComponentsInChildren<LocationDamage>();
    const bool far = (target.transform().position() - eye).magnitude() > farRange;
    auto rank = [far](LocationDamage* z) { return far ? -std::abs(z->damageMultiplier - 1.0f) : z->damageMultiplier; };
    std::stable_sort(parts.begin(), parts.end(), [&](LocationDamage* a, LocationDamage* b) { return rank(a) > rank(b); });
    // The best few first; a soldier showing only its head over cover is still a target.
    for (LocationDamage* part : parts) {
        Vector3 p = part->transform().position();
        if (Visible(target, eye, p)) {
            out = p;
            return true;
        }
    }
    return false;
}

bool Bot::Visible(CharacterDamage& target, const Vector3& eye, const Vector3& point) const {
    // The line to the point must meet the soldier first, and so must lines a hand's width to
    // either side short of it: a head just showing past a wall's edge is not a shot worth taking.
    Vector3 d = point - eye;
    float dist = d.magnitude();
    if (dist < 0.01f) return true;
    Vector3 side = Vector3::Cross(Vector3::up(), d / dist).normalized() * 0.15f;
    const int mask = ~(kPlayerLayers | (1 << 2));
    for (Vector3 q : {point, point + side, point - side}) {
        Vector3 dq = q - eye;
        float len = dq.magnitude();
        for (RaycastHit& h : Physics::RaycastAll(eye, dq / len, len + 0.5f, mask, QueryTriggerInteraction::Ignore)) {
            Collider* c = h.collider.get();
            if (!c) continue;
            bool onTarget = c->GetComponentInParent<CharacterDamage>() == &target;
            if (q == point ? !onTarget : (!onTarget && h.distance < len - 0.4f)) return false;
            break;
        }
    }
    return true;
}

void Bot::Scan() {
    FPSPlayer* player = FPSPlayer::instance();
    MouseLook* look = player ? player->mouseLook.get() : nullptr;
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    if (!look || !cam) return;
    const Vector3 eye = cam->transform().position();
    CharacterDamage* current = _target.get();
    if (current && (current->isDead() || current->hitPoints <= 0)) current = nullptr;
    CharacterDamage* nearest = nullptr;
    float nearestDist = 1e9f;
    const std::vector<CharacterDamage*> alive = LiveSoldiers();
    for (CharacterDamage* cd : alive) {
        if (cd->hitPoints <= 0) continue;
        Vector3 p;
        if (!AimPointFrom(*cd, eye, p)) continue;
        float dist = (p - eye).magnitude();
        // Staying on the soldier already in the sights unless another is much closer.
        if (cd == current) dist *= 0.7f;
        if (dist < nearestDist) {
            nearestDist = dist;
            nearest = cd;
        }
    }
    _targetDist = nearest ? nearestDist / (nearest == current ? 0.7f : 1.0f) : 0;
    // Nobody in sight: a power-up crate in the open is worth a shot or two.
    _crate.Reset();
    if (!nearest) {
        float best = crateRange;
        for (BreakableObject* b : FindObjectsOfType<BreakableObject>()) {
            if (b->broken) continue;
            const Vector3 at = b->transform().position();
            const float d = (at - eye).magnitude();
            if (d >= best || d < 0.5f) continue;
            RaycastHit hit;
            const int mask = ~(kPlayerLayers | (1 << 2));
            if (!Physics::Raycast(eye, (at - eye) / d, hit, d + 1, mask) || !hit.collider ||
                hit.collider->GetComponentInParent<BreakableObject>() != b)
                continue;
            best = d;
            _crate = Ref<BreakableObject>(b);
            _targetDist = d;
        }
    }
    if (nearest != current || !nearest) {
        _target = Ref<CharacterDamage>(nearest);
        _hasLastWant = false;
        std::normal_distribution<float> n(0, 1);
        // A new target: a fresh small error, in metres at the soldier, a little larger far off.
        float sd = std::tan(aimErrorDegrees * Mathf::Deg2Rad) * std::max(nearestDist, 10.0f);
        _aimOffset = Vector3(n(_rng) * sd, n(_rng) * sd * 0.7f, n(_rng) * sd);
        _burstLeft = 0;
    }
}

void Bot::Aim(float dt) {
    ScriptedInput& in = Input::scripted();
    FPSPlayer* player = FPSPlayer::instance();
    MouseLook* look = player ? player->mouseLook.get() : nullptr;
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    CharacterDamage* target = _target.get();
    Vector3 p;
    Weapon* held = player ? player->CurrentWeapon() : nullptr;
    const bool onVehicle = held && held->isBazooka && _rocketMode && VehicleAimPoint(p);
    bool aimed = onVehicle || (look && cam && target && !target->isDead() && AimPoint(*target, p));
    if (!aimed && look && cam && !target)
        if (BreakableObject* crate = _crate.get(); crate && !crate->broken) {
            p = crate->transform().position() - _aimOffset;  // a crate is aimed at dead centre
            aimed = true;
        }
    if (!aimed && look && cam && _squadLook) {
        p = _squadLookAt - _aimOffset;
        aimed = true;
    }
    if (!aimed) {
        in.SetAxis("Mouse X", 0);
        in.SetAxis("Mouse Y", 0);
        _offTarget = 180;
        _hasLastWant = false;
        return;
    }
    if (!look || !cam) return;
    if (!onVehicle) p += _aimOffset;
    Vector3 want = (p - cam->transform().position()).normalized();
    Vector3 have = look->LookDirection();
    float yawErr = Mathf::DeltaAngle(YawOf(have), YawOf(want));
    float pitchErr = PitchOf(want) - PitchOf(have);
    // The trigger waits for the sights themselves to be on the mark: a shaken view (a shot, a
    // hit, a blast nearby) points the gun off where the hand has put the look.
    {
        Vector3 seen = cam->transform().forward();
        float y = Mathf::DeltaAngle(YawOf(seen), YawOf(want)), q = PitchOf(want) - PitchOf(seen);
        _offTarget = std::max(std::sqrt(yawErr * yawErr + pitchErr * pitchErr), std::sqrt(y * y + q * q));
    }
    // A hand closes most of the angle quickly and the rest slowly, never faster than turnRate,
    // and follows a soldier it is already on (the aim point's own drift since last frame).
    float share = std::min(1.0f, turnGain * dt);
    float yawStep = yawErr * share, pitchStep = pitchErr * share;
    if (_hasLastWant && _offTarget < 5) {
        yawStep += Mathf::DeltaAngle(YawOf(_lastWant), YawOf(want));
        pitchStep += PitchOf(want) - PitchOf(_lastWant);
    }
    _lastWant = want;
    _hasLastWant = true;
    float stepLen = std::sqrt(yawStep * yawStep + pitchStep * pitchStep);
    float maxStep = turnRate * dt;
    if (stepLen > maxStep && stepLen > 0) {
        yawStep *= maxStep / stepLen;
        pitchStep *= maxStep / stepLen;
    }
    float perUnit = look->sensitivity * (look->zoomed ? look->zoomSensitivityFactor : 1.0f);
    // The player's own look settings (device sensitivity, inversion, zoom scaling) stand
    // between the hand and the view as well.
    float fov = 0, baseFov = 0;
    if (Camera* cam = Camera::main()) fov = cam->fieldOfView;
    if (FPSPlayer* p = FPSPlayer::instance())
        if (CameraControl* cc = p->cameraControl.get()) baseFov = cc->defaultFieldOfView;
    perUnit *= PlayerSettings::Sensitivity(LookSource::Mouse) * PlayerSettings::ZoomScale(fov, baseFov);
    const float invert = (look->invertY ? -1.0f : 1.0f) * (PlayerSettings::invertLook() ? -1.0f : 1.0f);
    if (perUnit <= 0) return;
    in.SetAxis("Mouse X", yawStep / perUnit);
    in.SetAxis("Mouse Y", pitchStep / perUnit * invert);
}

void Bot::Trigger(float) {
    ScriptedInput& in = Input::scripted();
    FPSPlayer* player = FPSPlayer::instance();
    Weapon* w = player ? player->CurrentWeapon() : nullptr;
    const float now = Time::time();
    auto release = [&] {
        if (_fireHeld) in.Release("Fire");
        _fireHeld = false;
    };
    if (!w) {
        release();
        return;
    }
    const bool inCover = now < _coverUntil;
    const bool hasTarget = _target.get() != nullptr || (_crate && !_crate->broken);
    if (w->isBazooka) {
        // The launcher: one rocket when the view is on the vehicle, then wait to see it land.
        release();
        if (w->ammo == 0 && !w->reloading) {
            // A tap each half second: a button held down does not press again.
            if (now >= _nextReloadTap && w->armed) {
                in.Tap("Reload", 2);
                _nextReloadTap = now + 0.5f;
            }
            return;
        }
        if (_rocketMode && !inCover && _offTarget < 0.8f && now >= _rocketReady && w->CanFire()) {
            in.Tap("Fire", 2);
            _rocketReady = now + 2.5f;
            _tally.rockets += 1;
        }
        return;
    }
    if (!w->reloading && w->reserveAmmo != 0) {
        // Dry, or a lull (ducked, or nobody in sight) with a magazine less than half full.
        if (w->ammo == 0 || ((inCover || !hasTarget) && w->ammo < w->magazineSize / 2)) {
            release();
            in.Tap("Reload", 2);
            return;
        }
    }
    if (inCover || !hasTarget || w->reloading || w->ammo == 0) {
        release();
        return;
    }
    if (_burstLeft <= 0) {
        if (_fireHeld) {
            release();
            _pauseUntil = now + Uniform(pauseMin, pauseMax) * (_targetDist > farRange ? 1.5f : 1.0f);
            return;
        }
        if (now < _pauseUntil || _offTarget > fireCone) return;
        // Far off, only through the scope: wait until the view is in it.
        if (_targetDist > scopeBeyond && w->canZoom && !w->zoomed) return;
        // Longer bursts up close; far off, short ones that let the spread settle.
        _burstLeft = _targetDist > farRange ? std::uniform_int_distribution<int>(1, 2)(_rng)
                                            : std::uniform_int_distribution<int>(burstMin, burstMax)(_rng);
        _burstShots = w->shotsFired;
    }
    if (_offTarget > fireCone * 3) {
        // Lost the aim mid-burst (recoil, the soldier moved): stop and settle.
        _burstLeft = 0;
        return;
    }
    _burstLeft -= w->shotsFired - _burstShots;
    _burstShots = w->shotsFired;
    if (_burstLeft > 0 && !_fireHeld) {
        in.Press("Fire");
        _fireHeld = true;
    }
}

void Bot::Zoom() {
    ScriptedInput& in = Input::scripted();
    if (_aimClick) {
        in.ReleaseMouseButton(1);
        _aimClick = false;
        return;
    }
    FPSPlayer* player = FPSPlayer::instance();
    InputControl* input = player ? player->input.get() : nullptr;
    Weapon* w = player ? player->CurrentWeapon() : nullptr;
    if (!input || !w) return;
    // Down the sights for a soldier far off; back out to reload, duck or look around.
    bool want = _target && _targetDist > zoomBeyond && !w->reloading && Time::time() >= _coverUntil && !w->isBazooka &&
                !_rocketMode;
    if (want != input->zoomHold) {
        in.PressMouseButton(1);
        _aimClick = true;
    }
}

void Bot::Move() {
    ScriptedInput& in = Input::scripted();
    FPSPlayer* player = FPSPlayer::instance();
    GameObject* cam = player ? player->mainCamera.get() : nullptr;
    if (!player || !cam) return;
    const float now = Time::time();
    Transform& body = player->transform();
    if (!_homeTaken) {
        _home = body.position();
        _homeTaken = true;
    }
    int strafe = 0;
    if (_target) {
        _unseenSince = -1;
        _peeking = false;
    } else {
        const std::vector<CharacterDamage*> standing = LiveSoldiers();
        const bool anyAlive = !standing.empty();
        if (!anyAlive) _unseenSince = -1;
        else if (_unseenSince < 0) _unseenSince = now;
        if (anyAlive && now - _unseenSince > peekAfter && now >= _nextPeekPlan) {
            // Soldiers are out there behind something: find the nearest spot along the line
            // across the position from which one of them can be seen, and walk there.
            _nextPeekPlan = now + 1.5f;
            const Vector3 right = Vector3(body.right().x, 0, body.right().z).normalized();
            const Vector3 ahead = Vector3(body.forward().x, 0, body.forward().z).normalized();
            const float eyeHeight = cam->transform().position().y - body.position().y;
            float best = 1e9f;
            CharacterDamage* hidden = nullptr;
            float hiddenDist = 1e9f;
            for (CharacterDamage* cd : standing) {
                float d = (cd->transform().position() - body.position()).magnitude();
                if (d < hiddenDist) {
                    hiddenDist = d;
                    hidden = cd;
                }
            }
            if (CharacterDamage* cd = hidden) {
                // Sideways first; forward (flanking) only when no sideways step will do.
                for (float fwd = 0; fwd <= peekAhead; fwd += 2)
                    for (float step = 0; step <= peekRange; step += 2)
                        for (float sign : {-1.0f, 1.0f}) {
                            Vector3 spot = _home + right * (sign * step) + ahead * fwd;
                            float cost = (spot - body.position()).magnitude() + fwd * 2;
                            Vector3 aim;
                            if (cost >= best) continue;
                            if (AimPointFrom(*cd, spot + Vector3(0, eyeHeight, 0), aim)) {
                                best = cost;
                                _peekSpot = spot;
                                _peeking = true;
                            }
                        }
            }
        }
    }
    int walk = 0;
    if (_squadWalk) _peeking = false;
    if (_peeking || _squadWalk) {
        Vector3 to = (_squadWalk ? _squadSpot : _peekSpot) - body.position();
        to.y = 0;
        float side = Vector3::Dot(to, body.right());
        float fwd = Vector3::Dot(to, body.forward());
        if (side > 0.3f) strafe = 1;
        else if (side < -0.3f) strafe = -1;
        if (fwd > 0.3f) walk = 1;
        else if (fwd < -0.3f) walk = -1;
        if (!strafe && !walk) _peeking = _squadWalk = false;
    }
    auto drive = [&](int want, int& held, const char* neg, const char* pos) {
        if (want == held) return;
        if (held < 0) in.Release(neg);
        if (held > 0) in.Release(pos);
        if (want < 0) in.Press(neg);
        if (want > 0) in.Press(pos);
        held = want;
    };
    drive(strafe, _strafe, "Left", "Right");
    drive(walk, _walk, "Back", "Forward");
}

void Bot::AnswerBuyPanel() {
    GameObject* panels = GameController::gameStatus() == GameStatus::INGAME ? HudObject("Canvas/Panels") : nullptr;
    GameObject* open = nullptr;
    if (panels)
        for (Transform* t : panels->transform().children())
            if (t->gameObject().activeSelf()) open = &t->gameObject();
    if (!open) {
        _panelSince = -1;
        return;
    }
    // A person reads the panel first; an ad already showing is watched to its end.
    if (_panelSince < 0) _panelSince = Time::unscaledTime();
    if (Time::unscaledTime() - _panelSince < 1.0) return;
    if (AdsController* ads = AdsController::instance(); ads && ads->network && ads->network->isShowing()) return;
    _panelSince = Time::unscaledTime() + 8;  // one answer, then time for it to take effect
    auto press = [open](const char* child) {
        Transform* t = open->transform().Find(child);
        Button* b = t ? t->gameObject().GetComponent<Button>() : nullptr;
        if (!b || !b->isActiveAndEnabled() || !b->interactable) return false;
        b->Press();
        return true;
    };
    const auto* perk = open->GetComponent<PerkController>();
    DataController* data = DataController::instance();
    const bool affordable = perk && data && data->coins() >= perk->Price;
    if (_prefersAds || !affordable) {
        if (press("WatchAd")) return;
    }
    if (affordable && press("Buy")) return;
    press("Close");
}

void Bot::PressHudButton(const char* path) {
    GameObject* g = HudObject(path);
    Button* b = g ? g->GetComponent<Button>() : nullptr;
    if (b && b->isActiveAndEnabled() && b->interactable) b->Press();
}

int Bot::HudCount(const char* path) const {
    GameObject* g = HudObject(path);
    Text* t = g ? g->GetComponent<Text>() : nullptr;
    return t ? std::atoi(t->text.c_str()) : 0;
}

}  // namespace hf::app
