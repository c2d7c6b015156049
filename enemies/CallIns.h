#pragma once
// The support the player calls in from the HUD: an airstrike, an airdrop, a support helicopter
// and a squad of friendly infantry. Each controller is one object of the gameplay scene whose
// deploy operation creates its template there; what a call-in does on the battlefield is in
// that template, built from the pieces below (bomber and supply-plane runs on the kit's path
// mover, the supply crate that breaks open on the ground, the kill zone).
//
// Runs: every start (a deploy call, a "HitBox" trigger, a path event by name) begins a chain
// that drops one item, waits, counts it and carries on while the count is below the total;
// a chain started after the total was reached still drops its one item.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "mission/Seams.h"

namespace hf {

class Animator;
class Collider;
class Rigidbody;

class AirstrikeController : public Component, public IAirstrikeController {
public:
    static AirstrikeController* instance();
    Prefab AirstrikePrefab;
    void Awake() override;
    void OnDestroy() override;
    void DeployAirstrike() override;
};

class AirdropController : public Component, public IAirdropController {
public:
    static AirdropController* instance();
    Prefab AirdropPrefab;
    void Awake() override;
    void OnDestroy() override;
    void DeployAirdrop() override;
};

class HelicopterSupportController : public Component, public IHelicopterSupportController {
public:
    static HelicopterSupportController* instance();
    Prefab HelicopterPrefab;
    void Awake() override;
    void OnDestroy() override;
    void DeployHelicopter() override;
};

class InfantryController : public Component, public IInfantryController {
public:
    static InfantryController* instance();
    std::vector<Ref<GameObject>> Position;  // one soldier per spawn point, each call
    Prefab SoldierPrefab;
    std::vector<Ref<GameObject>> FriendlyList;
    void Awake() override;
    void OnDestroy() override;
    void DeploySoldier() override;
};

// A run of one kind of drop: the supply plane's crates and the bomber's bombs share it.
class DropRun : public Component {
public:
    bool removeOnPathEnd = true;  // the carrier goes away when its path mover finishes
    void Start() override;
    void OnTriggerEnter(Collider& other) override;

protected:
    virtual GameObject* Hatch() const = 0;
    virtual const Prefab& Item() const = 0;
    virtual float Interval() const = 0;
    virtual int& Index() = 0;
    virtual int Total() const = 0;
    void StartRun();

private:
    Routine Pass();
    Connection _finished;
};

class AirdropPlaneController : public DropRun {
public:
    Ref<GameObject> Position;  // the drop hatch
    Prefab Airdrop;            // the crate
    int AirdropIndex = 0;
    int TotalAirdropIndex = 3;
    void DeployAirdrop() { StartRun(); }

protected:
    GameObject* Hatch() const override { return Position.get(); }
    const Prefab& Item() const override { return Airdrop; }
    float Interval() const override { return 1.0f; }
    int& Index() override { return AirdropIndex; }
    int Total() const override { return TotalAirdropIndex; }
};

class BomberController : public DropRun {
public:
    Ref<GameObject> Position;  // the bomb bay
    Prefab Bomb;
    int EnemyIndex = 0;
    int TotalEnemyIndex = 6;
    void DeployEnemies() { StartRun(); }

protected:
    GameObject* Hatch() const override { return Position.get(); }
    const Prefab& Item() const override { return Bomb; }
    float Interval() const override { return 0.5f; }
    int& Index() override { return EnemyIndex; }
    int Total() const override { return TotalEnemyIndex; }
};

// A bomb: its explosive object detonates at the first contact.
class ImpactFuse : public Component {
public:
    void OnCollisionEnter(const Collision& collision) override;
};

// The supply crate: falls, and on ground tagged "Dirt" breaks into its loose parts, puts one
// pick-up 2 units above itself and is removed 3 s later.
class AirDropBox : public Component {
public:
    std::string Tag;
    Ref<Animator> animator;
    std::vector<Prefab> Pickups;
    Ref<Rigidbody> rigidbody;
    std::vector<Ref<Rigidbody>> rigidbodies;
    std::vector<Ref<Collider>> meshColliders;  // the loose parts' colliders, off while it falls

    void Awake() override;
    void OnCollisionEnter(const Collision& collision) override;
    bool opened() const { return _opened; }

private:
    Routine Open();
    bool _opened = false;
};

// A kill zone: whatever enters its trigger dies (explosives, soldiers) or is removed.
class Destructor : public Component {
public:
    bool ElseDestructor = false;  // leave objects that cannot be killed in place
    void OnTriggerEnter(Collider& other) override;
};

void RegisterCallInComponents();

}  // namespace hf
