#pragma once
#include <functional>
// Rifle shots flown as simulated bullets, and their bullet-time replays.
//
// One component per scene. A shot flies straight from the fire transform at its profile's
// muzzle velocity, in 0.01 s steps, each step tested with a segment ray against m_rayMask;
// it stops at the first surface. Nothing bends the flight but the zero angle of the selected
// zero distance. In real time every step waits its own length of scaled game time, so a hit
// is reported no sooner than its travel time (and later when frames are longer than a step).
//
// A shot may instead be recorded: the whole path computed in the frame of the shot. When it
// ends on an active BulletTimeTarget farther than m_btMinDistance, the path becomes a
// bullet-time replay; otherwise the shot is flown again in real time.
//
// The replay holds the engine's time scale at BT_GENERALTIMESCALE and the fixed step with it,
// moves the bullet object along the path at 360 m per real second (times
// BulletTimeVirtualTimescale), then waits, restores normal speed, waits again and raises
// EBulletTimeEnded. Other code that eases the time scale must leave it alone while
// AnyBulletTimeRunning() is true. A "Skip Replay" press, or a tap, jumps to the end event.
//
// The simulation applies no damage; its hit events are for listeners (the weapon's own hit
// test hurts what it hits).
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/kit/BulletProfile.h"
#include "engine/physics/Physics.h"

namespace hf {

struct BulletPoint {
    enum class PointHitType { None = 0, Normal = 1, PenetrationIn = 2, PenetrationOut = 3, Ricochet = 4 };

    PointHitType m_hitType = PointHitType::None;
    Vector3 m_origin;      // bullet position before the step
    Vector3 m_endPoint;    // hit point, or the end of the step without a hit
    Vector3 m_hitNormal;   // zero without a hit
    Vector3 m_direction;   // origin to hit point, or the whole step; not normalised
    Vector3 m_velocity;    // in the shot's own frame: x sideways (0), y world up, z flat forward; m/s
    Ref<GameObject> m_hitTransform;  // the hit body's object, else the collider's
    Ref<GameObject> m_hitCollider;   // the collider's own object (where its damage receiver is)
    float m_kineticEnergy = 0;       // J
    float m_travelTime = 0;          // s, the step in progress counted whole
    bool m_isPointAfterTargetHit = false;

    Transform* hitTransform() const { return m_hitTransform ? &m_hitTransform->transform() : nullptr; }
};
using PointHitType = BulletPoint::PointHitType;

// Marks an object whose hit may end a shot in a bullet-time replay.
class BulletTimeTarget : public Component {
public:
    bool m_isActive = true;
    bool IsActive() const { return m_isActive; }
    void SetActivation(bool activate) { m_isActive = activate; }
};

enum class MaterialTypeEnum { Plaster = 0, Metall = 1, Folliage = 2, Rock = 3, Wood = 4, Brick = 5, Concrete = 6, Dirt = 7, Glass = 8, Water = 9 };

// Surface tag for effects that care what a bullet struck; the flight does not read it.
class MaterialType : public Component {
public:
    MaterialTypeEnum TypeOfMaterial = MaterialTypeEnum::Plaster;
};

// Marks a weapon's muzzle in a rig; no behaviour.
class MuzzlePosition : public Component {};

// Spins the replayed bullet's visual about its flight axis, in step with the replay's pace.
class BulletRotator : public Component {
public:
    Ref<GameObject> m_visuals1;
    float m_rotateSpeed = 500.0f;  // degrees per real second at replay speed 1
    void Update() override;
};

class SniperAndBallisticsSystem : public Component {
public:
    using MeasurementUnits = hf::MeasurementUnits;
    static constexpr float BT_GENERALTIMESCALE = 0.01f;
    // Pace of the replayed bullet at speed factor 1, m per real second.
    static constexpr float kReplayMetresPerSecond = 360.0f;

    // ---- settings (scene) --------------------------------------------------------------------
    float BulletTimeVirtualTimescale = 1.0f;
    float BulletTimeWaitBeforeResettingTimescale = 1.0f;  // s real time
    float BulletTimeWaitBeforeEnding = 1.0f;              // s real time
    bool BulletTimeSkipPoint = false;
    std::vector<float> m_zeroDistances;  // m; at least one entry
    int m_rayMask = LayerMask::DefaultRaycastLayers;
    Ref<GameObject> m_fireTransform;
    bool m_bulletTimeEnabled = true;
    float m_btChance = 1.0f;
    float m_btMinDistance = 90.0f;  // m
    bool m_isBulletTimeRunning = false;
    int m_currentZeroDistanceIndex = 0;

    static SniperAndBallisticsSystem* instance();

    // True while any replay holds the time scale (read by the player's slow motion).
    static bool AnyBulletTimeRunning() { return _anyRunning; }

    // ---- events ------------------------------------------------------------------------------
    using BulletHitEvent = Event<const BulletPoint&>;
    static inline BulletHitEvent ENormalHit, EPenetrationInHit, EPenetrationOutHit, ERicochetHit, EAnyHit;
    // bullet, hit target, the path (listeners may read or change it), total distance (m)
    static inline Event<Transform*, Transform*, std::vector<BulletPoint>&, float> EBulletTimeStarted;
    // distance travelled, total distance (m)
    static inline Event<float, float> EBulletTimeUpdated;
    static inline Event<> EBulletTimePathFinished;
    static inline Event<> EBulletTimeEnded;
    static inline Event<> EZeroDistanceChanged;

    // ---- operations --------------------------------------------------------------------------
    // Starts one flight and returns at once: Replayed when it became a bullet-time replay,
    // Flown otherwise, Refused when it was dropped (a replay running, or a profile without its
    // zero table, logged). onHit, when given, hears the replayed flight's hit: the replay is
    // what the player watches, so its hit is the one the shooter deals.
    enum class ShotFlown { Refused, Flown, Replayed };
    using ShotHit = std::function<void(const BulletPoint&)>;
    ShotFlown FireBallisticsBullet(std::shared_ptr<BulletProfile> properties, Transform* bulletTimeTransform,
                                   Transform* bulletTimeBullet, ShotHit onHit = {});
    // Prepares a profile: a zero-table row for each zero distance, then marks it prepared.
    void ActivateBullet(BulletProfile& properties) const;
    float CurrentZeroDistance() const;
    void CycleZeroDistanceUp();
    void CycleZeroDistanceDown();

    bool UseBulletTime() const { return m_bulletTimeEnabled; }
    void SetUseBulletTime(bool on) { m_bulletTimeEnabled = on; }
    float BulletTimeChance() const { return m_btChance; }
    void SetBulletTimeChance(float c) { m_btChance = c; }
    Transform* FireTransform() const { return m_fireTransform ? &m_fireTransform->transform() : nullptr; }
    void SetFireTransform(Transform* t) { m_fireTransform = t ? Ref<GameObject>(&t->gameObject()) : Ref<GameObject>(); }
    bool BulletTimeRunning() const { return m_isBulletTimeRunning; }
    // False when the scene gave no zero distance: every shot is refused.
    bool configured() const { return !m_zeroDistances.empty(); }

    // Jumps a running replay to its end: the rest of the path is passed at once, normal speed
    // returns and EBulletTimeEnded is raised in this frame.
    void SkipBulletTime();

    static void CheckForHitEvents(const BulletPoint& point);
    static BulletPoint CreateNewBulletPoint(const RaycastHit* hit, PointHitType hitType, const Vector3& origin,
                                            const Vector3& hitPoint, const Vector3& velocity, const Vector3& direction,
                                            float kineticEnergy, float travelTime, bool isPointAfterTargetHit);

    // The recorded flight of one shot from the fire transform, computed now: fills path and
    // returns the bullet-time target it ended on (or null). For the flight routine and tools.
    Transform* RecordFlight(const BulletProfile& properties, std::vector<BulletPoint>& path, bool lookForTarget) const;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void AbandonReplay();
    struct ShotStart {
        Vector3 position, flatForward, velocity;
        float kineticEnergy = 0;
    };
    bool StartOf(const BulletProfile& properties, ShotStart& out) const;
    // cast false: the step is known to meet nothing and is only recorded.
    bool Step(const BulletProfile& properties, const ShotStart& start, Vector3& position, float& travelTime,
              float& remaining, RaycastHit& hit, BulletPoint& point, bool cast = true) const;
    Routine Flight(std::shared_ptr<BulletProfile> properties, Ref<GameObject> bulletTimeTransform,
                   Ref<GameObject> bulletTimeBullet, bool record, ShotHit onHit);
    Routine BulletTime(std::vector<BulletPoint> bulletPath, std::shared_ptr<BulletProfile> properties,
                       Ref<GameObject> bulletTimeFireTransform, Ref<GameObject> bulletTransform,
                       Ref<GameObject> hitTarget, ShotHit onHit);
    void BeginSlowdown();
    void EndSlowdown();
    bool _replayStarted = false;  // the flight being started became a replay

    static inline bool _anyRunning = false;
    bool _skipRequested = false;
    float _fixedStepBefore = 0.02f;
};

}  // namespace hf
