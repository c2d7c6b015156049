// Contents: set-up and zeroing · firing · the flight (one step, recording, real time) ·
// the bullet-time replay · hit dispatch · the bullet's spin.
#include "player/SniperAndBallisticsSystem.h"
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "player/BulletTimeReplaySetting.h"

namespace hf {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
// Time left over from summing 0.01 s steps in floats is not another step: 3 s is 300 steps.
constexpr float kTimeLeftOver = 1e-5f;
// A surface exactly at the end of a step belongs to that step; summed floats would otherwise
// stop the step a hair short of it and report the hit a step late.
constexpr float kRayReach = 1e-3f;
// Farthest zero distance accepted, in metres: with the slowest profile allowed (1 m/s) a row
// takes at most ten million steps to prepare.
constexpr float kMaxZeroDistance = 100000.0f;
}  // namespace

// ---- set-up and zeroing --------------------------------------------------------------------

SniperAndBallisticsSystem* SniperAndBallisticsSystem::instance() { return SceneSingleton<SniperAndBallisticsSystem>::Get(); }

void SniperAndBallisticsSystem::Awake() {
    SceneSingleton<SniperAndBallisticsSystem>::Register(this);
    // Preparing a zero row steps out to its distance, so a distance beyond any shot's reach (or
    // not a number) would keep the loop going for ever: such a list is refused as a whole.
    for (size_t i = 0; i < m_zeroDistances.size(); ++i)
        if (!(m_zeroDistances[i] >= 0.0f && m_zeroDistances[i] <= kMaxZeroDistance)) {
            Log::Error("SniperAndBallisticsSystem on '" + gameObject().name() + "': m_zeroDistances[" +
                       std::to_string(i) + "] is " + std::to_string(m_zeroDistances[i]) + "; it must be 0.." +
                       std::to_string(static_cast<int>(kMaxZeroDistance)) + " m. Every ballistic shot is refused.");
            m_zeroDistances.clear();
            return;
        }
    // Every shot reads the current zero distance, so an empty list would leave nothing to read.
    if (m_zeroDistances.empty()) {
        Log::Error("SniperAndBallisticsSystem on '" + gameObject().name() +
                   "': m_zeroDistances is empty; give it at least one zero distance in metres (0 for none). "
                   "Every ballistic shot is refused until then.");
    } else if (m_currentZeroDistanceIndex < 0 || m_currentZeroDistanceIndex >= static_cast<int>(m_zeroDistances.size())) {
        Log::Warning("SniperAndBallisticsSystem on '" + gameObject().name() + "': m_currentZeroDistanceIndex " +
                     std::to_string(m_currentZeroDistanceIndex) + " is outside the " +
                     std::to_string(m_zeroDistances.size()) + " zero distances; using the nearest one.");
        m_currentZeroDistanceIndex = std::clamp(m_currentZeroDistanceIndex, 0, static_cast<int>(m_zeroDistances.size()) - 1);
    }
}

void SniperAndBallisticsSystem::AbandonReplay() {
    // A replay cut off with its object (scene end, deactivation) must not leave the world in
    // slow motion, nor the player's slow motion waiting for it.
    if (!m_isBulletTimeRunning) return;
    EndSlowdown();
    BulletTimeVirtualTimescale = 1.0f;
    m_isBulletTimeRunning = false;
    _anyRunning = false;
    _skipRequested = false;
}

void SniperAndBallisticsSystem::OnDisable() {
    // Routines stop with the object, not with the component.
    if (!gameObject().activeInHierarchy() || gameObject().destroyRequested()) AbandonReplay();
}

void SniperAndBallisticsSystem::OnDestroy() {
    AbandonReplay();
    SceneSingleton<SniperAndBallisticsSystem>::Clear(this);
}

void SniperAndBallisticsSystem::ActivateBullet(BulletProfile& properties) const {
    const float stepLength = properties.muzzleVelocity * BulletProfile::kStepTime;
    for (float d : m_zeroDistances) {
        if (properties.FindRow(d, 0.0f)) continue;
        // A straight flight along +z, stepped until it passes d. It never rises, so the angle
        // that meets the line of sight there is 0; the row still records when it arrives.
        int steps = 0;
        float z = 0;
        while (z <= d && stepLength > 0) {
            z += stepLength;
            ++steps;
        }
        TrajectoryEntry row;
        row.position = {0, 0, d};
        row.time = static_cast<float>(steps) * BulletProfile::kStepTime;
        row.givenZeroDistance = 0;
        const float height = 0;
        const float travelled = row.time * properties.muzzleVelocity;
        row.zeroAngle = travelled > 0 ? std::asin(Mathf::Clamp(height / travelled, -1.0f, 1.0f)) * kRadToDeg : 0.0f;
        properties.zeroTable.push_back(row);
    }
    properties.zeroCalculated = true;
}

float SniperAndBallisticsSystem::CurrentZeroDistance() const {
    if (m_zeroDistances.empty()) return 0.0f;
    int i = std::clamp(m_currentZeroDistanceIndex, 0, static_cast<int>(m_zeroDistances.size()) - 1);
    return m_zeroDistances[static_cast<size_t>(i)];
}

void SniperAndBallisticsSystem::CycleZeroDistanceUp() {
    if (m_zeroDistances.empty()) return;
    ++m_currentZeroDistanceIndex;
    if (m_currentZeroDistanceIndex < static_cast<int>(m_zeroDistances.size())) EZeroDistanceChanged.Raise();
    else m_currentZeroDistanceIndex = static_cast<int>(m_zeroDistances.size()) - 1;
}

void SniperAndBallisticsSystem::CycleZeroDistanceDown() {
    if (m_zeroDistances.empty()) return;
    --m_currentZeroDistanceIndex;
    if (m_currentZeroDistanceIndex < 0) m_currentZeroDistanceIndex = 0;
    else EZeroDistanceChanged.Raise();
}

// ---- firing --------------------------------------------------------------------------------

SniperAndBallisticsSystem::ShotFlown SniperAndBallisticsSystem::FireBallisticsBullet(std::shared_ptr<BulletProfile> properties,
                                                      Transform* bulletTimeTransform, Transform* bulletTimeBullet,
                                                      ShotHit onHit) {
    if (m_isBulletTimeRunning) return ShotFlown::Refused;
    if (!properties) {
        Log::Error("FireBallisticsBullet: no bullet profile given; the shot is not flown.");
        return ShotFlown::Refused;
    }
    if (!properties->zeroCalculated) {
        Log::Error(
            "The bullet properties you are trying to shoot do not have it's zero distances calculated. Please use "
            "CalculateBulletZeroDistances method, preferably in Awake, to calculate the zero distances on your bullet "
            "properties object. See documentation for more details.");
        return ShotFlown::Refused;
    }
    if (!configured()) return ShotFlown::Refused;  // refused at load, with the reason logged then
    bool record = bulletTimeBullet && m_bulletTimeEnabled && EBulletTimeStarted.listenerCount() > 0;
    if (record) {
        switch (BulletTimeReplaySetting::Get()) {
            case BulletTimeReplays::Always: break;
            case BulletTimeReplays::Never: record = false; break;
            case BulletTimeReplays::Sometimes: record = Random::value() > 1.0f - m_btChance; break;
        }
    }
    Ref<GameObject> origin = bulletTimeTransform ? Ref<GameObject>(&bulletTimeTransform->gameObject()) : Ref<GameObject>();
    Ref<GameObject> bullet = bulletTimeBullet ? Ref<GameObject>(&bulletTimeBullet->gameObject()) : Ref<GameObject>();
    if (!gameObject().activeInHierarchy()) return ShotFlown::Refused;  // no routine runs on an inactive object
    // The flight decides on its replay before its first wait, so this call already knows.
    _replayStarted = false;
    StartCoroutine(Flight(std::move(properties), origin, bullet, record, std::move(onHit)));
    return _replayStarted ? ShotFlown::Replayed : ShotFlown::Flown;
}

// ---- the flight ----------------------------------------------------------------------------

bool SniperAndBallisticsSystem::StartOf(const BulletProfile& properties, ShotStart& out) const {
    Transform* fire = FireTransform();
    if (!fire) {
        Log::Warning("SniperAndBallisticsSystem on '" + gameObject().name() + "': no m_fireTransform; the shot is not flown.");
        return false;
    }
    const Vector3 f = fire->forward();
    // Elevation above the horizon, degrees: the same angle as 360 (or -0) minus the pitch
    // Euler angle, taken from the forward axis so a level shot has exactly none.
    const float e = std::asin(Mathf::Clamp(f.y, -1.0f, 1.0f)) * kRadToDeg;
    const float zd = CurrentZeroDistance();
    const float z = zd == 0.0f ? 0.0f : properties.ZeroAngleFor(zd);
    const float v = properties.muzzleVelocity;
    out.velocity = {0, v * std::sin(e * kDegToRad) - v * std::sin(z * kDegToRad), v * std::cos(e * kDegToRad)};
    Vector3 flat(f.x, 0, f.z);
    out.flatForward = flat.magnitude() > 0.00001f ? flat / flat.magnitude() : Vector3::zero();
    out.position = fire->position();
    const float speed = out.velocity.magnitude();
    out.kineticEnergy = speed * speed * 0.5f * properties.mass * 0.001f;
    return true;
}

// One step of a flight: moves position, adds the step to travelTime, casts the segment and
// builds the step's point. Returns whether the step met a surface; step is then shortened to
// the part flown before the hit.
bool SniperAndBallisticsSystem::Step(const BulletProfile&, const ShotStart& start, Vector3& position, float& travelTime,
                                     float& step, RaycastHit& hit, BulletPoint& point, bool cast) const {
    travelTime += step;
    const Vector3 origin = position;
    position += (Vector3::up() * start.velocity.y + start.flatForward * start.velocity.z) * step;
    const Vector3 segment = position - origin;
    const float length = segment.magnitude();
    bool didHit = cast && length > 0 && Physics::Raycast(origin, segment / length, hit, length + kRayReach, m_rayMask);
    if (didHit) {
        step = step * std::min(1.0f, (hit.point - origin).magnitude() / length);
        point = CreateNewBulletPoint(&hit, PointHitType::Normal, origin, hit.point, start.velocity, hit.point - origin,
                                     start.kineticEnergy, travelTime, false);
    } else {
        // The common case, filled in place: a recorded shot writes 300 of these in one frame.
        point.m_hitType = PointHitType::None;
        point.m_origin = origin;
        point.m_endPoint = position;
        point.m_hitNormal = Vector3::zero();
        point.m_direction = segment;
        point.m_velocity = start.velocity;
        point.m_hitTransform.Reset();
        point.m_kineticEnergy = start.kineticEnergy;
        point.m_travelTime = travelTime;
        point.m_isPointAfterTargetHit = false;
    }
    return didHit;
}

Transform* SniperAndBallisticsSystem::RecordFlight(const BulletProfile& properties, std::vector<BulletPoint>& path,
                                                   bool lookForTarget) const {
    ShotStart start;
    if (!StartOf(properties, start)) return nullptr;
    const Vector3 fireFrom = start.position;
    // The flight is a straight line at constant speed: one ray over the whole of it finds the
    // first surface, and the steps before the one that can reach it meet nothing. That step
    // and any after it cast their own rays as always, so the hit is the one they would find.
    Vector3 end = start.position;
    float remaining = properties.lifetime;
    int steps = 0;
    while (remaining > kTimeLeftOver) {
        const float step = std::min(BulletProfile::kStepTime, remaining);
        end += (Vector3::up() * start.velocity.y + start.flatForward * start.velocity.z) * step;
        ++steps;
        if (!(start.kineticEnergy > 0)) break;
        remaining -= step;
    }
    const Vector3 line = end - start.position;
    const float lineLength = line.magnitude();
    const Vector3 along = lineLength > 0 ? line / lineLength : Vector3::zero();
    RaycastHit first;
    // Beyond any surface on the line: no step casts.
    float firstAt = std::numeric_limits<float>::infinity();
    if (lineLength > 0 && Physics::Raycast(start.position, along, first, lineLength + kRayReach, m_rayMask))
        firstAt = first.distance;
    path.reserve(path.size() + static_cast<size_t>(steps));

    Vector3 position = start.position;
    float travel = 0;
    remaining = properties.lifetime;
    Transform* target = nullptr;
    RaycastHit hit;
    bool casting = false;
    const float speed = start.velocity.magnitude();  // no less than a step's length per second
    while (remaining > kTimeLeftOver) {
        float step = std::min(BulletProfile::kStepTime, remaining);
        if (!casting) {
            // Casting from here on once this step's ray (its segment and its reach) could
            // get to the first surface.
            const float stepEnd = Vector3::Dot(position - start.position, along) + speed * step;
            casting = stepEnd + 2 * kRayReach >= firstAt;
        }
        bool didHit = Step(properties, start, position, travel, step, hit, path.emplace_back(), casting);
        if (didHit) {
            if (lookForTarget) {
                Transform* t = hit.transform();
                auto* marker = t ? t->gameObject().GetComponent<BulletTimeTarget>() : nullptr;
                if (marker && marker->m_isActive && (hit.point - fireFrom).magnitude() > m_btMinDistance) target = t;
            }
            break;
        }
        if (!(start.kineticEnergy > 0)) break;
        remaining -= step;
    }
    return target;
}

Routine SniperAndBallisticsSystem::Flight(std::shared_ptr<BulletProfile> properties, Ref<GameObject> bulletTimeTransform,
                                          Ref<GameObject> bulletTimeBullet, bool record, ShotHit onHit) {
    if (record) {
        std::vector<BulletPoint> path;
        path.reserve(static_cast<size_t>(properties->lifetime / BulletProfile::kStepTime) + 2);
        Transform* target = RecordFlight(*properties, path, true);
        // The replay turns the bullet along its first two points, so a shorter path (a hit
        // within the first step) is flown in real time like any other shot.
        if (target && path.size() >= 2) {
            _replayStarted = true;
            StartCoroutine(BulletTime(std::move(path), properties, bulletTimeTransform, bulletTimeBullet,
                                      Ref<GameObject>(&target->gameObject()), std::move(onHit)));
        } else {
            path.clear();
            path.shrink_to_fit();
            StartCoroutine(Flight(properties, bulletTimeTransform, bulletTimeBullet, false, {}));
        }
        co_return;
    }
    ShotStart start;
    if (!StartOf(*properties, start)) co_return;
    Vector3 position = start.position;
    float travel = 0, remaining = properties->lifetime;
    RaycastHit hit;
    BulletPoint point;
    while (remaining > kTimeLeftOver) {
        float step = std::min(BulletProfile::kStepTime, remaining);
        bool didHit = Step(*properties, start, position, travel, step, hit, point);
        co_await Wait(step);
        if (didHit) {
            CheckForHitEvents(point);
            break;
        }
        if (!(start.kineticEnergy > 0)) break;
        remaining -= step;
    }
}

// ---- the bullet-time replay ----------------------------------------------------------------

void SniperAndBallisticsSystem::BeginSlowdown() {
    _fixedStepBefore = Time::fixedDeltaTime();
    Time::SetTimeScale(BT_GENERALTIMESCALE);
    Time::SetFixedDeltaTime(_fixedStepBefore * BT_GENERALTIMESCALE);
}

void SniperAndBallisticsSystem::EndSlowdown() {
    // The step held before the replay comes back as it was (dividing by the scale in force
    // would fail on a scale of 0). A game paused meanwhile stays paused; its resume restores 1.
    Time::SetFixedDeltaTime(_fixedStepBefore);
    if (Time::timeScale() > 0.0f) Time::SetTimeScale(1.0f);
}

void SniperAndBallisticsSystem::SkipBulletTime() {
    if (m_isBulletTimeRunning) _skipRequested = true;
}

void SniperAndBallisticsSystem::Update() {
    if (!m_isBulletTimeRunning || _skipRequested) return;
    bool tapped = false;
    for (int i = 0; i < Input::touchCount(); ++i)
        if (Input::GetTouch(i).phase == TouchPhase::Began) tapped = true;
    if (tapped || Input::GetButtonDown("Skip Replay")) SkipBulletTime();
}

Routine SniperAndBallisticsSystem::BulletTime(std::vector<BulletPoint> path, std::shared_ptr<BulletProfile>,
                                              Ref<GameObject> bulletTimeFireTransform, Ref<GameObject> bulletTransform,
                                              Ref<GameObject> hitTarget, ShotHit onHit) {
    m_isBulletTimeRunning = true;
    _anyRunning = true;
    _skipRequested = false;
    BeginSlowdown();

    Vector3 bulletAt = path[0].m_origin;
    auto place = [&](const Vector3& p) {
        bulletAt = p;
        if (GameObject* b = bulletTransform.get()) b->transform().SetPosition(p);
    };
    auto look = [&](const Vector3& along) {
        GameObject* b = bulletTransform.get();
        if (b && along.sqrMagnitude() >= 1e-10f) b->transform().SetRotation(Quaternion::LookRotation(along));
    };

    if (GameObject* b = bulletTransform.get()) b->SetActive(true);
    look(path[1].m_origin - path[0].m_origin);
    if (GameObject* o = bulletTimeFireTransform.get()) path[0].m_origin = o->transform().position();
    place(path[0].m_origin);
    const Vector3 start = path[0].m_origin;
    const Vector3 targetAtStart = hitTarget ? hitTarget->transform().position() : path.back().m_endPoint;
    const float total = (targetAtStart - start).magnitude();
    EBulletTimeStarted.Raise(bulletTransform ? &bulletTransform->transform() : nullptr,
                             hitTarget ? &hitTarget->transform() : nullptr, path, total);

    bool pathFinished = false;
    size_t k = 0;
    float j = 0, duration = 0;
    Vector3 current, next;
    auto travelled = [&] { return (bulletAt - start).magnitude(); };
    auto beginSegment = [&] {
        const BulletPoint& p = path[k];
        current = p.m_origin;
        next = p.m_origin + p.m_direction;
        duration = p.m_direction.magnitude() / kReplayMetresPerSecond;
        j = 0;
        look(p.m_direction);
    };
    auto endSegment = [&] {
        place(next);
        if (!pathFinished && hitTarget && (bulletAt - hitTarget->transform().position()).magnitude() < 1.0f) {
            pathFinished = true;
            EBulletTimePathFinished.Raise();
        }
        const BulletPoint point = path[k];
        CheckForHitEvents(point);
        if (onHit && point.m_hitType != PointHitType::None) {
            ShotHit once = std::move(onHit);
            onHit = {};
            once(point);
        }
        ++k;
    };

    if (BulletTimeSkipPoint) {
        while (k < path.size()) {
            beginSegment();
            place(next);
            EBulletTimeUpdated.Raise(travelled(), total);
            endSegment();
        }
    } else {
        if (k < path.size()) beginSegment();
        // The first frame shows the bullet at the muzzle.
        place(current);
        EBulletTimeUpdated.Raise(travelled(), total);
        co_await NextFrame();
        while (k < path.size() && !_skipRequested) {
            // Seconds of glide this frame. Progress left over at the end of a segment runs on
            // into the next, so the bullet keeps its pace whatever the frame rate.
            float budget = std::max(0.0f, Time::unscaledDeltaTime() * BulletTimeVirtualTimescale);
            while (k < path.size()) {
                const float need = (1.0f - j) * duration;
                if (duration <= 0.0f || budget >= need) {
                    budget -= need;
                    j = 1;
                    endSegment();
                    if (k < path.size()) beginSegment();
                } else {
                    j += budget / duration;
                    place(current + (next - current) * Mathf::Clamp01(j));
                    break;
                }
            }
            EBulletTimeUpdated.Raise(travelled(), total);
            if (k < path.size()) co_await NextFrame();
        }
    }
    // A skip passes the rest of the path at once, so its hit is still reported.
    while (k < path.size()) {
        beginSegment();
        endSegment();
    }

    if (GameObject* b = bulletTransform.get()) b->SetActive(false);
    const double resetAt = Time::realtimeAsDouble() + BulletTimeWaitBeforeResettingTimescale;
    if (!_skipRequested) co_await WaitUntil([this, resetAt] { return _skipRequested || Time::realtimeAsDouble() >= resetAt; });
    EndSlowdown();
    const double endAt = Time::realtimeAsDouble() + BulletTimeWaitBeforeEnding;
    if (!_skipRequested) co_await WaitUntil([this, endAt] { return _skipRequested || Time::realtimeAsDouble() >= endAt; });
    EBulletTimeEnded.Raise();
    BulletTimeVirtualTimescale = 1.0f;
    m_isBulletTimeRunning = false;
    _anyRunning = false;
    _skipRequested = false;
}

// ---- hit dispatch --------------------------------------------------------------------------

void SniperAndBallisticsSystem::CheckForHitEvents(const BulletPoint& point) {
    switch (point.m_hitType) {
        case PointHitType::None: return;
        case PointHitType::Normal: ENormalHit.Raise(point); break;
        case PointHitType::PenetrationIn: EPenetrationInHit.Raise(point); break;
        case PointHitType::PenetrationOut: EPenetrationOutHit.Raise(point); break;
        case PointHitType::Ricochet: ERicochetHit.Raise(point); break;
    }
    EAnyHit.Raise(point);
}

BulletPoint SniperAndBallisticsSystem::CreateNewBulletPoint(const RaycastHit* hit, PointHitType hitType, const Vector3& origin,
                                                            const Vector3& hitPoint, const Vector3& velocity,
                                                            const Vector3& direction, float kineticEnergy, float travelTime,
                                                            bool isPointAfterTargetHit) {
    BulletPoint p;
    p.m_hitType = hitType;
    p.m_origin = origin;
    p.m_endPoint = hitPoint;
    p.m_velocity = velocity;
    p.m_direction = direction;
    p.m_kineticEnergy = kineticEnergy;
    p.m_travelTime = travelTime;
    p.m_isPointAfterTargetHit = isPointAfterTargetHit;
    if (hit && *hit) {
        p.m_hitNormal = hit->normal;
        if (Transform* t = hit->transform()) p.m_hitTransform = Ref<GameObject>(&t->gameObject());
        if (Collider* c = hit->collider.get()) p.m_hitCollider = Ref<GameObject>(&c->gameObject());
    }
    return p;
}

// ---- the bullet's spin ---------------------------------------------------------------------

void BulletRotator::Update() {
    GameObject* v = m_visuals1.get();
    if (!v) return;
    auto* system = SceneSingleton<SniperAndBallisticsSystem>::Registered();
    const float pace = system ? system->BulletTimeVirtualTimescale : 1.0f;
    const float degrees = m_rotateSpeed * Time::unscaledDeltaTime() * pace;
    v->transform().SetLocalRotation(v->transform().localRotation() * Quaternion::Euler(0, 0, -degrees));
}

}  // namespace hf
