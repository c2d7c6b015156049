// Ray casts, sphere casts and overlaps against every collider kind.
#include <functional>

#include "tests/physics/PhysicsFixture.h"

namespace hf::test {
namespace {

// The winding sets the facing: for corners 0, 1, 2 the cross product (v1 - v0) x (v2 - v0) points
// along -Z. Swapping two indices of a triangle would turn it round and reverse the front and back
// face cases below.
std::shared_ptr<TriangleMesh> QuadFacingMinusZ(float half) {
    auto m = std::make_shared<TriangleMesh>();
    m->vertices = {{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// One ray against one shape. When hit is false the test returns early, so distance and normal are
// not read and can stay empty.
struct RayCase {
    const char* name;
    std::function<void(GameObject&)> build;  // adds the collider to an object at the origin
    Vector3 origin, direction;
    bool hit;
    float distance;
    Vector3 normal;
};

class RayShapes : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {};

// Builds one target, casts a ray of at most 100 and compares the complete result. The target has
// no body, so the hit's transform must be the target's own.
TEST_P(RayShapes, HitsAtTheSurface) {
    const RayCase& c = GetParam();
    GameObject* g = GameObject::Create("target");
    c.build(*g);
    RaycastHit hit;
    bool got = Physics::Raycast(c.origin, c.direction, hit, 100.0f);
    ASSERT_EQ(got, c.hit);
    if (!c.hit) return;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    // The point is derived from the expected distance and the normalized direction, so it also
    // checks that distance is measured in world units.
    EXPECT_TRUE(Near(hit.point, c.origin + c.direction.normalized() * c.distance, 1e-3f));
    EXPECT_TRUE(Near(hit.normal, c.normal, 0.02f));  // round shapes go through GJK: about a degree
    EXPECT_EQ(hit.collider.get(), g->GetComponent<Collider>());
    EXPECT_EQ(hit.transform(), &g->transform());
}

// Sine and cosine of 45 degrees, and also the half diagonal of a unit square: 0.5 times the square
// root of 2.
const float kDiag = 0.70710678f;

// Default sizes give most distances: a unit box or sphere reaches 0.5 from the centre and a
// capsule reaches 1 along its axis, so a ray from 5 away travels 4.5 or 4. The corner case passes
// 0.01 inside two edges and must still get a face normal. Case names become test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Physics, RayShapes,
    ::testing::Values(
        RayCase{"unit_box", [](GameObject& g) { g.AddComponent<BoxCollider>(); }, {0, 0, -5}, {0, 0, 1}, true, 4.5f, {0, 0, -1}},
        RayCase{"box_near_corner_stays_square",
                [](GameObject& g) { g.AddComponent<BoxCollider>(); }, {-5, 0.49f, 0.49f}, {1, 0, 0}, true, 4.5f, {-1, 0, 0}},
        RayCase{"box_centre_offset",
                [](GameObject& g) { g.AddComponent<BoxCollider>()->center = {0, 0, 1}; }, {0, 0, -5}, {0, 0, 1}, true, 5.5f, {0, 0, -1}},
        RayCase{"box_scaled_by_object",
                [](GameObject& g) {
                    // Scale 4 makes the half width 2, so the face is at x -2 and the distance is 5
                    // - 2 = 3.
                    g.transform().SetLocalScale({4, 1, 1});
                    g.AddComponent<BoxCollider>();
                },
                {-5, 0, 0}, {1, 0, 0}, true, 3.0f, {-1, 0, 0}},
        RayCase{"box_rotated_45_about_y",
                [](GameObject& g) {
                    // At x 0 the ray would strike the vertical edge, where two faces meet and the
                    // normal is ambiguous. At x -0.1 the surface lies at z -(0.707 - 0.1) =
                    // -0.607, so the distance is about 4.393 and one face gives the normal.
                    g.transform().SetRotation(Quaternion::Euler(0, 45, 0));
                    g.AddComponent<BoxCollider>();
                },
                {-0.1f, 0, -5}, {0, 0, 1}, true, 5.0f - (kDiag - 0.1f), {-kDiag, 0, -kDiag}},
        RayCase{"box_missed_to_the_side", [](GameObject& g) { g.AddComponent<BoxCollider>(); }, {0.6f, 0, -5}, {0, 0, 1}, false, 0, {}},
        RayCase{"sphere", [](GameObject& g) { g.AddComponent<SphereCollider>(); }, {0, 0, -5}, {0, 0, 1}, true, 4.5f, {0, 0, -1}},
        RayCase{"sphere_takes_largest_scale",
                [](GameObject& g) {
                    // The ray runs along X, whose scale is 1, yet the radius becomes 0.5 * 3 =
                    // 1.5: a sphere stays round and uses the largest axis.
                    g.transform().SetLocalScale({1, 3, 1});
                    g.AddComponent<SphereCollider>();
                },
                {5, 0, 0}, {-1, 0, 0}, true, 3.5f, {1, 0, 0}},
        RayCase{"capsule_side", [](GameObject& g) { g.AddComponent<CapsuleCollider>(); }, {0, 0.4f, -5}, {0, 0, 1}, true, 4.5f, {0, 0, -1}},
        RayCase{"capsule_top_cap", [](GameObject& g) { g.AddComponent<CapsuleCollider>(); }, {0, 5, 0}, {0, -1, 0}, true, 4.0f, {0, 1, 0}},
        RayCase{"capsule_along_x",
                [](GameObject& g) { g.AddComponent<CapsuleCollider>()->direction = 0; }, {-5, 0, 0}, {1, 0, 0}, true, 4.0f, {-1, 0, 0}},
        RayCase{"capsule_rotated_to_lie_flat",
                [](GameObject& g) {
                    // Turning 90 degrees about Z lays the Y axis along X, so the rounded end is
                    // met at x -1, as in the case that sets the direction instead.
                    g.transform().SetRotation(Quaternion::Euler(0, 0, 90));
                    g.AddComponent<CapsuleCollider>();
                },
                {-5, 0, 0}, {1, 0, 0}, true, 4.0f, {-1, 0, 0}},
        RayCase{"mesh_front_face",
                [](GameObject& g) { g.AddComponent<MeshCollider>()->SetMesh(QuadFacingMinusZ(1)); }, {0.2f, 0.3f, -5}, {0, 0, 1}, true, 5.0f, {0, 0, -1}},
        RayCase{"mesh_back_face_is_not_hit",
                [](GameObject& g) { g.AddComponent<MeshCollider>()->SetMesh(QuadFacingMinusZ(1)); }, {0, 0, 5}, {0, 0, -1}, false, 0, {}},
        RayCase{"mesh_scaled_and_moved",
                [](GameObject& g) {
                    g.transform().SetPosition({0, 0, 2});
                    // The quad now reaches 3 to each side, so a ray at x 2.5 hits only if the
                    // scale is applied. The move to z 2 makes the distance 5 + 2 = 7.
                    g.transform().SetLocalScale({3, 3, 1});
                    g.AddComponent<MeshCollider>()->SetMesh(QuadFacingMinusZ(1));
                },
                {2.5f, 0, -5}, {0, 0, 1}, true, 7.0f, {0, 0, -1}},
        RayCase{"named_cube_mesh",
                [](GameObject& g) { g.AddComponent<MeshCollider>()->sharedMesh = "Cube"; }, {0, 5, 0}, {0, -1, 0}, true, 4.5f, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<RayCase>& i) { return std::string(i.param.name); });

// Each shell encloses the origin and reaches 1 along Z, so the same two rays serve all five kinds:
// one starts inside and must see the wall, one starts outside and must see the shell.
TEST_F(PhysicsTest, RayFromInsideAColliderSeesOnlyWhatLiesBeyond) {
    // A copy of the cube under a pointer of its own. The lambdas capture it by reference, which
    // works because they run while this function is still active.
    auto hull = std::make_shared<TriangleMesh>(*CollisionMeshes::Find("Cube"));
    struct Inside {
        const char* name;
        std::function<void(GameObject&)> build;
    } cases[] = {
        {"box", [](GameObject& g) { g.AddComponent<BoxCollider>()->size = {2, 2, 2}; }},
        {"sphere", [](GameObject& g) { g.AddComponent<SphereCollider>()->radius = 1; }},
        {"capsule", [](GameObject& g) { g.AddComponent<CapsuleCollider>()->radius = 1; }},
        {"convex mesh", [&](GameObject& g) {
             // The cube is 1 wide, so scale 2 brings its faces to the same distance as those of
             // the other shells.
             g.transform().SetLocalScale({2, 2, 2});
             auto* m = g.AddComponent<MeshCollider>();
             m->SetMesh(hull);
             m->convex = true;
         }},
        {"closed mesh", [&](GameObject& g) {
             g.transform().SetLocalScale({2, 2, 2});
             g.AddComponent<MeshCollider>()->SetMesh(hull);
         }},
    };
    BoxCollider* wall = Box("wall", {0, 0, 10}, {10, 10, 1});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* shell = GameObject::Create("shell");
        c.build(*shell);
        RaycastHit hit;
        // The wall's near face is at 10 - 0.5 = 9.5. For the closed mesh the ray leaves through a
        // back face, which is not hit by default.
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
        EXPECT_EQ(hit.collider.get(), wall);
        EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
        EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}).size(), 1u);
        // From outside the same shell is the first thing hit.
        ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
        EXPECT_EQ(hit.collider->gameObject().name(), "shell");
        // A shell left in place would be hit by the outside ray of the next case.
        world->DestroyImmediate(shell);
    }
}

TEST_F(PhysicsTest, MasksPickLayersAndTriggers) {
    // Near to far along the ray: the trigger at 0.5, layer 2 at 1, layer 8 at 2 and layer 0 at 4.
    // Each filter removes boxes from the front, so the name of the first hit tells which ones were
    // let through.
    Box("near_on_8", {0, 0, 2}, {1, 1, 0.1f}, 8);
    Box("ignore_raycast", {0, 0, 1}, {1, 1, 0.1f}, 2);
    BoxCollider* trigger = Box("trigger_zone", {0, 0, 0.5f}, {1, 1, 0.1f});
    trigger->isTrigger = true;
    Box("far_on_0", {0, 0, 4}, {1, 1, 0.1f}, 0);

    // The default mask leaves out layer 2, while AllLayers brings it back. A mask naming just
    // layer 3, or no layer, finds nothing even with triggers included.
    struct MaskCase {
        int mask;
        QueryTriggerInteraction triggers;
        const char* first;  // nullptr: nothing
    } cases[] = {
        {LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, "trigger_zone"},
        {LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::Ignore, "near_on_8"},
        {LayerMask::AllLayers, QueryTriggerInteraction::Ignore, "ignore_raycast"},
        {1 << 0, QueryTriggerInteraction::Ignore, "far_on_0"},
        {1 << 8, QueryTriggerInteraction::Collide, "near_on_8"},
        {1 << 3, QueryTriggerInteraction::Collide, nullptr},
        {0, QueryTriggerInteraction::Collide, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << c.mask);
        RaycastHit hit;
        bool got = Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, Physics::kInfinity, c.mask, c.triggers);
        ASSERT_EQ(got, c.first != nullptr);
        if (got) {
            EXPECT_EQ(hit.collider->gameObject().name(), c.first);
        }
    }

    // The global switch decides for UseGlobal.
    Physics::SetQueriesHitTriggers(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "near_on_8");

    // A layer change counts for the next query, no step needed.
    GameObject::Find("near_on_8")->SetLayer(2);
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "far_on_0");
}

TEST_F(PhysicsTest, RaycastAllReturnsOneHitPerColliderNearestFirst) {
    // Created far to near, so tree order and creation order both disagree with distance.
    Box("c", {0, 0, 9}, {1, 1, 1});
    Static<SphereCollider>("b", {0, 0, 6});
    Box("a", {0, 0, 3}, {1, 1, 1});
    GameObject* meshObj = GameObject::Create("cube_mesh");
    meshObj->transform().SetPosition({0, 0, 12});
    meshObj->AddComponent<MeshCollider>()->sharedMesh = "Cube";  // entered and left: one hit
    // Turns the cube's exit face at z 12.5 into a possible hit as well, so the single entry below
    // shows that hits on one collider are merged and the nearer one is kept.
    Physics::SetQueriesHitBackfaces(true);

    auto hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 1});
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.collider->gameObject().name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "cube_mesh"}));
    // Strictly increasing distances: the near surfaces lie at 2.5, 5.5, 8.5 and 11.5.
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LT(hits[i - 1].distance, hits[i].distance);
    EXPECT_NEAR(hits.back().distance, 11.5f, 1e-3f);

    // A length of 7 keeps the surfaces at 2.5 and 5.5 and drops the one at 8.5.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 7.0f).size(), 2u) << "max distance cuts the list";
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, {0, 1, 0}).empty());
}

TEST_F(PhysicsTest, HitNamesTheBodyForCollidersOfABody) {
    GameObject* truck = GameObject::Create("truck");
    truck->transform().SetPosition({0, 0, 10});
    Rigidbody* rb = truck->AddComponent<Rigidbody>();
    // Kinematic, so gravity does not move the truck.
    rb->isKinematic = true;
    GameObject* cab = GameObject::Create("cab", &truck->transform());
    // The local offset puts the cab at world z 8, with its near face at 7.5. The truck has no
    // collider, so the hit must find the body through the parent.
    cab->transform().SetLocalPosition({0, 0, -2});
    BoxCollider* cabBox = cab->AddComponent<BoxCollider>();
    BoxCollider* wall = Box("wall", {5, 0, 0}, {1, 4, 4});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider.get(), cabBox);
    EXPECT_EQ(hit.rigidbody.get(), rb);
    EXPECT_EQ(hit.transform(), &truck->transform()) << "the body's transform, not the part's";
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);

    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider.get(), wall);
    // A collider without a body leaves rigidbody empty, and transform() then gives the collider's
    // own object.
    EXPECT_FALSE(hit.rigidbody);
    EXPECT_EQ(hit.transform(), &wall->transform());

    // A hit keeps pointing at nothing rather than at freed memory once its object is gone.
    world->DestroyImmediate(truck);
    EXPECT_FALSE(hit.rigidbody);
    RaycastHit old;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, old));
    // The collider handle in the hit empties when its object is destroyed, and transform() must
    // return null instead of following it.
    world->DestroyImmediate(&wall->gameObject());
    EXPECT_FALSE(old.collider);
    EXPECT_EQ(old.transform(), nullptr);
}

TEST_F(PhysicsTest, LongRaysAndBadArguments) {
    Box("far", {0, 0, 5000}, {10, 10, 1});
    RaycastHit hit;
    // With no length given, the ray has to reach a face almost 5 km away.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4999.5f, 0.05f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4000.0f));
    // A zero vector cannot be normalized, so the call must answer no hit; a negative length is
    // refused likewise.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit)) << "no direction";
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, -1.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, hit)) << "pointing away";
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 30}, hit)) << "direction need not be unit length";
    // The distance is in world units, not multiples of the given vector, which would give about
    // 166.65 here.
    EXPECT_NEAR(hit.distance, 4999.5f, 0.05f);
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 2}), hit)) << "a camera's picking ray";
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 4000.0f).size(), 0u);
    // A line cast ends at its second point: 6000 lies beyond the face at 4999.5 and 4000 falls
    // short of it.
    EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 6000}, hit));
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4000}, hit));
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirTransform) {
    BoxCollider* b = Box("door", {0, 0, 5}, {2, 2, 0.2f});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The door is 0.2 thick, so its near face moves from 4.9 to 7.9. The next query must still say
    // 4.9, because nothing has passed the new position on yet.
    b->transform().SetPosition({0, 0, 8});
    // Until the step, queries see the last simulated state (as game engines do by default).
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3f);
    // Brings the moved transform to the queries without advancing the simulation.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7.9f, 1e-3f);

    b->transform().SetPosition({0, 0, 3});
    world->Run(3);  // at least one fixed step
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.9f, 1e-3f);

    // Field edits too: a bigger box after the next sync.
    b->size = {2, 2, 2};
    // From here each query picks up pending edits itself, so none of the checks below needs a
    // step. The deeper box has its near face at 3 - 1 = 2.
    Physics::SetAutoSyncTransforms(true);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);

    b->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    b->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Deactivating the object must hide its collider even though the component itself is still
    // enabled.
    b->gameObject().SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

// The step passes over colliders whose transform and fields stayed the same; an edit made
// after many quiet steps must still reach the next one, whichever way it is made.
TEST_F(PhysicsTest, EditsAfterQuietStepsAreSeenByTheNextStep) {
    // Each case makes a collider, changes it in one way and states where its near face should then
    // be. Before the edit that face is at z 4 in all of them, so one check serves as the common
    // start.
    struct Case {
        const char* name;
        std::function<Collider*()> make;  // something whose near face is 1 m in front of z = 5
        std::function<void(Collider&)> edit;
        float distance;  // to the near face after the edit
    };
    auto box = [this](Transform* parent) {
        BoxCollider* b = Box("box", {0, 0, 5}, {2, 2, 2});
        // The box keeps its world position when it gets a parent; otherwise a parent at z 5 would
        // push it to z 10 and the first distance would not be 4.
        if (parent) b->transform().SetParent(parent);
        return b;
    };
    const Case cases[] = {
        {"box centre", [&] { return box(nullptr); },
         [](Collider& c) { static_cast<BoxCollider&>(c).center = {0, 0, -2}; }, 2.0f},
        {"box size", [&] { return box(nullptr); },
         [](Collider& c) { static_cast<BoxCollider&>(c).size = {2, 2, 4}; }, 3.0f},
        {"sphere radius",
         [&] {
             auto* s = Static<SphereCollider>("sphere", {0, 0, 5});
             // Radius 1 matches the box's half depth of 1; growing it to 1.5 brings the surface
             // from 4 to 3.5.
             s->radius = 1;
             return s;
         },
         [](Collider& c) { static_cast<SphereCollider&>(c).radius = 1.5f; }, 3.5f},
        {"capsule height",
         [&] {
             auto* k = Static<CapsuleCollider>("capsule", {0, 0, 5});
             // Along Z, half the height is what faces the ray: 5 - 1 = 4 at first, then 5 - 2 = 3
             // with height 4.
             k->direction = 2;
             k->height = 2;
             return k;
         },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 4; }, 3.0f},
        {"parent moved", [&] { return box(&GameObject::Create("parent")->transform()); },
         [](Collider& c) { c.transform().parent()->SetPosition({0, 0, 3}); }, 7.0f},
        {"parent scaled",
         [&] {
             GameObject* p = GameObject::Create("parent");
             // The parent shares the box's centre, so scaling stretches the box in place: half
             // depth 3 puts the near face at 2. In the case before this, the parent starts at the
             // origin and its move of 3 shifts the face from 4 to 7.
             p->transform().SetPosition({0, 0, 5});
             return box(&p->transform());
         },
         [](Collider& c) { c.transform().parent()->SetLocalScale({1, 1, 3}); }, 2.0f},
        {"trigger flag", [&] { return box(nullptr); }, [](Collider& c) { c.isTrigger = true; }, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old world is destroyed before the new one is constructed. Assigning directly would
        // build the second while the first still existed.
        world.reset();
        world = std::make_unique<World>();
        Collider* col = c.make();
        // Enough unchanged steps for the collider to be treated as quiet before it is edited.
        Simulate(30);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::kInfinity, LayerMask::DefaultRaycastLayers,
                                     QueryTriggerInteraction::Ignore));
        EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
        c.edit(*col);
        // Exactly one step, so an edit noticed a step late fails.
        Simulate(1);
        bool seen = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::kInfinity, LayerMask::DefaultRaycastLayers,
                                     QueryTriggerInteraction::Ignore);
        // A negative distance marks the case where the ray should find nothing.
        if (c.distance < 0) {
            EXPECT_FALSE(seen) << "a trigger is no longer solid to the query";
        } else {
            ASSERT_TRUE(seen);
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        }
    }
}

TEST_F(PhysicsTest, SphereCastTouchesWithinItsRadius) {
    Box("wall", {0, 0, 10}, {2, 2, 1});
    // The wall covers x -1 to 1 with its face at z 9.5, and the sphere's radius is 0.5. At x 1.4
    // the edge is 0.4 to the side, within reach; at x 1.6 it is 0.6 away and missed.
    struct SweepCase {
        Vector3 origin;
        bool hit;
        float distance;
    } cases[] = {
        {{0, 0, 0}, true, 9.0f},       // face on: centre stops radius short of the face
        {{1.4f, 0, 0}, true, 9.0f},    // beside the face but within the radius of its edge
        {{1.6f, 0, 0}, false, 0},      // clear of the edge
        {{0, 0, 9.2f}, false, 0},      // overlapping at the start: not reported
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin x " << c.origin.x << " z " << c.origin.z);
        RaycastHit hit;
        bool got = Physics::SphereCast(c.origin, 0.5f, {0, 0, 1}, hit, 50.0f);
        ASSERT_EQ(got, c.hit);
        if (!got) continue;
        // The table's distance is compared only for face-on sweeps. At the edge the centre stops
        // at 9.5 - sqrt(0.25 - 0.16) = 9.2, later than face on, so a range is checked instead.
        if (c.origin.x == 0) {
            EXPECT_NEAR(hit.distance, c.distance, 0.02f);
            // The point lies on the wall, not at the sphere's centre, which is one radius further
            // back.
            EXPECT_NEAR(hit.point.z, 9.5f, 0.02f);
            EXPECT_TRUE(Near(hit.normal, {0, 0, -1}, 0.02f));
        } else {
            EXPECT_GT(hit.distance, 9.0f);
            EXPECT_LT(hit.distance, 9.5f);
        }
    }
    RaycastHit hit;
    // Contact needs 9 units of travel, so 8 ends before it.
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 8.0f)) << "too short";
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.0f, {0, 0, 1}, hit)) << "no radius";
}

// Distances are to surfaces, not centres, and the shapes are created out of order so that the
// sorting is tested: box 1.0, mesh 1.5, capsule 2.0, sphere 2.5.
TEST_F(PhysicsTest, OverlapSphereFillsABoundedArrayNearestFirst) {
    SphereCollider* s = Static<SphereCollider>("s", {3, 0, 0});  // surface 2.5 from the centre
    BoxCollider* b = Box("b", {0, 0, 1.5f}, {1, 1, 1});           // surface 1.0
    CapsuleCollider* c = Static<CapsuleCollider>("c", {0, 4, 0});
    c->height = 4;  // lower cap centre at y 2.5: surface 2.0
    Box("far", {0, 0, 20}, {1, 1, 1});
    Box("other_layer", {0, 0, -1}, {1, 1, 1}, 9);
    GameObject* m = GameObject::Create("mesh");
    m->transform().SetPosition({-2, 0, 0});
    m->AddComponent<MeshCollider>()->sharedMesh = "Cube";  // surface 1.5

    Collider* out[8] = {};
    // The mask leaves out layer 9, whose box at 0.5 would otherwise come first. The return value
    // is the number of entries written.
    int n = Physics::OverlapSphereNonAlloc({0, 0, 0}, 3.0f, out, 8, ~(1 << 9));
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1]->gameObject().name(), "mesh");
    EXPECT_EQ(out[2], c);
    EXPECT_EQ(out[3], s);

    Collider* two[2] = {};
    // Four colliders match but the array holds two, so the count stops at 2 and the farther ones
    // are dropped.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 3.0f, two, 2, ~(1 << 9)), 2);
    EXPECT_EQ(two[0], b) << "a full array keeps the nearest";
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 3.0f, out, 8), 5) << "all layers by default";
    // A radius of 2.4 no longer reaches the sphere's surface at 2.5, leaving three.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 2.4f, out, 8, ~(1 << 9)), 3);
    // A null array or a capacity of zero gives 0, with nothing written.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 3.0f, nullptr, 8), 0);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 3.0f, out, 0), 0);
    EXPECT_TRUE(Physics::CheckSphere({0, 0, 20}, 0.6f));
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 10}, 0.6f));
    // The small sphere touches none of the box's faces, so this shows that a box counts as solid
    // and not as a shell.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 1.5f}, 0.1f).size(), 1u) << "a sphere inside a box overlaps it";
}

}  // namespace
}  // namespace hf::test
