#pragma once
// Private to engine/nav: the current world's Detour nav mesh, its query object and the
// DetourCrowd that moves the agents.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"

namespace hf {

namespace detail {

struct MeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

struct AgentRecord {
    NavWorld* world = nullptr;
    NavMeshAgent* agent = nullptr;
    Ref<NavMeshAgent> ref;
    int idx = -1;  // crowd slot, -1 while off the mesh
    bool warnedOffMesh = false;
    bool warnedNoDestination = false;

    bool hasDestination = false;
    Vector3 destination;      // on the mesh
    dtPolyRef targetRef = 0;
    bool arrived = false;
    bool stopped = false;     // isStopped as applied to the crowd

    // Fields as applied, to notice changes.
    float speed = 0, acceleration = 0, radius = 0, height = 0;
    int avoidance = -1;
    float maxSpeed = -1;      // speed handed to the crowd (lower while braking)
    uint64_t version = 0;     // transform version after the agent last wrote it
    Vector3 lastPosition;     // where the agent last put its object

    mutable int cacheFrame = -1;
    mutable float cacheRemaining = 0;
};

// Detour wants plain float triples.
inline void ToDt(const Vector3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline Vector3 FromDt(const float* v) { return Vector3(v[0], v[1], v[2]); }

}  // namespace detail

class NavWorld {
public:
    NavWorld();
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    static NavWorld* Current();
    static NavWorld* Existing();

    // Builds a tiled mesh from world-space triangles; replaces the current one on success.
    bool Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices, const NavMeshBuildSettings& s);
    void Clear();
    bool built() const { return static_cast<bool>(_mesh); }

    dtNavMesh* mesh() const { return _mesh.get(); }
    const dtNavMeshQuery* query() const { return _query.get(); }
    dtCrowd* crowd() const { return _crowd.get(); }
    const dtQueryFilter& FilterFor(int areaMask);
    // Nearest polygon within the half extents; false when there is none.
    bool Nearest(const Vector3& p, const Vector3& halfExtents, const dtQueryFilter& filter, dtPolyRef& ref,
                 Vector3& nearest) const;

    // Agents.
    void AddAgent(NavMeshAgent* a);
    void RemoveAgent(NavMeshAgent* a);
    bool SetDestination(detail::AgentRecord& rec, const Vector3& target);
    void ResetPath(detail::AgentRecord& rec);
    bool Warp(detail::AgentRecord& rec, const Vector3& position);
    float RemainingDistance(const detail::AgentRecord& rec) const;
    bool PathPending(const detail::AgentRecord& rec) const;
    bool HasPath(const detail::AgentRecord& rec) const;
    const dtCrowdAgent* CrowdAgent(const detail::AgentRecord& rec) const;

    // One frame of agent motion (the FrameStart system).
    void Tick(float dt);
    size_t agentCount() const { return _agents.size(); }

private:
    void Attach(World& world);
    void RebuildCrowd();
    bool Place(detail::AgentRecord& rec, const Vector3& position);
    void Unplace(detail::AgentRecord& rec);
    void RequestTarget(detail::AgentRecord& rec);
    void ApplyParams(detail::AgentRecord& rec, bool force);
    void Brake(detail::AgentRecord& rec);
    dtCrowdAgentParams ParamsFor(const detail::AgentRecord& rec) const;
    Vector3 PlacementExtents(const NavMeshAgent& a) const;
    Vector3 SearchExtents(const NavMeshAgent& a) const;

    World* _owner = nullptr;
    int _systemId = 0;
    std::unique_ptr<dtNavMesh, detail::MeshDeleter> _mesh;
    std::unique_ptr<dtNavMeshQuery, detail::QueryDeleter> _query;
    std::unique_ptr<dtCrowd, detail::CrowdDeleter> _crowd;
    int _crowdCapacity = 0;
    float _crowdRadius = 0;
    bool _crowdDirty = false;
    std::vector<std::unique_ptr<detail::AgentRecord>> _agents;
    dtQueryFilter _filter;
    int _filterMask = -1;
};

}  // namespace hf
