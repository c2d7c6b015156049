// The per-world nav service: queries, and agents moved by DetourCrowd each frame.
#include "engine/nav/detail/NavWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"

namespace hf {

using namespace detail;

namespace {
// An agent this close to the end of its path has arrived (Detour only ever eases in).
constexpr float kArriveDistance = 0.05f;
// Points that the stack buffer in RemainingDistance can hold, at three floats each: 256 points
// take 3 KB.
constexpr int kMaxStraightPath = 256;

// True from the moment a target is requested until the crowd has a path or has failed to find one.
// The crowd moves through these states inside update(), so a fresh request stays pending at least
// until the next Tick with dt above 0.
bool Pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}
}  // namespace

NavWorld::NavWorld() {
    // Matches the initial _filterMask of -1, whose low 16 bits are also 0xffff, so FilterFor(-1)
    // has nothing to change at first.
    _filter.setIncludeFlags(0xffff);
    _filter.setExcludeFlags(0);
}

// The system goes first because its callback captures this. Agents are reached through ref, not
// the raw pointer, since a component may already be gone. The crowd was initialised with the mesh,
// so the mesh is freed last.
NavWorld::~NavWorld() {
    if (_owner && _systemId) _owner->RemoveSystem(_systemId);
    for (auto& a : _agents)
        if (NavMeshAgent* agent = a->ref.get()) agent->_record = nullptr;
    _agents.clear();
    _crowd.reset();
    _query.reset();
    _mesh.reset();
}

// Attaches on first use: a null _owner marks a service whose Tick is not yet registered. Returns
// null when no world is current.
NavWorld* NavWorld::Current() {
    World* w = World::current();
    if (!w) return nullptr;
    NavWorld& n = w->Service<NavWorld>();
    if (!n._owner) n.Attach(*w);
    return &n;
}

// Looks the service up without attaching it, so unlike Current it never registers the Tick system.
NavWorld* NavWorld::Existing() {
    World* w = World::current();
    return w ? w->FindService<NavWorld>() : nullptr;
}

void NavWorld::Attach(World& world) {
    _owner = &world;
    // Agents move before the game's FixedUpdate and Update see them.
    _systemId = world.AddSystem(
        SystemPhase::FrameStart, "navigation", [this](const FrameTimes& t) { Tick(t.deltaTime); }, SystemOrder::Navigation);
}

// Slots are set to -1 without Unplace because the whole crowd is freed at once. Records and their
// destinations stay, so a later RebuildCrowd can place the agents again.
void NavWorld::Clear() {
    for (auto& a : _agents) a->idx = -1;
    _crowd.reset();
    _query.reset();
    _mesh.reset();
}

// All callers share one filter object, so the returned reference changes meaning at the next call
// with another mask. Only the low 16 bits reach Detour, whose polygon flags are that wide.
const dtQueryFilter& NavWorld::FilterFor(int areaMask) {
    if (areaMask != _filterMask) {
        _filterMask = areaMask;
        _filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    }
    return _filter;
}

bool NavWorld::Nearest(const Vector3& p, const Vector3& halfExtents, const dtQueryFilter& filter, dtPolyRef& ref,
                       Vector3& nearest) const {
    ref = 0;
    if (!_query) return false;
    float c[3], e[3], n[3];
    ToDt(p, c);
    ToDt(halfExtents, e);
    // findNearestPoly also reports success when the box holds no polygon and then leaves ref at 0,
    // so both are tested. On failure the caller's nearest is left untouched.
    if (dtStatusFailed(_query->findNearestPoly(c, e, &filter, &ref, n)) || !ref) return false;
    nearest = FromDt(n);
    return true;
}

// ---- agents -------------------------------------------------------------------------------

Vector3 NavWorld::PlacementExtents(const NavMeshAgent& a) const {
    // These are half extents: an agent of radius 0.5 and height 2 gives {1, 2, 1}, a box 2 wide, 4
    // high and 2 deep around the point.
    float r = std::max(1.0f, a.radius * 2.0f);
    return {r, std::max(2.0f, a.height), r};
}

// How far from a requested point the mesh is looked for (destinations, warps).
Vector3 NavWorld::SearchExtents(const NavMeshAgent& a) const {
    // Works out to exactly twice PlacementExtents on each axis: radius 0.5 and height 2 give {2,
    // 4, 2}.
    float r = std::max(2.0f, a.radius * 4.0f);
    return {r, std::max(4.0f, a.height * 2.0f), r};
}

// Turns the component's fields into crowd parameters, clamping values Detour could not work with.
// Brake later lowers maxSpeed on the crowd's own copy, so the speed here is the unbraked one.
dtCrowdAgentParams NavWorld::ParamsFor(const AgentRecord& rec) const {
    const NavMeshAgent& a = *rec.agent;
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof(p));
    p.radius = std::max(0.01f, a.radius);
    p.height = std::max(0.01f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, a.speed);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    // Type 0 switches avoidance off; 1 to 4 map to the crowd's quality slots 0 to 3 that
    // RebuildCrowd fills. Type 4 becomes slot 3, and a value of 9 is clamped to the same slot.
    int avoid = std::clamp(a.obstacleAvoidanceType, 0, 4);
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
    if (avoid > 0) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = static_cast<unsigned char>(std::max(0, avoid - 1));
    p.queryFilterType = 0;
    // The crowd keeps this address. Records are held by unique_ptr, so it stays valid when _agents
    // grows.
    p.userData = const_cast<AgentRecord*>(&rec);
    return p;
}

// Makes a new crowd large enough for the current agents and places them all again. Slot numbers
// and dtCrowdAgent pointers from before the call are invalid afterwards. Without a mesh it only
// drops the old crowd, and the agents wait unplaced.
void NavWorld::RebuildCrowd() {
    for (auto& a : _agents) a->idx = -1;
    _crowd.reset();
    if (!_mesh) return;
    float radius = 0.6f;
    for (auto& a : _agents) radius = std::max(radius, a->agent->radius);
    // Doubles from 64 until all agents fit, so 65 agents get 128 slots and the next 63 additions
    // need no rebuild for capacity.
    int capacity = 64;
    while (capacity < static_cast<int>(_agents.size())) capacity *= 2;
    _crowd.reset(dtAllocCrowd());
    if (!_crowd || !_crowd->init(capacity, radius, _mesh.get())) {
        Log::Error("NavMesh: DetourCrowd could not be set up");
        _crowd.reset();
        return;
    }
    _crowdCapacity = capacity;
    // Must be set before the Place loop below: ApplyParams compares each radius with it, and an
    // old, smaller value would mark the new crowd dirty again.
    _crowdRadius = radius;
    _crowdDirty = false;
    // Four avoidance qualities, as Recast's own demo sets them up.
    dtObstacleAvoidanceParams p;
    // Starts from Detour's own preset so that the weights and other fields not set in the loop
    // keep their defaults.
    std::memcpy(&p, _crowd->getObstacleAvoidanceParams(0), sizeof(p));
    const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        _crowd->setObstacleAvoidanceParams(i, &p);
    }
    for (auto& a : _agents) {
        // Lets each agent warn once more, since this may be a different mesh.
        a->warnedOffMesh = false;
        Place(*a, a->agent->transform().position());
    }
}

// Gives the agent a fresh crowd slot at the mesh point nearest to position, and asks again for a
// destination it has not reached. The old slot is released first, so on failure the agent is off
// the mesh with idx -1, but its destination is kept.
bool NavWorld::Place(AgentRecord& rec, const Vector3& position) {
    Unplace(rec);
    if (!_crowd) return false;
    dtPolyRef ref = 0;
    Vector3 onMesh;
    if (!Nearest(position, PlacementExtents(*rec.agent), _filter, ref, onMesh)) {
        if (!rec.warnedOffMesh)
            Log::Warning("NavMeshAgent on '" + rec.agent->name() + "' is not close enough to the nav mesh");
        rec.warnedOffMesh = true;
        // Remembering where the attempt failed keeps Tick from searching again each frame; it
        // retries once the object has moved.
        rec.version = rec.agent->transform().version();
        rec.lastPosition = rec.agent->transform().position();
        return false;
    }
    float pos[3];
    ToDt(onMesh, pos);
    dtCrowdAgentParams params = ParamsFor(rec);
    rec.idx = _crowd->addAgent(pos, &params);
    if (rec.idx < 0) {
        Log::Error("NavMeshAgent on '" + rec.agent->name() + "': the crowd is full");
        return false;
    }
    // Forced, so the applied-field copies and maxSpeed describe the new slot even when no field
    // has changed.
    ApplyParams(rec, true);
    rec.warnedOffMesh = false;
    // A new slot has no zero-velocity request yet. If isStopped is set, Tick sees the difference
    // and stops the agent again.
    rec.stopped = false;
    if (rec.hasDestination && !rec.arrived) RequestTarget(rec);
    rec.version = rec.agent->transform().version();
    rec.lastPosition = rec.agent->transform().position();
    rec.cacheFrame = -1;
    return true;
}

// Can be called on an agent that is not placed. The destination is left alone so that Place can
// resume it.
void NavWorld::Unplace(AgentRecord& rec) {
    if (_crowd && rec.idx >= 0) _crowd->removeAgent(rec.idx);
    rec.idx = -1;
}

void NavWorld::AddAgent(NavMeshAgent* a) {
    if (a->_record) return;
    auto rec = std::make_unique<AgentRecord>();
    rec->world = this;
    rec->agent = a;
    rec->ref = Ref<NavMeshAgent>(a);
    a->_record = rec.get();
    // Taken before the move below empties rec; the record itself stays at the same address.
    AgentRecord& r = *rec;
    _agents.push_back(std::move(rec));
    if (!_crowd) return;  // placed once a mesh exists
    // RebuildCrowd places every agent, this one included, so Place is needed only when the crowd
    // already has room. The 65th agent in a crowd of 64 takes the rebuild.
    if (static_cast<int>(_agents.size()) > _crowdCapacity || a->radius > _crowdRadius) RebuildCrowd();
    else Place(r, a->transform().position());
}

// The slot is released while the record still exists, as the crowd holds its address. Erasing it
// from _agents then frees the record, so no pointer to it may be used after this call.
void NavWorld::RemoveAgent(NavMeshAgent* a) {
    AgentRecord* rec = a->_record;
    if (!rec) return;
    Unplace(*rec);
    a->_record = nullptr;
    auto it = std::find_if(_agents.begin(), _agents.end(), [rec](const auto& r) { return r.get() == rec; });
    if (it != _agents.end()) _agents.erase(it);
}

// Does nothing for an unplaced agent or one without a target polygon; Place calls it again once
// there is a slot.
void NavWorld::RequestTarget(AgentRecord& rec) {
    if (!_crowd || rec.idx < 0 || !rec.targetRef) return;
    float t[3];
    ToDt(rec.destination, t);
    _crowd->requestMoveTarget(rec.idx, rec.targetRef, t);
    rec.stopped = false;
}

// Snaps the target to the mesh and stores that point, so distances are measured to it and not to
// the requested one. When no polygon is near, it returns false and the previous destination stays
// in force.
bool NavWorld::SetDestination(AgentRecord& rec, const Vector3& target) {
    if (!_crowd || rec.idx < 0) {
        if (!rec.warnedNoDestination)
            Log::Error("SetDestination on '" + rec.agent->name() + "': the agent is not on a nav mesh");
        rec.warnedNoDestination = true;
        return false;
    }
    const NavMeshAgent& a = *rec.agent;
    dtPolyRef ref = 0;
    Vector3 onMesh;
    if (!Nearest(target, SearchExtents(a), _filter, ref, onMesh)) return false;
    rec.hasDestination = true;
    rec.destination = onMesh;
    rec.targetRef = ref;
    rec.arrived = false;
    rec.cacheFrame = -1;
    rec.warnedNoDestination = false;
    RequestTarget(rec);
    // RequestTarget has just set the agent going. A zero velocity request replaces that move
    // target, while the stored destination lets Tick request the path again on resume.
    if (a.isStopped) {
        float zero[3] = {0, 0, 0};
        _crowd->requestMoveVelocity(rec.idx, zero);
        rec.stopped = true;
    }
    return true;
}

void NavWorld::ResetPath(AgentRecord& rec) {
    rec.hasDestination = false;
    rec.arrived = false;
    rec.targetRef = 0;
    rec.cacheFrame = -1;
    if (_crowd && rec.idx >= 0) _crowd->resetMoveTarget(rec.idx);
}

// Nothing changes if no mesh is found near the position. Otherwise the destination is dropped
// before Place, which would request it again from the new spot.
bool NavWorld::Warp(AgentRecord& rec, const Vector3& position) {
    if (!_crowd) return false;
    dtPolyRef ref = 0;
    Vector3 onMesh;
    if (!Nearest(position, SearchExtents(*rec.agent), _filter, ref, onMesh)) return false;
    rec.hasDestination = false;
    rec.arrived = false;
    rec.targetRef = 0;
    rec.warnedOffMesh = false;
    if (!Place(rec, onMesh)) return false;
    Transform& t = rec.agent->transform();
    t.SetPosition(FromDt(_crowd->getAgent(rec.idx)->npos) + Vector3(0, rec.agent->baseOffset, 0));
    // Recorded after the write, so the next Tick does not take the warp for an outside move.
    rec.version = t.version();
    rec.lastPosition = t.position();
    return true;
}

// The pointer leads into the crowd's own storage, so use it at once and don't keep it across a
// RebuildCrowd or Clear.
const dtCrowdAgent* NavWorld::CrowdAgent(const AgentRecord& rec) const {
    if (!_crowd || rec.idx < 0) return nullptr;
    return _crowd->getAgent(rec.idx);
}

bool NavWorld::PathPending(const AgentRecord& rec) const {
    const dtCrowdAgent* ag = CrowdAgent(rec);
    return ag && rec.hasDestination && !rec.arrived && Pending(ag->targetState);
}

bool NavWorld::HasPath(const AgentRecord& rec) const {
    const dtCrowdAgent* ag = CrowdAgent(rec);
    if (!ag || !rec.hasDestination || rec.arrived) return false;
    if (Pending(ag->targetState) || ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return false;
    return ag->corridor.getPathCount() > 0;
}

// Length of the path along its corners, or the straight line to the destination while no path is
// ready or after arrival. Corners (0,0,0), (3,0,0), (3,0,4) give 7, where the straight line would
// give 5. The result is kept for the frame; a new destination, a new slot or Tick resets
// cacheFrame to -1.
float NavWorld::RemainingDistance(const AgentRecord& rec) const {
    const dtCrowdAgent* ag = CrowdAgent(rec);
    if (!ag || !rec.hasDestination) return 0;
    if (rec.cacheFrame == Time::frameCount()) return rec.cacheRemaining;
    Vector3 pos = FromDt(ag->npos);
    float d = Vector3::Distance(pos, rec.destination);
    if (!rec.arrived && !Pending(ag->targetState) && ag->corridor.getPathCount() > 0 && _query) {
        float straight[kMaxStraightPath * 3];
        int n = 0;
        if (dtStatusSucceed(_query->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(),
                                                     ag->corridor.getPathCount(), straight, nullptr, nullptr, &n,
                                                     kMaxStraightPath))) {
            d = 0;
            for (int i = 1; i < n; ++i) d += Vector3::Distance(FromDt(&straight[(i - 1) * 3]), FromDt(&straight[i * 3]));
        }
    }
    rec.cacheFrame = Time::frameCount();
    rec.cacheRemaining = d;
    return d;
}

// Passes on component fields only when they differ from the last applied ones. This puts the full
// speed back into the crowd, so in Tick it has to run before Brake.
void NavWorld::ApplyParams(AgentRecord& rec, bool force) {
    const NavMeshAgent& a = *rec.agent;
    int avoid = std::clamp(a.obstacleAvoidanceType, 0, 4);
    if (!force && a.speed == rec.speed && a.acceleration == rec.acceleration && a.radius == rec.radius &&
        a.height == rec.height && avoid == rec.avoidance)
        return;
    rec.speed = a.speed;
    rec.acceleration = a.acceleration;
    rec.radius = a.radius;
    rec.height = a.height;
    rec.avoidance = avoid;
    if (a.radius > _crowdRadius) {
        _crowdDirty = true;  // the crowd's neighbour grid is sized for its largest agent
        return;
    }
    if (_crowd && rec.idx >= 0) {
        dtCrowdAgentParams p = ParamsFor(rec);
        _crowd->updateAgentParameters(rec.idx, &p);
        rec.maxSpeed = p.maxSpeed;
    }
}

void NavWorld::Brake(AgentRecord& rec) {
    // Detour only eases in over two radii, too late for a fast agent to stop in. Cap the
    // speed so that, at its acceleration, the agent can still stop at the end of the path.
    const NavMeshAgent& a = *rec.agent;
    const dtCrowdAgent* ag = _crowd->getAgent(rec.idx);
    float want = std::max(0.0f, a.speed);
    // The crowd knows only the next few corners. Without the end flag on the last one the path
    // goes on beyond them, so its length is unknown and the speed is not capped.
    if (rec.hasDestination && !rec.arrived && ag->ncorners > 0 &&
        (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
        float d = Vector3::Distance(FromDt(ag->npos), FromDt(ag->cornerVerts));
        for (int i = 1; i < ag->ncorners; ++i)
            d += Vector3::Distance(FromDt(&ag->cornerVerts[(i - 1) * 3]), FromDt(&ag->cornerVerts[i * 3]));
        float room = std::max(0.0f, d - std::max(0.0f, a.stoppingDistance));
        // From v = sqrt(2 * a * d): acceleration 8 with 1 m of room allows 4 + 0.05 m/s. The added
        // 0.05 keeps the limit above zero, so the agent can still creep the last bit.
        want = std::min(want, std::sqrt(2.0f * std::max(0.1f, a.acceleration) * room) + 0.05f);
    }
    if (want == rec.maxSpeed) return;
    dtCrowdAgentParams p = ag->params;
    p.maxSpeed = want;
    _crowd->updateAgentParameters(rec.idx, &p);
    rec.maxSpeed = want;
}

// Runs in three stages: take in changes made to components and transforms, brake and step the
// crowd, then write the results back. A paused frame (dt of 0) skips the step but still applies
// the changes.
void NavWorld::Tick(float dt) {
    if (!_crowd) return;
    for (auto& r : _agents) ApplyParams(*r, false);
    // Done before the loop below, because a rebuild hands out new slot numbers.
    if (_crowdDirty) RebuildCrowd();

    for (auto& r : _agents) {
        AgentRecord& rec = *r;
        NavMeshAgent& a = *rec.agent;
        Transform& t = a.transform();
        // Turning the object is fine; moving it places the agent there (version first: cheap).
        bool moved = t.version() != rec.version && (t.position() - rec.lastPosition).sqrMagnitude() > 1e-8f;
        if (rec.idx < 0) {
            if (moved) Place(rec, t.position() - Vector3(0, a.baseOffset, 0));  // off the mesh: try again
            continue;
        }
        if (moved && a.updatePosition) {
            // Continue from there, towards the same destination.
            Place(rec, t.position() - Vector3(0, a.baseOffset, 0));
            if (rec.idx < 0) continue;
        }
        // Compares the wanted state with the applied one, so the crowd is told only on a change.
        // Stopping overwrote the move target, hence resuming must request the path anew, or clear
        // the zero velocity if there is nowhere to go.
        if (a.isStopped != rec.stopped) {
            if (a.isStopped) {
                float zero[3] = {0, 0, 0};
                _crowd->requestMoveVelocity(rec.idx, zero);
                rec.stopped = true;
            } else if (rec.hasDestination && !rec.arrived) {
                RequestTarget(rec);
            } else {
                _crowd->resetMoveTarget(rec.idx);
                rec.stopped = false;
            }
        }
    }

    for (auto& r : _agents)
        if (r->idx >= 0) Brake(*r);
    if (dt > 0) _crowd->update(dt, nullptr);

    for (auto& r : _agents) {
        AgentRecord& rec = *r;
        if (rec.idx < 0) continue;
        NavMeshAgent& a = *rec.agent;
        const dtCrowdAgent* ag = _crowd->getAgent(rec.idx);
        rec.cacheFrame = -1;
        if (rec.hasDestination && !rec.arrived && !rec.stopped && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
            float left = Vector3::Distance(FromDt(ag->npos), FromDt(&ag->cornerVerts[(ag->ncorners - 1) * 3]));
            // The end of a partial path lies on the mesh's rim, where avoidance of the rim makes
            // the last centimetres crawl: half a radius counts as there.
            float close = ag->partial ? std::max(kArriveDistance, a.radius * 0.5f) : kArriveDistance;
            // One corner left means the way to the end is straight, so left is the true distance.
            // With stoppingDistance 0 a full path ends within 0.05; a partial one with radius 0.5
            // ends within 0.25.
            if (ag->ncorners == 1 && left <= std::max(a.stoppingDistance, close)) {
                rec.arrived = true;
                _crowd->resetMoveTarget(rec.idx);
            }
        }
        Transform& t = a.transform();
        if (a.updatePosition) t.SetPosition(FromDt(ag->npos) + Vector3(0, a.baseOffset, 0));
        if (a.updateRotation && dt > 0) {
            Vector3 v(ag->vel[0], 0, ag->vel[2]);
            // Below 0.1 units per second the direction is mostly noise, so the object keeps its
            // facing.
            if (v.sqrMagnitude() > 0.01f) {
                Quaternion want = Quaternion::LookRotation(v);
                t.SetRotation(Quaternion::RotateTowards(t.rotation(), want, a.angularSpeed * dt));
            }
        }
        // Taken after the writes above, so that next frame only a move made by other code counts
        // as moved.
        rec.version = t.version();
        rec.lastPosition = t.position();
    }
}

}  // namespace hf
