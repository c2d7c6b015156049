#pragma once
// The vehicles that bring a wave's soldiers: each creates its riders when it is created and
// unloads them when it comes within range of the player (trucks, quad bikes), when an event of
// its path or animation calls DeployEnemies() (boats, helicopters, ships, planes), or when it
// flies through a trigger zone (planes). Driving is the car controller's job; paths and
// animations move the rest.
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Registry.h"

namespace hf {

class Animator;
class CarAIDriver;
class CarController;
class CarNavigator;
class ExplosiveObject;
class Rigidbody;
class SplinePathMover;
class WaypointGroup;

// The rider template that matches the selected mode's scenery: beach for the campaign, forest
// for sniper, snow for the rest.
const Prefab& RiderForScenery(const Prefab& beach, const Prefab& forest, const Prefab& snow);

class BoatController : public Component {
public:
    std::vector<Ref<GameObject>> Positions;  // seats
    Prefab Enemy;
    std::vector<Ref<GameObject>> EnemyList;
    std::vector<Ref<WaypointGroup>> Waypoints;

    void Start() override;
    void DeployEnemies();
};

class HelicopterController : public Component {
public:
    Prefab EnemyBeach, EnemySnow, EnemyForest;
    Prefab Enemy;
    Ref<GameObject> Position;  // rope anchor
    Ref<Animator> Railing;     // the rope rail
    int EnemyIndex = 0;
    int TotalEnemyIndex = 3;
    std::vector<Ref<GameObject>> EnemyList;
    std::vector<Ref<WaypointGroup>> Waypoints;
    Ref<SplinePathMover> pathMover;

    void Start() override;
    void DeployEnemies();
    Routine InstantiateEnemy();
};

class ShipController : public Component {
public:
    Ref<GameObject> Position;  // deck anchor
    Prefab CarriedEnemy;
    Ref<Animator> _Animator;
    std::vector<Ref<GameObject>> EnemyList;

    void Start() override;
    void DeployEnemies();
};

// On a vehicle a ship carries: drives off the ship when the gates open.
class OnShipController : public Component {
public:
    Ref<CarController> _MovementController;
    Ref<CarAIDriver> _AIController;

    void Awake() override;
    void DeployingVehicle();
    Routine DeployVehicle();
};

class PlaneController : public Component {
public:
    Prefab EnemyBeach, EnemySnow, EnemyForest;
    Ref<GameObject> Position;  // jump door
    Ref<ExplosiveObject> explosive;
    Prefab Enemy;
    int EnemyIndex = 0;
    int TotalEnemyIndex = 3;
    std::vector<Ref<GameObject>> EnemyList;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void DeployEnemies();
    Routine InstantiateEnemy();
};

class QuadBikeController : public Component {
public:
    std::vector<Ref<GameObject>> Positions;
    std::vector<Ref<WaypointGroup>> Waypoints;
    Prefab Enemy;
    float Range = 50;
    float dist = 0;
    Ref<GameObject> target;
    Ref<CarController> _tankController;
    Ref<CarAIDriver> _tankAIController;
    Ref<Rigidbody> tankRigid;
    bool Deploy = false;
    std::vector<Ref<GameObject>> EnemyList;

    void Start() override;
    void Update() override;
    void DeployEnemies();
};

class TruckController : public Component {
public:
    Prefab EnemyBeach, EnemySnow, EnemyForest;
    Prefab Enemy;
    Ref<GameObject> Position;  // tailgate
    float Range = 50;
    float dist = 0;
    Ref<GameObject> target;
    Ref<CarController> _tankController;
    Ref<CarAIDriver> _tankAIController;
    Ref<Rigidbody> tankRigid;
    bool Deploy = false;
    int EnemyIndex = 0;
    int TotalEnemyIndex = 4;
    std::vector<Ref<WaypointGroup>> Waypoints;
    std::vector<Ref<GameObject>> EnemyList;

    void Start() override;
    void Update() override;
    void DeployEnemies();
    Routine InstantiateEnemy();
};

// Turns the lighthouse's lamp.
class Lighthouse : public Component {
public:
    Ref<GameObject> tr;
    void LateUpdate() override;
};

void RegisterVehicleComponents();

}  // namespace hf
