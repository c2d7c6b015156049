/*
 * Brings enemy riders and carried vehicles into the level and sets them going. Boats and quad
 * bikes seat their riders in Start and have them jump off on arrival; helicopters, planes and
 * trucks make theirs one at a time in a routine that runs after arrival; a ship releases the
 * vehicle it made in Start. Start also collects routes and picks rider templates, so it has to run
 * before deployment. Trucks and quad bikes start their own deployment through ParksInRange, while
 * DeployEnemies is registered by name on the carriers for calls from elsewhere.
 */
#include "enemies/Vehicles.h"

#include "mission/PlayJournal.h"

#include "enemies/Riders.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/kit/CarController.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tween.h"
#include "mission/DataController.h"

namespace hf {

namespace {

// Keeps the order of the found groups, because callers pick a route by its place in the list.
std::vector<Ref<WaypointGroup>> Groups(std::vector<WaypointGroup*> found) {
    std::vector<Ref<WaypointGroup>> out;
    out.reserve(found.size());
    for (WaypointGroup* g : found) out.emplace_back(g);
    return out;
}

// A rider made at an anchor: a child of it, placed on it.
GameObject* MakeRider(const Prefab& rider, Transform& anchor) {
    // Null comes back both for an unset template and for one that fails to build, so callers test
    // the result once.
    if (!rider) return nullptr;
    GameObject* made = Instantiate(rider, anchor.position(), anchor.rotation(), &anchor);
    if (!made) return nullptr;
    // A seated rider's limbs sit inside the vehicle's hull; as kinematic bodies they would shove
    // it with unlimited force (a quad bike was driven through the ground).
    std::vector<Collider*> hull = anchor.root()->gameObject().GetComponentsInChildren<Collider>(true);
    // The hull list is gathered from the vehicle's root after the rider was attached, so it holds
    // the rider's own colliders too. The IsChildOf test skips those and leaves collisions among
    // the rider's own limbs as they were. Riders seated earlier are under the same root, so the
    // new one ignores them as well as the hull.
    for (Collider* mine : made->GetComponentsInChildren<Collider>(true))
        for (Collider* other : hull)
            if (!other->transform().IsChildOf(made->transform())) Physics::IgnoreCollision(*mine, *other);
    return made;
}

// An index past the end changes nothing, so the rider keeps whatever route its template had. With
// four seats and two groups, seats 0 and 1 get routes and seats 2 and 3 do not. Callers that want
// routes shared out wrap the index themselves.
void GiveRoute(GameObject* rider, const std::vector<Ref<WaypointGroup>>& groups, size_t index) {
    if (!rider || index >= groups.size()) return;
    if (NpcAI* ai = rider->GetComponent<NpcAI>()) ai->waypointGroup = groups[index];
}

GameObject* FindPlayer() { return GameObject::FindWithTag("Player"); }

// Brakes a ground vehicle to a standstill where it is: the drive lets go, the drag climbs to
// 150 over two seconds and the body stops being simulated.
void Park(CarController* controller, CarAIDriver* driver, Rigidbody* body) {
    if (controller) {
        controller->SetEnabled(false);
        if (driver) {
            driver->SetEnabled(false);
            // The navigator is a component of its own and is switched off separately from the
            // driver. The driver's link is tried first, then a CarNavigator on the driver's
            // object.
            if (CarNavigator* nav = driver->navigator.get()) nav->SetEnabled(false);
            else if (auto* n = driver->gameObject().GetComponent<CarNavigator>()) n->SetEnabled(false);
        }
    }
    if (body) {
        // The tween is only started here and runs on over the next two seconds; the body turns
        // kinematic in this same call, without waiting for it.
        Tweens::To(body, &Rigidbody::drag, 150.0f, 2.0f);
        body->isKinematic = true;
    }
}

// A ground vehicle's approach: dist follows the player each frame; the first frame within
// range parks the vehicle and says so (true once), as deploy then records.
bool ParksInRange(const Transform& self, Ref<GameObject>& target, float range, float& dist, bool& deploy,
                  CarController* controller, CarAIDriver* driver, Rigidbody* body) {
    // Looked up again on each call while the target is missing, so a player that appears after the
    // vehicle is still found. Until then nothing parks and dist keeps its old value.
    if (!target) target = Ref<GameObject>(FindPlayer());
    GameObject* player = target.get();
    if (!player) return false;
    dist = Vector3::Distance(self.position(), player->transform().position());
    // The distance is refreshed before this test, so dist stays current after parking too. The
    // limit is inclusive: with a range of 60, a distance of 60 parks and 60.5 does not. A deploy
    // flag already set blocks parking, which is what makes the true result come once.
    if (dist > range || deploy) return false;
    Park(controller, driver, body);
    deploy = true;
    return true;
}

// One rider a seat, each handed the route of its seat's index where there is one.
void SeatRiders(const Prefab& rider, const std::vector<Ref<GameObject>>& seats,
                const std::vector<Ref<WaypointGroup>>& routes, std::vector<Ref<GameObject>>& riders) {
    // Routes go by seat number, not by how many riders were made: if seat 1 is empty, the rider on
    // seat 2 still gets route 2.
    for (size_t i = 0; i < seats.size(); ++i) {
        GameObject* seat = seats[i].get();
        if (!seat) continue;
        GameObject* made = MakeRider(rider, seat->transform());
        if (!made) continue;
        GiveRoute(made, routes, i);
        riders.emplace_back(made);
    }
}

// Boat and quad-bike riders jump off, each told its seat's index.
void JumpOffSeats(const std::vector<Ref<GameObject>>& riders) {
    // The number passed on is the rider's place in the list, so it equals the seat's index as long
    // as each seat before it got a rider. Riders that are gone by now are passed over without
    // shifting the others' numbers.
    for (size_t i = 0; i < riders.size(); ++i)
        if (GameObject* rider = riders[i].get())
            if (auto* seat = rider->GetComponent<OnBoatController>()) seat->DeployingSolider(static_cast<int>(i));
}

}  // namespace

// Any mode other than 0 and 1 gives the snow rider. The order is beach, forest, snow, and all
// three share one type, so swapped arguments would still compile. The carriers call this in Start,
// so a later change of mode does not alter their riders.
const Prefab& RiderForScenery(const Prefab& beach, const Prefab& forest, const Prefab& snow) {
    switch (DataController::lastSelectedGameMode()) {
        case 0: return beach;
        case 1: return forest;
        default: return snow;
    }
}

// ---- boat ---------------------------------------------------------------------------------

void BoatController::Start() {
    // Only boat groups are taken, and seat i gets group i; seats beyond the last group go without.
    Waypoints = Groups(WaypointGroup::FindByType(WaypointType::Boat));
    SeatRiders(Enemy, Positions, Waypoints, EnemyList);
}

void BoatController::DeployEnemies() {
    PlayJournal::Count("vehicle_arrived:boat");
    JumpOffSeats(EnemyList);
}

// ---- helicopter ---------------------------------------------------------------------------

void HelicopterController::Start() {
    // The helicopter shares the "Truck" groups with the trucks; its riders use them once they are
    // off the rope.
    Waypoints = Groups(WaypointGroup::FindByType(WaypointType::Truck));
    if (!pathMover) pathMover = Ref<SplinePathMover>(GetComponent<SplinePathMover>());
    Enemy = RiderForScenery(EnemyBeach, EnemyForest, EnemySnow);
}

void HelicopterController::DeployEnemies() {
    PlayJournal::Count("vehicle_arrived:helicopter");
    if (Animator* rail = Railing.get()) rail->Play("DropRope");
    StartCoroutine(InstantiateEnemy());
}

Routine HelicopterController::InstantiateEnemy() {
    for (;;) {
        GameObject* anchor = Position.get();
        // Tested on each pass, since the anchor can disappear during the waits.
        if (!anchor || !Enemy) {
            Log::Warning("HelicopterController '" + gameObject().name() + "': no rope anchor or rider template");
            co_return;
        }
        GameObject* rider = Instantiate(Enemy, &anchor->transform());
        if (!rider) {
            // The template failed to build (the reason is logged); a rider that is not there
            // cannot slide down, and every later one would fail the same way.
            Log::Warning("HelicopterController '" + gameObject().name() + "': rider " + std::to_string(EnemyIndex) +
                         " could not be made; no more riders are dropped");
            co_return;
        }
        // The rider may be destroyed during any wait below, so after each one it is fetched again
        // through this reference instead of the raw pointer.
        Ref<GameObject> riderRef(rider);
        // The pose is relative to the rope anchor, and as its child the rider moves with the
        // helicopter until it is detached.
        rider->transform().SetLocalPosition(Vector3::zero());
        rider->transform().SetLocalEulerAngles(Vector3(90, 0, 0));
        EnemyList.push_back(riderRef);
        // Hidden while the rope animation gets under way, then shown half a second later.
        rider->SetActive(false);
        if (Animator* rail = Railing.get()) rail->SetTrigger("RopeSlide");
        co_await Wait(0.5);
        if (GameObject* r = riderRef.get()) r->SetActive(true);
        co_await Wait(1.5);
        if (GameObject* r = riderRef.get())
            if (auto* rope = r->GetComponent<OnHelicopterController>()) rope->DeployingSolider();
        co_await Wait(0.7);
        // Without "Truck" groups the riders go without a route, but they still leave the rope and
        // count, or the helicopter would drop soldiers for ever.
        if (GameObject* r = riderRef.get()) {
            // Wraps round so that more riders than groups still get routes: with three groups,
            // rider 4 takes group 4 % 3 = 1. The empty test also keeps the remainder from dividing
            // by zero.
            if (!Waypoints.empty()) GiveRoute(r, Waypoints, static_cast<size_t>(EnemyIndex) % Waypoints.size());
            r->transform().SetParent(nullptr, true);
            // Set after detaching: with no parent, the local scale is the rider's size in the
            // world, whatever the helicopter's own scale.
            r->transform().SetLocalScale(Vector3(1.15f, 1.15f, 1.15f));
        }
        // Counts even when the rider was destroyed on the rope, so the total limits how many are
        // made, not how many land.
        ++EnemyIndex;
        if (EnemyIndex >= TotalEnemyIndex) co_return;
        co_await Wait(0.5);
        // Reached only when another rider follows; clears the trigger before the next pass sets it
        // again.
        if (Animator* rail = Railing.get()) rail->ResetTrigger("RopeSlide");
    }
}

// ---- ship and the vehicles it carries -----------------------------------------------------

void ShipController::Start() {
    GameObject* deck = Position.get();
    // Without a deck or a carried template the ship sails empty, and DeployEnemies then only
    // counts the arrival and plays the gate animation.
    if (!deck || !CarriedEnemy) return;
    if (GameObject* carried = Instantiate(CarriedEnemy, deck->transform().position(), deck->transform().rotation(),
                                          &deck->transform()))
        EnemyList.emplace_back(carried);
    else
        Log::Warning("ShipController '" + gameObject().name() + "': the carried vehicle could not be made");
}

// The gate animation is started and the vehicles are released in the same call; nothing here waits
// for the gates to finish opening.
void ShipController::DeployEnemies() {
    PlayJournal::Count("vehicle_arrived:ship");
    if (Animator* a = _Animator.get()) a->Play("ThuyenOpenGates");
    for (auto& v : EnemyList)
        if (GameObject* carried = v.get())
            if (auto* onShip = carried->GetComponent<OnShipController>()) onShip->DeployingVehicle();
}

void OnShipController::Awake() {
    // Links set in the data win; only missing ones are looked up on this object.
    if (!_MovementController) _MovementController = Ref<CarController>(GetComponent<CarController>());
    if (!_AIController) _AIController = Ref<CarAIDriver>(GetComponent<CarAIDriver>());
}

void OnShipController::DeployingVehicle() { StartCoroutine(DeployVehicle()); }

// Has no waits, so it runs through in one go. The vehicle leaves the ship first, so that it no
// longer moves with the deck once it drives.
Routine OnShipController::DeployVehicle() {
    transform().SetParent(nullptr, true);
    if (CarController* car = _MovementController.get()) {
        // Fuel and engine are set before the controller is enabled, so its first update finds the
        // engine running; the AI driver comes last and takes over a working car.
        car->fuelInput = 1;
        car->engineRunning = true;
        car->SetEnabled(true);
    }
    if (CarAIDriver* ai = _AIController.get()) ai->SetEnabled(true);
    co_return;
}

// ---- plane --------------------------------------------------------------------------------

void PlaneController::Start() {
    Enemy = RiderForScenery(EnemyBeach, EnemyForest, EnemySnow);
    if (!explosive) explosive = Ref<ExplosiveObject>(GetComponent<ExplosiveObject>());
}

void PlaneController::OnTriggerEnter(Collider& other) {
    // A "HitBox" trigger starts the jump without counting an arrival in the journal, unlike
    // DeployEnemies. A "Finish" trigger deals 1000 damage to the plane's own explosive.
    if (other.CompareTag("HitBox")) StartCoroutine(InstantiateEnemy());
    else if (other.CompareTag("Finish"))
        if (ExplosiveObject* e = explosive.get()) e->ApplyDamage(1000, 0);
}

void PlaneController::DeployEnemies() {
    PlayJournal::Count("vehicle_arrived:plane");
    StartCoroutine(InstantiateEnemy());
}

// Riders leave one second apart: with a total of 5 counted from 0, they jump at 0, 1, 2, 3 and 4
// s. As in the helicopter, the total is tested after the rider is made. No route is handed out
// here.
Routine PlaneController::InstantiateEnemy() {
    for (;;) {
        GameObject* door = Position.get();
        if (!door || !Enemy) {
            Log::Warning("PlaneController '" + gameObject().name() + "': no jump door or rider template");
            co_return;
        }
        GameObject* rider = Instantiate(Enemy, door->transform().position(), door->transform().rotation(), &door->transform());
        if (!rider) {
            Log::Warning("PlaneController '" + gameObject().name() + "': rider " + std::to_string(EnemyIndex) +
                         " could not be made; no more riders jump");
            co_return;
        }
        EnemyList.emplace_back(rider);
        // The door only supplies the starting pose; the rider is detached at once so the plane
        // does not carry it along. The raw pointer is not used after the wait, so no reference is
        // needed to guard it.
        rider->transform().SetParent(nullptr, true);
        co_await Wait(1);
        ++EnemyIndex;
        if (EnemyIndex >= TotalEnemyIndex) co_return;
    }
}

// ---- quad bike ----------------------------------------------------------------------------

void QuadBikeController::Start() {
    // Takes groups of all types, unlike the boat, so a seat's route depends on its place in the
    // whole list.
    Waypoints = Groups(WaypointGroup::FindAll());
    SeatRiders(Enemy, Positions, Waypoints, EnemyList);
    if (!target) target = Ref<GameObject>(FindPlayer());
    if (!_tankController) _tankController = Ref<CarController>(GetComponent<CarController>());
    if (!_tankAIController) _tankAIController = Ref<CarAIDriver>(GetComponent<CarAIDriver>());
    if (!tankRigid) tankRigid = Ref<Rigidbody>(GetComponent<Rigidbody>());
}

void QuadBikeController::Update() {
    // True on a single frame, the one that parks the bike, so the riders are told to jump once by
    // this path.
    if (ParksInRange(transform(), target, Range, dist, Deploy, _tankController.get(), _tankAIController.get(),
                     tankRigid.get()))
        DeployEnemies();
}

void QuadBikeController::DeployEnemies() {
    PlayJournal::Count("vehicle_arrived:quad");
    JumpOffSeats(EnemyList);
}

// ---- truck --------------------------------------------------------------------------------

void TruckController::Start() {
    Waypoints = Groups(WaypointGroup::FindByType(WaypointType::Truck));
    if (!target) target = Ref<GameObject>(FindPlayer());
    if (!_tankController) _tankController = Ref<CarController>(GetComponent<CarController>());
    if (!_tankAIController) _tankAIController = Ref<CarAIDriver>(GetComponent<CarAIDriver>());
    if (!tankRigid) tankRigid = Ref<Rigidbody>(GetComponent<Rigidbody>());
    // Settled once here; the routine stops with a warning if the chosen template is unset.
    Enemy = RiderForScenery(EnemyBeach, EnemyForest, EnemySnow);
}

void TruckController::Update() {
    if (ParksInRange(transform(), target, Range, dist, Deploy, _tankController.get(), _tankAIController.get(),
                     tankRigid.get()))
        StartCoroutine(InstantiateEnemy());
}

void TruckController::DeployEnemies() { StartCoroutine(InstantiateEnemy()); }

// Unloads one rider a second. Each rides on the tailgate as its child for that second, then is
// detached and switched on.
Routine TruckController::InstantiateEnemy() {
    // Counted here and not in DeployEnemies, because Update starts this routine directly and both
    // ways in should be recorded.
    PlayJournal::Count("vehicle_arrived:truck");
    for (;;) {
        GameObject* gate = Position.get();
        if (!gate || !Enemy) {
            Log::Warning("TruckController '" + gameObject().name() + "': no tailgate anchor or rider template");
            co_return;
        }
        GameObject* rider = Instantiate(Enemy, &gate->transform());
        if (!rider) {
            Log::Warning("TruckController '" + gameObject().name() + "': rider " + std::to_string(EnemyIndex) +
                         " could not be made; no more riders get off");
            co_return;
        }
        Ref<GameObject> riderRef(rider);
        EnemyList.push_back(riderRef);
        // Given before the wait, so the route is already in place when the rider's AI is switched
        // on. The index wraps as it does for the helicopter.
        if (!Waypoints.empty()) GiveRoute(rider, Waypoints, static_cast<size_t>(EnemyIndex) % Waypoints.size());
        rider->transform().SetLocalPosition(Vector3::zero());
        rider->transform().SetLocalEulerAngles(Vector3::zero());
        co_await Wait(1);
        if (GameObject* r = riderRef.get()) {
            r->transform().SetParent(nullptr, true);
            // Riders come in two kinds. One with a RiderBase wakes through ComeAlive and gets its
            // animation state only if that succeeds; otherwise a plain NpcAI has its parts
            // switched on one by one.
            if (auto* seat = r->GetComponent<RiderBase>()) {
                if (seat->ComeAlive()) seat->SetAnimState(1);  // off the tailgate, on foot
            } else if (NpcAI* ai = r->GetComponent<NpcAI>()) {
                // Set before the AI is enabled, so it already holds when the AI first runs.
                ai->advanceOnPlayer = true;
                ai->SetEnabled(true);
                if (Component* gun = ai->NPCAttackComponent.get()) gun->SetEnabled(true);
                if (NavMeshAgent* agent = r->GetComponent<NavMeshAgent>()) agent->SetEnabled(true);
            }
        }
        // Outside the test above, so a rider destroyed on the tailgate still counts and the
        // routine always comes to an end.
        ++EnemyIndex;
        if (EnemyIndex >= TotalEnemyIndex) co_return;
    }
}

// ---- lighthouse ---------------------------------------------------------------------------

void Lighthouse::LateUpdate() {
    // Turns tr when it is set, otherwise this object itself.
    Transform& t = tr ? tr->transform() : transform();
    // Scaled by frame time, so the speed does not depend on frame rate: 40 degrees a second is a
    // full turn in 9 s. The world's vertical axis keeps the sweep level even if the object is
    // tilted.
    t.Rotate(Vector3(0, 40.0f * Time::deltaTime(), 0), Space::World);
}

// ---- registration -------------------------------------------------------------------------

void RegisterVehicleComponents() {
    Registry::RegisterEnum<WaypointKind>("WaypointKind", {{"Boat", WaypointType::Boat},
                                                          {"Truck", WaypointType::Truck},
                                                          {"Plane", WaypointType::Plane}});
    Registry::Register<BoatController>("BoatController")
        .Field("Positions", &BoatController::Positions)
        .Field("Enemy", &BoatController::Enemy)
        .Method("DeployEnemies", &BoatController::DeployEnemies);
    using H = HelicopterController;
    // Enemy and Waypoints are left out because Start fills them; the three scenery templates are
    // what the data supplies.
    Registry::Register<H>("HelicopterController")
        .Field("EnemyBeach", &H::EnemyBeach)
        .Field("EnemySnow", &H::EnemySnow)
        .Field("EnemyForest", &H::EnemyForest)
        .Field("Position", &H::Position)
        .Field("Railing", &H::Railing)
        .Field("EnemyIndex", &H::EnemyIndex)
        .Field("TotalEnemyIndex", &H::TotalEnemyIndex)
        .Field("pathMover", &H::pathMover)
        .Method("DeployEnemies", &H::DeployEnemies);
    Registry::Register<ShipController>("ShipController")
        .Field("Position", &ShipController::Position)
        .Field("CarriedEnemy", &ShipController::CarriedEnemy)
        .Field("_Animator", &ShipController::_Animator)
        .Method("DeployEnemies", &ShipController::DeployEnemies);
    // No method is registered: ShipController finds this component on its cargo and calls
    // DeployingVehicle directly.
    Registry::Register<OnShipController>("OnShipController")
        .Field("_MovementController", &OnShipController::_MovementController)
        .Field("_AIController", &OnShipController::_AIController);
    using P = PlaneController;
    Registry::Register<P>("PlaneController")
        .Field("EnemyBeach", &P::EnemyBeach)
        .Field("EnemySnow", &P::EnemySnow)
        .Field("EnemyForest", &P::EnemyForest)
        .Field("Position", &P::Position)
        .Field("explosive", &P::explosive)
        .Field("EnemyIndex", &P::EnemyIndex)
        .Field("TotalEnemyIndex", &P::TotalEnemyIndex)
        .Method("DeployEnemies", &P::DeployEnemies);
    using Q = QuadBikeController;
    // Deploy and dist are running state kept by ParksInRange, so they are not offered as fields.
    Registry::Register<Q>("QuadBikeController")
        .Field("Positions", &Q::Positions)
        .Field("Enemy", &Q::Enemy)
        .Field("Range", &Q::Range)
        .Field("target", &Q::target)
        .Field("_tankController", &Q::_tankController)
        .Field("_tankAIController", &Q::_tankAIController)
        .Field("tankRigid", &Q::tankRigid)
        .Method("DeployEnemies", &Q::DeployEnemies);
    using T = TruckController;
    Registry::Register<T>("TruckController")
        .Field("EnemyBeach", &T::EnemyBeach)
        .Field("EnemySnow", &T::EnemySnow)
        .Field("EnemyForest", &T::EnemyForest)
        .Field("Position", &T::Position)
        .Field("Range", &T::Range)
        .Field("target", &T::target)
        .Field("_tankController", &T::_tankController)
        .Field("_tankAIController", &T::_tankAIController)
        .Field("tankRigid", &T::tankRigid)
        .Field("EnemyIndex", &T::EnemyIndex)
        .Field("TotalEnemyIndex", &T::TotalEnemyIndex)
        .Method("DeployEnemies", &T::DeployEnemies);
    Registry::Register<Lighthouse>("Lighthouse").Field("tr", &Lighthouse::tr);
}

}  // namespace hf
