/*
 * Holds a soldier passive while it is carried, then detaches it, plays the getting-off pose and
 * hands control back to its brain, gun and navigation. Start switches the brain off at once, and
 * the Dress coroutine adds the body model and seats it. Later a DeployingSolider call, or for a
 * parachutist the ground ray in FixedUpdate, leads to ComeAlive. A rider can be shot at many
 * points on the way, so killed() is asked again after the waits, before a pose or component is
 * changed. The parachute rig is steered separately, by easing it toward a randomly picked landing
 * zone.
 */
#include "enemies/Riders.h"

#include <algorithm>

#include "enemies/CharacterDamage.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "mission/InGameController.h"

namespace hf {

// ---- shared dressing ----------------------------------------------------------------------

void RiderBase::Start() {
    // A rider is passive until it gets off: the brain, gun and navigation wait for that.
    if (!AIComponent) AIComponent = Ref<NpcAI>(GetComponent<NpcAI>());
    // Done here and not in Dress's later steps, so the brain is already off while the model is
    // being created.
    if (NpcAI* ai = AIComponent.get()) ai->SetEnabled(false);
    StartCoroutine(Dress());
}

// Runs in two halves around a short wait: first the model is created and the gun and navigation
// are switched off, then the animator is looked up and posed. An empty EnemyPrefab list skips the
// model, and the soldier keeps whatever body it has.
Routine RiderBase::Dress() {
    if (!EnemyPrefab.empty()) {
        const Prefab& body = EnemyPrefab[static_cast<size_t>(Random::Range(0, static_cast<int>(EnemyPrefab.size())))];
        if (GameObject* model = Instantiate(body, &transform())) {
            // The model is a child of the soldier, so a zero local position puts it exactly on the
            // soldier's root, whatever offset the prefab carries.
            model->transform().SetLocalPosition(Vector3::zero());
            Enemy = Ref<GameObject>(model);
            if (Animator* a = model->GetComponentInChildren<Animator>(true)) a->SetController(EnemyAnimator);
        }
    }
    NpcAI* ai = AIComponent.get();
    // The brain has to point at the new body, not at one set before the dressing.
    if (ai && Enemy) ai->objectWithAnims = Enemy;
    // A gun set in the data wins; otherwise the brain's own attack component is used. ComeAlive
    // later switches on this same reference.
    if (!NPCComponent && ai) NPCComponent = ai->NPCAttackComponent;
    if (!NavMeshAgentComponent) NavMeshAgentComponent = Ref<NavMeshAgent>(GetComponent<NavMeshAgent>());
    if (Component* gun = NPCComponent.get()) gun->SetEnabled(false);
    if (NavMeshAgent* agent = NavMeshAgentComponent.get()) agent->SetEnabled(false);
    co_await Wait(0.1);
    if (Animator* a = GetComponentInChildren<Animator>(true)) AnimatorComponent = Ref<Animator>(a);
    // Set even for a rider already dead, so dressed() says that the dressing has run, not that the
    // rider is alive.
    _dressed = true;
    if (killed()) co_return;  // shot before it was seated: the death pose stays
    SetAnimState(4);
    OnDressed();
}

// A soldier without a CharacterDamage counts as alive, so it can still be deployed.
bool RiderBase::killed() const {
    const CharacterDamage* cd = GetComponent<CharacterDamage>();
    return cd && cd->isDead();
}

// The check comes after the wait because the soldier may be shot during that second, and state 1
// would then replace its death pose.
Routine RiderBase::StandUp() {
    co_await Wait(1);
    if (!killed()) SetAnimState(1);
}

// Looks the animator up on demand, since a rider may be told to get off before Dress has reached
// its own lookup. Without an animator the call does nothing.
void RiderBase::SetAnimState(int value) {
    if (!AnimatorComponent)
        if (Animator* a = GetComponentInChildren<Animator>(true)) AnimatorComponent = Ref<Animator>(a);
    if (Animator* a = AnimatorComponent.get()) a->SetInteger("AnimState", value);
}

bool RiderBase::ComeAlive() {
    // A rider shot on its seat, rope, parachute or tailgate is a corpse: nothing switches on,
    // and its death pose stays.
    if (killed()) return false;
    // The route flag is set before the brain is enabled, so it is in place when the brain starts
    // to run.
    if (NpcAI* ai = AIComponent.get()) {
        // Landed troops that run out of route, or had none, come on toward the player.
        ai->advanceOnPlayer = true;
        ai->SetEnabled(true);
    }
    if (Component* gun = NPCComponent.get()) gun->SetEnabled(true);
    if (NavMeshAgent* agent = NavMeshAgentComponent.get()) agent->SetEnabled(true);
    // True means the rider was alive, even if some of the three components were absent. The
    // parachute landing uses this to decide whether a walking pose should follow.
    return true;
}

// ---- boat and quad-bike seats -------------------------------------------------------------

void OnBoatController::DeployingSolider(int i) {
    // Odd seats up to 5 face the other way from the rest.
    bool rot = !(i == 1 || i == 3 || i == 5);
    // Seat 3 gives false and a yaw of 0 degrees; seat 2 gives true and 180 degrees.
    StartCoroutine(DeploySolider(rot));
}

// Turning and detaching come before the first killed() check, so a dead rider also leaves the
// vehicle and is not carried along. The second check covers a death during the one-second jump.
Routine OnBoatController::DeploySolider(bool Rot) {
    transform().SetEulerAngles(Vector3(0, Rot ? 180.0f : 0.0f, 0));
    transform().SetParent(nullptr, true);
    if (killed()) co_return;
    SetAnimState(5);
    co_await Wait(1);
    if (killed()) co_return;
    SetAnimState(1);
    ComeAlive();
}

// ---- helicopter rope ----------------------------------------------------------------------

void OnHelicopterController::DeployingSolider() {
    // Unlike a boat rider, a dead one is left where it is: no root motion, no pose and no
    // coroutine.
    if (killed()) return;
    if (Animator* a = AnimatorComponent.get()) a->applyRootMotion = true;
    SetAnimState(5);
    StartCoroutine(DeploySolider());
}

Routine OnHelicopterController::DeploySolider() {
    co_await Wait(1);
    // Root motion moves the soldier for the second of the slide. It is turned off before the
    // killed() check, so a rider shot on the rope does not keep it.
    if (Animator* a = AnimatorComponent.get()) a->applyRootMotion = false;
    if (killed()) co_return;
    SetAnimState(1);
    ComeAlive();
}

// ---- parachute ----------------------------------------------------------------------------

void OnParachuteController::OnDressed() {
    // Dress calls this only for a rider still alive after the wait. Without an in-level controller
    // the soldier is neither marked countable nor flagged as a paratrooper.
    if (InGameController* hud = InGameController::instance()) _inGameController = Ref<InGameController>(hud);
    if (_inGameController) {
        if (CharacterDamage* cd = GetComponent<CharacterDamage>()) cd->CountableEnemy = true;
        if (NpcAI* ai = AIComponent.get()) ai->Paratroopers = true;
    }
}

// Looks along the soldier's own down axis at each physics step until it has landed. With Height 7,
// the landing starts once "Dirt" is within 7 m.
void OnParachuteController::FixedUpdate() {
    if (onground) return;
    Transform& self = transform();
    Vector3 down = -self.up();
    // The soldier's own hit zones are not ground: the first collider of anything else decides.
    for (const RaycastHit& hit : Physics::RaycastAll(self.position(), down, static_cast<float>(Height))) {
        Collider* c = hit.collider.get();
        if (!c || c->transform().IsChildOf(self)) continue;
        if (c->CompareTag("Dirt")) {
            // Lands on the ground it found rather than stepping off in mid-air.
            transform().SetPosition(hit.point);
            DeployingSolider();
            onground = true;
        }
        // Something other than "Dirt" in the way ends this step's search without a landing; the
        // next step tries again.
        break;
    }
}

// The rig is two levels up, so it must be found before the soldier is detached. Detaching must in
// turn come before the rig is deactivated, or the soldier would be switched off with it. A dead
// parachutist goes through these steps too and then stops.
void OnParachuteController::DeployingSolider() {
    Transform* parent = transform().parent();
    Transform* rig = parent ? parent->parent() : nullptr;
    if (rig) Parachute = Ref<GameObject>(&rig->gameObject());
    transform().SetParent(nullptr, true);
    if (GameObject* p = Parachute.get()) p->SetActive(false);
    if (killed()) return;
    SetAnimState(5);
    // Once on foot the landing pose gives way to the walking one.
    if (ComeAlive()) StartCoroutine(StandUp());
}

// ---- parachute rig ------------------------------------------------------------------------

void ParaTrooper::Awake() {
    // Picks one landing zone at random and keeps it for the whole descent. With no zone in the
    // scene a target set in the data stays, and without one Update does nothing.
    if (!_rigidbody) _rigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
    Waypoints.clear();
    for (WaypointGroup* g : WaypointGroup::FindByType(WaypointType::Plane)) Waypoints.emplace_back(g);
    if (Waypoints.empty()) {
        Log::Warning("ParaTrooper '" + gameObject().name() + "': no landing zone (waypoint group of type Plane) in the scene");
        return;
    }
    WaypointGroup* zone = Waypoints[static_cast<size_t>(Random::Range(0, static_cast<int>(Waypoints.size())))].get();
    if (zone) target = Ref<GameObject>(&zone->gameObject());
}

void ParaTrooper::Update() {
    GameObject* goal = target.get();
    if (!goal) return;
    if (Rigidbody* rb = _rigidbody.get()) {
        // From here on the rig is steered, not simulated.
        rb->isKinematic = false;
        Destroy(rb);
        _rigidbody.Reset();
    }
    // `speed` is a divisor, so a larger value means a slower descent. With speed 2 and a frame of
    // 0.02 s, t is 0.01: the rig covers 1% of the distance left, and so slows down as it gets
    // near. The clamp stops a long frame from overshooting the goal.
    float t = std::clamp(Time::deltaTime() / speed, 0.0f, 1.0f);
    Vector3 from = transform().position();
    transform().SetPosition(from + (goal->transform().position() - from) * t);
}

// ---- registration -------------------------------------------------------------------------

void RegisterRiderComponents() {
    using R = RiderBase;
    Registry::Register<R>("RiderBase")
        .Field("AnimatorComponent", &R::AnimatorComponent)
        .Field("AIComponent", &R::AIComponent)
        .Field("NPCComponent", &R::NPCComponent)
        .Field("NavMeshAgentComponent", &R::NavMeshAgentComponent)
        .Field("EnemyAnimator", &R::EnemyAnimator)
        .Field("EnemyPrefab", &R::EnemyPrefab)
        .Field("Enemy", &R::Enemy);
    // These three add no fields of their own; naming the base gives them the shared ones
    // registered above.
    Registry::Register<OnBoatController>("OnBoatController").Base<R>();
    Registry::Register<OnHelicopterController>("OnHelicopterController").Base<R>();
    Registry::Register<OnTruckController>("OnTruckController").Base<R>();
    using P = OnParachuteController;
    // `Height` and `onground` can be set from data; a rider that starts with `onground` true skips
    // the landing search.
    Registry::Register<P>("OnParachuteController")
        .Base<R>()
        .Field("Parachute", &P::Parachute)
        .Field("Height", &P::Height)
        .Field("onground", &P::onground);
    Registry::Register<ParaTrooper>("ParaTrooper")
        .Field("target", &ParaTrooper::target)
        .Field("_rigidbody", &ParaTrooper::_rigidbody)
        .Field("speed", &ParaTrooper::speed);
}

}  // namespace hf
