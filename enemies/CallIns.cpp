/*
 * Brings the player's called-in support into the scene and carries out what it does there.
 * Controllers put themselves in a scene singleton in Awake and take themselves out in OnDestroy;
 * between the two, a deploy call instantiates their template beneath them. DropRun drops its items
 * in a coroutine that asks the derived carrier for hatch, item, delay and counter through virtual
 * accessors. The crate, the fuse and the kill zone have no caller here: they act from collision
 * and trigger callbacks.
 */
#include "enemies/CallIns.h"

#include "mission/PlayJournal.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "enemies/CharacterDamage.h"

namespace hf {

namespace {
// Creates a controller's template as its child, at its place.
GameObject* DeployHere(Component& owner, const Prefab& prefab, const char* what) {
    // A missing template is logged under the controller's name and ends in null. The deploy
    // methods ignore the result, so the call then simply does nothing.
    if (!prefab) {
        Log::Warning(std::string(what) + ": no template to deploy");
        return nullptr;
    }
    Transform& t = owner.transform();
    return Instantiate(prefab, t.position(), t.rotation(), &t);
}
// Must be at least the hit points of anything meant to die in one touch, because CharacterDamage
// subtracts it and only falls to zero when nothing is left over.
constexpr float kKillDamage = 5000000.0f;
}  // namespace

// ---- controllers --------------------------------------------------------------------------------------

AirstrikeController* AirstrikeController::instance() { return SceneSingleton<AirstrikeController>::Get(); }
void AirstrikeController::Awake() { SceneSingleton<AirstrikeController>::Register(this); }
void AirstrikeController::OnDestroy() { SceneSingleton<AirstrikeController>::Clear(this); }
// The created object is not kept, here or in the airdrop and helicopter calls, so nothing in these
// methods limits repeats: two calls give two strikes.
void AirstrikeController::DeployAirstrike() { DeployHere(*this, AirstrikePrefab, "AirstrikeController"); }

AirdropController* AirdropController::instance() { return SceneSingleton<AirdropController>::Get(); }
void AirdropController::Awake() { SceneSingleton<AirdropController>::Register(this); }
void AirdropController::OnDestroy() { SceneSingleton<AirdropController>::Clear(this); }
void AirdropController::DeployAirdrop() { DeployHere(*this, AirdropPrefab, "AirdropController"); }

HelicopterSupportController* HelicopterSupportController::instance() {
    return SceneSingleton<HelicopterSupportController>::Get();
}
void HelicopterSupportController::Awake() { SceneSingleton<HelicopterSupportController>::Register(this); }
void HelicopterSupportController::OnDestroy() { SceneSingleton<HelicopterSupportController>::Clear(this); }
void HelicopterSupportController::DeployHelicopter() {
    DeployHere(*this, HelicopterPrefab, "HelicopterSupportController");
}

InfantryController* InfantryController::instance() { return SceneSingleton<InfantryController>::Get(); }
void InfantryController::Awake() { SceneSingleton<InfantryController>::Register(this); }
void InfantryController::OnDestroy() { SceneSingleton<InfantryController>::Clear(this); }

void InfantryController::DeploySoldier() {
    if (!SoldierPrefab) {
        Log::Warning("InfantryController: no soldier template");
        return;
    }
    // Spawn points are weak in the sense that one may be gone by now; such a point is skipped and
    // the others still get their soldier, who becomes a child of the point.
    for (const Ref<GameObject>& at : Position) {
        GameObject* point = at.get();
        if (!point) continue;
        Transform& t = point->transform();
        if (GameObject* soldier = Instantiate(SoldierPrefab, t.position(), t.rotation(), &t))
            FriendlyList.emplace_back(soldier);
    }
    // Fallen soldiers leave the list so it does not grow with dead entries over a mission.
    std::erase_if(FriendlyList, [](const Ref<GameObject>& g) { return !g; });
}

// ---- runs ---------------------------------------------------------------------------------------------

void DropRun::Start() {
    // Read once, at start: switching the flag later neither adds nor drops the subscription. A
    // carrier without a path mover is not removed from here either.
    if (!removeOnPathEnd) return;
    if (auto* mover = GetComponent<SplinePathMover>())
        _finished = mover->finished.Subscribe([this] { hf::Destroy(&gameObject()); });
}

// Each "HitBox" entry starts its own chain, and chains share one counter. Two started together
// with a total of 3 drop twice, count to 2, drop twice again and stop at 3 and 4, so four items
// fall.
void DropRun::OnTriggerEnter(Collider& other) {
    if (other.CompareTag("HitBox")) StartRun();
}

void DropRun::StartRun() { StartCoroutine(Pass()); }

// The total is checked only after a drop and its wait. One chain from 0 with a total of 3 and a 1
// s interval drops at 0, 1 and 2 s and ends at 3 s; a total of 0 still gives one drop.
Routine DropRun::Pass() {
    for (;;) {
        // Asked for again on every round, since the carrier has moved on during the wait. Without
        // a hatch the item appears at the carrier's own position.
        GameObject* hatch = Hatch();
        const Prefab& item = Item();
        if (!item) {
            Log::Warning(gameObject().name() + ": nothing to drop");
            co_return;
        }
        Transform& at = hatch ? hatch->transform() : transform();
        // Made at the hatch and let go: it falls on its own, not with the carrier.
        if (GameObject* drop = Instantiate(item, at.position(), at.rotation(), &at)) drop->transform().SetParent(nullptr);
        co_await Wait(Interval());
        // Index() returns a reference to the derived class's own field, so the count outlives this
        // coroutine and the next chain carries on from it.
        Index() += 1;
        if (Index() >= Total()) co_return;
    }
}

// The exploded() test keeps further contacts of the same bomb from detonating it again.
void ImpactFuse::OnCollisionEnter(const Collision&) {
    if (auto* e = GetComponent<ExplosiveObject>(); e && !e->exploded()) e->Detonate();
}

// ---- supply crate ---------------------------------------------------------------------------------------

void AirDropBox::Awake() {
    rigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
    rigidbodies.clear();
    for (Rigidbody* b : GetComponentsInChildren<Rigidbody>(true)) rigidbodies.emplace_back(b);
    meshColliders.clear();
    // The loose parts' colliders: every collider below the crate's own object.
    for (Collider* c : GetComponentsInChildren<Collider>(true))
        if (&c->gameObject() != &gameObject()) meshColliders.emplace_back(c);
}

void AirDropBox::OnCollisionEnter(const Collision& collision) {
    if (_opened) return;
    GameObject* other = collision.collider ? &collision.collider->gameObject() : collision.gameObject;
    // Contacts with anything else leave the crate closed and the flag unset, so a crate that first
    // bounces off a roof can still open when it reaches the ground.
    if (!other || !other->CompareTag("Dirt")) return;
    // Set before the effects below, so further contacts return at the top and only one Open()
    // runs, giving one pick-up.
    _opened = true;
    if (Rigidbody* own = rigidbody.get()) own->isKinematic = true;
    for (const Ref<Rigidbody>& b : rigidbodies)
        if (Rigidbody* body = b.get()) body->isKinematic = false;
    for (const Ref<Collider>& c : meshColliders)
        if (Collider* col = c.get()) col->SetEnabled(true);
    StartCoroutine(Open());
    if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
}

Routine AirDropBox::Open() {
    PlayJournal::Count("airdrop_landed");
    if (!Pickups.empty()) {
        // The index has to stay below the size: with three pick-ups the call is Range(0, 3) and
        // may yield only 0, 1 or 2. The emptiness test above is needed because no index would be
        // valid.
        const Prefab& pick = Pickups[static_cast<size_t>(Random::Range(0, static_cast<int>(Pickups.size())))];
        // No parent is passed, unlike in the deploy calls, so the pick-up is not a child of the
        // crate that is destroyed 3 s later.
        Instantiate(pick, transform().position() + Vector3(0, 2, 0), transform().rotation());
    }
    co_await Wait(3);
    hf::Destroy(&gameObject());
}

// ---- kill zone ------------------------------------------------------------------------------------------

void Destructor::OnTriggerEnter(Collider& other) {
    // Components are looked up on the touching object itself and the first match wins: explosive,
    // then soldier, then body part, and only then plain removal.
    GameObject& obj = other.gameObject();
    Vector3 at = transform().position();
    if (auto* e = obj.GetComponent<ExplosiveObject>()) {
        e->ApplyDamage(kKillDamage, 0);
    } else if (auto* cd = obj.GetComponent<CharacterDamage>()) {
        // Passed as an explosion that is not the player's, so it earns no kill, slow motion or
        // range entry. The zero direction makes CharacterDamage::Die() push the corpse's bodies
        // away from below this zone.
        cd->ApplyDamage(kKillDamage, Vector3::zero(), at, &transform(), false, true, nullptr, 0);
    } else if (auto* ld = obj.GetComponent<LocationDamage>()) {
        // LocationDamage hands this on to the soldier above it, unscaled because the hit is not
        // the player's.
        ld->ApplyDamage(kKillDamage, Vector3::zero(), at, &transform(), false, true);
    } else if (!ElseDestructor && !obj.CompareTag("Dirt")) {
        hf::Destroy(&obj);
    } else {
        // Ground and objects left in place return here, so they do not add to the count below.
        return;
    }
    PlayJournal::Count("kill_zone");
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterCallInComponents() {
    // The strings are independent of the C++ names: renaming a member leaves them as they are, and
    // changing a string breaks whatever refers to it by that name.
    Registry::Register<AirstrikeController>("AirstrikeController")
        .Field("AirstrikePrefab", &AirstrikeController::AirstrikePrefab)
        .Method("DeployAirstrike", &AirstrikeController::DeployAirstrike);
    Registry::Register<AirdropController>("AirdropController")
        .Field("AirdropPrefab", &AirdropController::AirdropPrefab)
        .Method("DeployAirdrop", &AirdropController::DeployAirdrop);
    Registry::Register<HelicopterSupportController>("HelicopterSupportController")
        .Field("HelicopterPrefab", &HelicopterSupportController::HelicopterPrefab)
        .Method("DeployHelicopter", &HelicopterSupportController::DeployHelicopter);
    Registry::Register<InfantryController>("InfantryController")
        .Field("Position", &InfantryController::Position)
        .Field("SoldierPrefab", &InfantryController::SoldierPrefab)
        .Method("DeploySoldier", &InfantryController::DeploySoldier);
    using AP = AirdropPlaneController;
    // removeOnPathEnd is declared in DropRun, so &AP::removeOnPathEnd has the type bool
    // DropRun::*. The cast turns it into a member pointer of the derived class being registered.
    Registry::Register<AP>("AirdropPlaneController")
        .Field("Position", &AP::Position)
        .Field("Airdrop", &AP::Airdrop)
        .Field("AirdropIndex", &AP::AirdropIndex)
        .Field("TotalAirdropIndex", &AP::TotalAirdropIndex)
        .Field("removeOnPathEnd", static_cast<bool AP::*>(&AP::removeOnPathEnd))
        .Method("DeployAirdrop", &AP::DeployAirdrop);
    using B = BomberController;
    // The counter and the total can be set from data, while the pause between drops is fixed in
    // Interval().
    Registry::Register<B>("BomberController")
        .Field("Position", &B::Position)
        .Field("Bomb", &B::Bomb)
        .Field("EnemyIndex", &B::EnemyIndex)
        .Field("TotalEnemyIndex", &B::TotalEnemyIndex)
        .Field("removeOnPathEnd", static_cast<bool B::*>(&B::removeOnPathEnd))
        .Method("DeployEnemies", &B::DeployEnemies);
    Registry::Register<ImpactFuse>("ImpactFuse");
    Registry::Register<AirDropBox>("AirDropBox").Field("Tag", &AirDropBox::Tag).Field("Pickups", &AirDropBox::Pickups);
    Registry::Register<Destructor>("Destructor").Field("ElseDestructor", &Destructor::ElseDestructor);
}

}  // namespace hf
