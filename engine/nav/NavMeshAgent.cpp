/*
 * Forwards an agent component's calls to the nav world that holds its crowd agent. Enabling asks
 * the current world to add the agent, and _record is the link used from then on. While it is null,
 * commands do nothing or return false, and queries fall back to neutral values such as zero
 * velocity or the object's own position.
 */
#include "engine/nav/NavMeshAgent.h"

#include "engine/nav/detail/NavWorld.h"

namespace hf {

using namespace detail;

void NavMeshAgent::OnEnable() {
    if (NavWorld* w = NavWorld::Current()) w->AddAgent(this);
}

void NavMeshAgent::OnDisable() {
    // Goes through the record's own world, not the current one, so the agent leaves the world that
    // holds it.
    if (_record) _record->world->RemoveAgent(this);
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!_record) return false;
    return _record->world->SetDestination(*_record, target);
}

Vector3 NavMeshAgent::destination() const {
    if (_record && _record->hasDestination) return _record->destination;
    return transform().position();
}

void NavMeshAgent::ResetPath() {
    if (_record) _record->world->ResetPath(*_record);
}

float NavMeshAgent::remainingDistance() const { return _record ? _record->world->RemainingDistance(*_record) : 0.0f; }

bool NavMeshAgent::hasPath() const { return _record && _record->world->HasPath(*_record); }

bool NavMeshAgent::pathPending() const { return _record && _record->world->PathPending(*_record); }

bool NavMeshAgent::isOnNavMesh() const { return _record && _record->idx >= 0; }

bool NavMeshAgent::Warp(const Vector3& position) { return _record && _record->world->Warp(*_record, position); }

Vector3 NavMeshAgent::velocity() const {
    const dtCrowdAgent* ag = _record ? _record->world->CrowdAgent(*_record) : nullptr;
    return ag ? FromDt(ag->vel) : Vector3::zero();
}

Vector3 NavMeshAgent::desiredVelocity() const {
    const dtCrowdAgent* ag = _record ? _record->world->CrowdAgent(*_record) : nullptr;
    return ag ? FromDt(ag->dvel) : Vector3::zero();
}

Vector3 NavMeshAgent::steeringTarget() const {
    const dtCrowdAgent* ag = _record ? _record->world->CrowdAgent(*_record) : nullptr;
    // Without corners there is nothing to steer along, so the destination stands in, or the
    // object's own position when none is set.
    if (!ag || ag->ncorners == 0) return destination();
    return FromDt(ag->cornerVerts);
}

Vector3 NavMeshAgent::nextPosition() const {
    const dtCrowdAgent* ag = _record ? _record->world->CrowdAgent(*_record) : nullptr;
    return ag ? FromDt(ag->npos) : transform().position();
}

}  // namespace hf
