// The soldier's procedural poses on the primitive rig the templates build.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/anim/SoldierMotions.h"

using namespace hf;

namespace {

// The primitive soldier rig the templates build.
struct Rig {
    GameObject* root;
    GameObject* body;
    GameObject* leftLeg;
    GameObject* rightLeg;
    // Names and parentage are all the rig passes on: the test hands the animator no list of bones.
    // Only the body and the two upper legs are kept, since those are the transforms it reads back.
    explicit Rig(const char* name) {
        root = GameObject::Create(name);
        body = GameObject::Create("Body", &root->transform());
        GameObject* torso = GameObject::Create("Torso", &body->transform());
        GameObject::Create("Head", &torso->transform());
        GameObject::Create("LeftForearm", &GameObject::Create("LeftArm", &torso->transform())->transform());
        GameObject::Create("RightForearm", &GameObject::Create("RightArm", &torso->transform())->transform());
        leftLeg = GameObject::Create("LeftLeg", &body->transform());
        rightLeg = GameObject::Create("RightLeg", &body->transform());
        GameObject::Create("LeftShin", &leftLeg->transform());
        GameObject::Create("RightShin", &rightLeg->transform());
    }
};

TEST(SoldierMotions, APrimitiveSoldierWalksRidesAndFallsDead) {
    RegisterSoldierMotions();
    World world;
    Rig rig("Soldier");
    AnimatorController c;
    // The start value 1 matches neither condition below (4 or -1), so the soldier keeps walking
    // until the test changes it.
    c.AddParameter("AnimState", AnimatorParameterType::Int, 1);
    c.AddState("OnFoot", "humanoid.walk");
    c.AddState("Ride", "humanoid.ride");
    c.AddState("Dead", "humanoid.die", 1.0f, false);
    c.AddTransition("OnFoot", "Ride", {"AnimState == 4"}, 0.0f);
    // Dead is reachable from any state, which lets the test go straight from Ride to Dead without
    // a transition of its own.
    c.AddAnyStateTransition("Dead", {"AnimState == -1"}, 0.0f);
    auto* anim = rig.root->AddComponent<Animator>();
    anim->SetController(c);
    LogCapture log;

    world.Run(15);  // a quarter stride: legs swing to opposite sides
    Vector3 l = rig.leftLeg->transform().localRotation() * Vector3::down();
    Vector3 r = rig.rightLeg->transform().localRotation() * Vector3::down();
    // The product is negative only when the legs swing to opposite sides, and the margin asks for
    // a real swing: 0.4 and -0.4 give -0.16 and pass, 0.2 and -0.2 give -0.04 and fail.
    EXPECT_LT(l.z * r.z, -0.1f);

    anim->SetInteger("AnimState", 4);
    world.Run(5);
    Vector3 thigh = rig.leftLeg->transform().localRotation() * Vector3::down();
    EXPECT_GT(thigh.z, 0.9f) << "seated: legs point forward";

    anim->SetInteger("AnimState", -1);
    world.Run(90);
    // An upright body would give 0 here; above 0.99 its up axis is within about 8 degrees of
    // straight back.
    EXPECT_GT(Vector3::Dot(rig.body->transform().up(), Vector3::back()), 0.99f) << "lying on its back";
    EXPECT_EQ(log.lines().size(), 0u);
}

}  // namespace
