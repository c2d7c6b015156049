/*
 * Steps a World by hand and checks what an Animator does with a controller given to it as data:
 * state names, normalized times, bone poses, change events and log text. The usual path is to
 * build a controller, pass it to SetController, change a parameter, run frames and read the state
 * back. Parameter changes move the state only when a frame runs, while Play and CrossFade act at
 * once. Two fixtures share the setup, one around a soldier's state graph and one around a model
 * whose arm is posed by clips.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/Motion.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"

using namespace hf;

namespace {

// One world step in seconds. The frame counts below rest on it: 30 frames are 0.5 s and 15 frames
// are 0.25 s.
constexpr float kFrame = 1.0f / 60.0f;

// The soldier's controller as a template would describe it: "AnimState" 1 on foot, 4 riding,
// 5 getting off, -1 dead; a trigger for firing.
AnimatorController SoldierController() {
    AnimatorController c;
    c.name = "Soldier";
    c.AddParameter("AnimState", AnimatorParameterType::Int, 1)
        .AddParameter("Fire", AnimatorParameterType::Trigger)
        .AddParameter("Speed", AnimatorParameterType::Float, 0.5f)
        .AddParameter("Crouch", AnimatorParameterType::Bool);
    // No defaultState is set, and the tests expect the animator to begin in OnFoot, the first
    // state added.
    c.AddState("OnFoot", "", 1.0f, true);
    c.AddState("Ride", "", 1.0f, true);
    c.AddState("GetOff", "", 1.0f, false);
    c.AddState("Shoot", "", 0.5f, false);
    c.AddState("Dead", "", 1.0f, false);
    c.AddTransition("OnFoot", "Ride", {"AnimState == 4"}, 0.0f);
    // The only transition here with a duration: 0.25 s takes 15 frames at animator speed 1. The
    // others switch within the frame that finds their condition true.
    c.AddTransition("Ride", "GetOff", {"AnimState == 5"}, 0.25f);
    c.AddTransition("GetOff", "OnFoot", {"AnimState == 1"}, 0.0f);
    c.AddTransition("OnFoot", "Shoot", {"Fire"}, 0.0f);
    // With no conditions, the exit time is what lets this transition fire; one that has neither is
    // reported and dropped. The returned reference points into c, so both fields are set before c
    // is handed on. An exit time of 1.0 is one whole cycle, which for Shoot is 0.5 s.
    AnimatorTransition& back = c.AddTransition("Shoot", "OnFoot", {}, 0.0f);
    back.hasExitTime = true;
    back.exitTime = 1.0f;
    // Tested from whatever state is current, Dead included, so it must not fire again into the
    // state it has already reached.
    c.AddAnyStateTransition("Dead", {"AnimState == -1"}, 0.0f);
    return c;
}

// The World is declared first, so it is built before the soldier is created and outlives the other
// members.
struct AnimatorTest : ::testing::Test {
    World world;
    GameObject* soldier = GameObject::Create("Soldier");
    Animator* anim = nullptr;
    void SetUp() override {
        anim = soldier->AddComponent<Animator>();
        anim->SetController(SoldierController());
    }
    // During a crossfade this still gives the state being left; the one being entered comes from
    // GetNextAnimatorStateInfo.
    std::string State() const { return anim->GetCurrentAnimatorStateInfo().name; }
};

TEST_F(AnimatorTest, ParametersKeepTheirValuesAndStartAtTheirDefaults) {
    EXPECT_EQ(anim->GetInteger("AnimState"), 1);
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.5f);
    EXPECT_FALSE(anim->GetBool("Crouch"));

    // No frame runs in this test, so -1 does not lead to Dead and the trigger is not used up by
    // the way from OnFoot to Shoot.
    anim->SetInteger("AnimState", -1);
    anim->SetFloat("Speed", 2.25f);
    anim->SetBool("Crouch", true);
    anim->SetTrigger("Fire");
    EXPECT_EQ(anim->GetInteger("AnimState"), -1);
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 2.25f);
    EXPECT_TRUE(anim->GetBool("Crouch"));
    EXPECT_TRUE(anim->GetBool("Fire"));  // triggers read through GetBool
    anim->ResetTrigger("Fire");
    EXPECT_FALSE(anim->GetBool("Fire"));
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersAreLoggedOnceAndIgnored) {
    LogCapture log;
    anim->SetInteger("Health", 3);
    anim->SetInteger("Health", 4);
    // Two failed sets leave one message, so a script that sets a missing parameter each frame does
    // not flood the log.
    EXPECT_EQ(log.Count("parameter 'Health' does not exist"), 1);
    EXPECT_EQ(anim->GetInteger("Health"), 0);
    EXPECT_FALSE(anim->HasParameter("Health"));

    // The value is not converted, even though 4.0 is a whole number: AnimState keeps its 1.
    anim->SetFloat("AnimState", 4.0f);  // an int parameter
    EXPECT_EQ(anim->GetInteger("AnimState"), 1);
    EXPECT_TRUE(log.Contains("SetFloat: parameter 'AnimState' is an int"));
    anim->SetBool("Fire", true);  // a trigger is set with SetTrigger
    EXPECT_FALSE(anim->GetBool("Fire"));
}

TEST_F(AnimatorTest, AnimStateCarriesASoldierFromRidingToDeath) {
    std::vector<std::string> entered;
    // Records only where each change leads, in order. The start in OnFoot is not a change and does
    // not appear in the list.
    Connection c = anim->stateChanged.Subscribe([&](const std::string&, const std::string& to) { entered.push_back(to); });
    world.Step();
    EXPECT_EQ(State(), "OnFoot");

    anim->SetInteger("AnimState", 4);
    world.Step();
    EXPECT_EQ(State(), "Ride");

    anim->SetInteger("AnimState", 5);
    // This frame finds AnimState at 5 and begins the fade. Ride stays current while GetOff is the
    // next state, until 15 more frames have passed.
    world.Step();
    EXPECT_TRUE(anim->IsInTransition());
    EXPECT_EQ(anim->GetNextAnimatorStateInfo().name, "GetOff");
    world.Run(15);  // the 0.25 s crossfade ends
    EXPECT_FALSE(anim->IsInTransition());
    EXPECT_EQ(State(), "GetOff");

    anim->SetInteger("AnimState", 1);
    world.Step();
    EXPECT_EQ(State(), "OnFoot");

    anim->SetInteger("AnimState", -1);
    // The first frame makes the switch, since the transition has no duration; the rest would show
    // a restart if the still true condition fired again.
    world.Run(30);
    EXPECT_EQ(State(), "Dead");
    // The any-state transition does not restart the state it leads to every frame: Dead
    // began at the end of the first of the 30 frames and has run 29 since.
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 29 * kFrame, 1e-4);
    EXPECT_EQ(entered, (std::vector<std::string>{"Ride", "GetOff", "OnFoot", "Dead"}));
}

TEST_F(AnimatorTest, ATriggerIsSpentByTheTransitionThatUsesIt) {
    anim->SetTrigger("Fire");
    world.Step();
    EXPECT_EQ(State(), "Shoot");
    EXPECT_FALSE(anim->GetBool("Fire"));

    // Shoot lasts 0.5 s and leaves at its exit time; with the trigger spent it does not come back.
    world.Run(30);
    // Shoot was entered at the end of the single step above, so these 30 frames are its full 0.5 s
    // and bring it exactly to exit time 1.0.
    EXPECT_EQ(State(), "OnFoot");
    world.Run(10);
    EXPECT_EQ(State(), "OnFoot");

    // A trigger reset before the animator runs fires nothing.
    anim->SetTrigger("Fire");
    anim->ResetTrigger("Fire");
    world.Step();
    EXPECT_EQ(State(), "OnFoot");

    // A trigger no transition wants stays set.
    anim->Play("Ride");
    // Ride leaves only for AnimState 5, or -1 through the any-state transition. AnimState is still
    // 1 here, so nothing consumes the trigger.
    anim->SetTrigger("Fire");
    world.Run(5);
    EXPECT_EQ(State(), "Ride");
    EXPECT_TRUE(anim->GetBool("Fire"));
}

TEST_F(AnimatorTest, CrossFadeLastsItsDurationInAnimatorTime) {
    struct Case {
        float speed;
        float seconds;
        int framesToFinish;
    };
    // The fade runs on the animator's clock, so its frames are seconds * 60 / speed: 0.5 s at
    // speed 2 gives 15, and 0.1 s at speed 1 gives 6. Ride is 1 s long, so after the second case
    // its normalized time is 15 / 60 * 2 = 0.5.
    for (Case k : {Case{1.0f, 0.5f, 30}, Case{2.0f, 0.5f, 15}, Case{1.0f, 0.1f, 6}}) {
        SCOPED_TRACE("speed " + std::to_string(k.speed) + ", " + std::to_string(k.seconds) + " s");
        anim->speed = k.speed;
        // The previous case ended in Ride; this puts the source state back before the next fade.
        anim->Play("OnFoot");
        anim->CrossFade("Ride", k.seconds);
        EXPECT_TRUE(anim->IsInTransition());
        // Stops one frame short of the end, where the progress is 29/30 for a 30-frame fade. The
        // next step must then finish it, which pins the length to the exact frame.
        world.Run(k.framesToFinish - 1);
        EXPECT_TRUE(anim->IsInTransition());
        EXPECT_EQ(State(), "OnFoot");  // the source stays current until the fade ends
        EXPECT_NEAR(anim->transitionProgress(), (k.framesToFinish - 1) / static_cast<float>(k.framesToFinish), 1e-3);
        world.Step();
        EXPECT_FALSE(anim->IsInTransition());
        EXPECT_EQ(State(), "Ride");
        // The destination has been playing since the fade began.
        EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, k.framesToFinish * kFrame * k.speed, 1e-4);
    }
}

TEST_F(AnimatorTest, PlayJumpsAtOnceAndUnknownStatesAreReported) {
    anim->CrossFade("Ride", 1.0f);
    // Play drops the fade that has just begun. Its second argument is a normalized start time, so
    // GetOff begins a quarter of the way in, with no frame needed.
    anim->Play("GetOff", 0.25f);
    EXPECT_FALSE(anim->IsInTransition());
    EXPECT_EQ(State(), "GetOff");
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f);

    LogCapture log;
    // An unknown name leaves the current state as it was, and the message starts with the method
    // that was called.
    anim->Play("Parachute");
    anim->CrossFade("Parachute", 0.2f);
    EXPECT_EQ(State(), "GetOff");
    EXPECT_TRUE(log.Contains("Play: state 'Parachute' could not be found"));
    EXPECT_TRUE(log.Contains("CrossFade: state 'Parachute' could not be found"));
}

TEST_F(AnimatorTest, NormalizedTimeFollowsLengthSpeedAndTheChosenClock) {
    AnimatorController c;
    AnimatorState& s = c.AddState("Idle", "", 2.0f, true);
    // The state's own speed multiplies the animator's: a 2 s cycle at 0.5 takes 4 s of animator
    // time.
    s.speed = 0.5f;
    anim->SetController(c);

    world.Run(60);  // 1 s at state speed 0.5 over a 2 s cycle
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-4);

    anim->speed = 0.0f;
    world.Run(60);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-4);

    anim->speed = 1.0f;
    // The world goes on stepping, but scaled time no longer advances, so an animator on the
    // default clock stands still.
    Time::SetTimeScale(0.0f);
    world.Run(60);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-4) << "game time is frozen";

    // On the unscaled clock the same 60 frames add 1 s * 0.5 / 2 s = 0.25 to the 0.25 already
    // reached, giving 0.5.
    anim->updateMode = AnimatorUpdateMode::UnscaledTime;
    world.Run(60);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4) << "real time runs on";
}

TEST_F(AnimatorTest, ADisabledAnimatorFreezesAndADeactivatedOneStartsAfresh) {
    anim->SetInteger("AnimState", 4);
    world.Step();
    ASSERT_EQ(State(), "Ride");

    anim->SetEnabled(false);
    // Parameters can be written while the animator is disabled. The 5 waits and starts the fade to
    // GetOff on the first frame after it is enabled again.
    anim->SetInteger("AnimState", 5);
    float t = anim->GetCurrentAnimatorStateInfo().normalizedTime;
    world.Run(10);
    EXPECT_EQ(State(), "Ride");
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo().normalizedTime, t);
    anim->SetEnabled(true);
    world.Step();
    EXPECT_EQ(anim->GetNextAnimatorStateInfo().name, "GetOff");

    // Deactivating the object, unlike disabling the component, drops the running fade and resets
    // state and parameters. Both are back at their defaults before any frame runs.
    soldier->SetActive(false);
    soldier->SetActive(true);
    EXPECT_EQ(State(), "OnFoot");
    EXPECT_EQ(anim->GetInteger("AnimState"), 1);

    // With this set, the same off and on keeps both Ride and the 4 that led there.
    anim->keepAnimatorStateOnDisable = true;
    anim->SetInteger("AnimState", 4);
    world.Step();
    soldier->SetActive(false);
    soldier->SetActive(true);
    EXPECT_EQ(State(), "Ride");
    EXPECT_EQ(anim->GetInteger("AnimState"), 4);
}

TEST(AnimatorControllerData, FaultyDescriptionsAreReportedAndTheFaultyPartDropped) {
    struct Case {
        std::vector<std::string> conditions;
        std::string to;
        bool hasExitTime;
        std::string message;
    };
    // Each row has one fault and the text that must name it. The last row has sound names but
    // nothing that could ever make the transition fire.
    const Case cases[] = {
        {{"AnimState = 4"}, "B", false, "condition \"AnimState = 4\": no parameter named 'AnimState = 4'"},
        {{"AnimState == four"}, "B", false, "expected a number after '=='"},
        {{"Health > 2"}, "B", false, "no parameter named 'Health'"},
        {{"Flag > 1"}, "B", false, "'Flag' is a bool"},
        {{"AnimState"}, "B", false, "'AnimState' is an int and needs a comparison"},
        {{"AnimState == 4"}, "Nowhere", false, "leads to no such state"},
        {{}, "B", false, "neither conditions nor an exit time"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        World world;
        LogCapture log;
        AnimatorController c;
        // AnimState starts at 4 so that a faulty condition read leniently as "AnimState == 4"
        // would move the model to B and fail the last check.
        c.AddParameter("AnimState", AnimatorParameterType::Int, 4).AddParameter("Flag", AnimatorParameterType::Bool, 1);
        c.AddState("A");
        c.AddState("B");
        AnimatorTransition& t = c.AddTransition("A", k.to, k.conditions, 0.0f);
        t.hasExitTime = k.hasExitTime;
        auto* anim = GameObject::Create("Model")->AddComponent<Animator>();
        anim->SetController(c);
        EXPECT_TRUE(log.Contains(k.message));
        // Gives a transition that was wrongly kept the frames it needs to fire. The states
        // themselves must survive the fault, so A is still running.
        world.Run(3);
        EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "A");
    }
}

TEST(AnimatorControllerData, DuplicatesBadLengthsAndAMissingDefaultStateFallBackSanely) {
    World world;
    LogCapture log;
    AnimatorController c;
    c.AddParameter("X", AnimatorParameterType::Int).AddParameter("X", AnimatorParameterType::Float);
    // Pushed in directly because the type is stored as text and AddParameter takes only the enum.
    // The unknown type falls back to a float that keeps its default of 2.5.
    c.parameters.push_back({"Y", "double", 2.5f});
    // A length of 0 would leave nothing to divide the time by. It is replaced by 1 s, which is why
    // 30 frames end at 0.5 below.
    c.AddState("A", "", 0.0f);
    c.AddState("A");
    c.AddState("B", "no.such.motion");
    c.defaultState = "Missing";
    auto* anim = GameObject::Create("Model")->AddComponent<Animator>();
    anim->SetController(c);
    EXPECT_TRUE(log.Contains("parameter 'X' is unnamed or declared twice"));
    EXPECT_TRUE(log.Contains("unknown type 'double'"));
    EXPECT_TRUE(log.Contains("state 'A' has length 0"));
    EXPECT_TRUE(log.Contains("state 'A' is unnamed or declared twice"));
    EXPECT_TRUE(log.Contains("unknown motion 'no.such.motion'"));
    EXPECT_TRUE(log.Contains("default state 'Missing' does not exist; starting in 'A'"));
    EXPECT_FLOAT_EQ(anim->GetFloat("Y"), 2.5f);
    world.Run(30);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "A");
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4);  // length 1 s
}

// A small model: a root with an "Arm" child whose pose two clip states set.
struct PoseTest : ::testing::Test {
    World world;
    GameObject* model = GameObject::Create("Model");
    GameObject* arm = GameObject::Create("Arm", &model->transform());
    Animator* anim = nullptr;

    // Two equal keys at the start and the end keep the arm at one pitch whatever the time, so a
    // pose depends only on which states are playing and how they blend.
    static AnimationClip Hold(float degrees) {
        AnimationClip clip;
        clip.channels.push_back({"Arm", "rotation", {{0, {degrees, 0, 0}}, {1, {degrees, 0, 0}}}, false});
        return clip;
    }
    void SetUp() override {
        // A roll about z that neither clip sets, so the rest pose can be told apart from Down as
        // well as from Raised. It is in place before the animator gets its controller.
        arm->transform().SetLocalEulerAngles({0, 0, 10});  // the rest pose
        AnimatorController c;
        c.AddParameter("Up", AnimatorParameterType::Bool);
        c.AddState("Down").clip = Hold(0);
        c.AddState("Raised").clip = Hold(90);
        c.AddState("Still");  // no motion: leaves the model alone
        anim = model->AddComponent<Animator>();
        anim->SetController(c);
    }
    // Reads the pitch off the rotated forward vector, which for pitch p is (0, -sin p, cos p). At
    // 90 degrees that is (0, -1, 0), and atan2(1, 0) gives 90. A roll about z does not show here,
    // so the rest pose needs a different check.
    float ArmPitch() const {
        Vector3 f = arm->transform().localRotation() * Vector3::forward();
        return std::atan2(-f.y, f.z) * Mathf::Rad2Deg;
    }
};

TEST_F(PoseTest, TheModelFollowsTheStateAndBlendsThroughACrossfade) {
    world.Step();
    EXPECT_NEAR(ArmPitch(), 0.0f, 1e-3);
    anim->CrossFade("Raised", 1.0f);
    // Half of the 1 s fade, so the arm is halfway between 0 and 90 degrees.
    world.Run(30);
    EXPECT_NEAR(ArmPitch(), 45.0f, 0.5f);
    world.Run(30);
    EXPECT_NEAR(ArmPitch(), 90.0f, 1e-2);

    // A state without motion keeps the last pose.
    anim->Play("Still");
    world.Run(5);
    EXPECT_NEAR(ArmPitch(), 90.0f, 1e-2);
}

TEST_F(PoseTest, BonesAMotionLeavesOutBlendBackToTheirRestPose) {
    AnimatorController c;
    c.AddState("Raised").clip = Hold(90);
    AnimationClip other;
    // The path "." is the animated object itself. One key is enough for a constant value.
    other.channels.push_back({".", "position", {{0, {0, 1, 0}}}, false});
    c.AddState("Lift").clip = other;  // says nothing about the arm
    anim->SetController(c);
    world.Step();
    anim->CrossFade("Lift", 0.5f);
    world.Run(30);
    Quaternion rest = Quaternion::Euler(0, 0, 10);
    // Compares whole rotations, since ArmPitch would give 0 for the rest pose and for Down alike.
    // The angle is in degrees.
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), rest), 0.05f);
    EXPECT_NEAR(model->transform().localPosition().y, 1.0f, 1e-4);
}

TEST_F(PoseTest, RootMotionMovesTheObjectOnlyWhenApplied) {
    AnimatorController c;
    AnimationClip slide;
    // A velocity rather than a pose: 2 units per second downwards, kept apart from the channels
    // that set a position.
    slide.channels.push_back({"", "rootVelocity", {{0, {0, -2, 0}}}, false});
    c.AddState("Slide").clip = slide;
    anim->SetController(c);
    model->transform().SetPosition({0, 10, 0});

    world.Run(30);
    EXPECT_FLOAT_EQ(model->transform().position().y, 10.0f);
    // The motion of the last frame is reported even when it is not applied, so a caller can use
    // it: -2 / 60, about -0.033.
    EXPECT_NEAR(anim->deltaPosition().y, -2.0f * kFrame, 1e-5);

    anim->applyRootMotion = true;
    // Another 0.5 s at -2 per second lowers the object from 10 to 9. The motion of the first 30
    // frames is not made up for.
    world.Run(30);
    EXPECT_NEAR(model->transform().position().y, 9.0f, 1e-3);
}

TEST(AnimatorEvents, AHandlerMayReplaceTheControllerOrDestroyTheModel) {
    World world;
    GameObject* g = GameObject::Create("Model");
    // Turns false once the object is gone, which the raw pointer g cannot show.
    Ref<GameObject> model(g);
    auto* anim = g->AddComponent<Animator>();
    AnimatorController c = SoldierController();
    anim->SetController(c);
    int changes = 0;
    // Runs from inside the animator's own update. By the time it returns, the controller being
    // evaluated has been replaced and the object marked for destruction, so the animator must not
    // go on with the old states.
    Connection conn = anim->stateChanged.Subscribe([&](const std::string&, const std::string& to) {
        ++changes;
        if (to == "Ride") {
            AnimatorController small;
            small.AddState("Only");
            anim->SetController(small);
            Destroy(g);
        }
    });
    anim->SetInteger("AnimState", 4);
    world.Run(3);
    // Starting the replacement controller in Only is not reported as a change, and the remaining
    // frames add none.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model);
}

}  // namespace
