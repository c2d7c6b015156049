/*
 * Loads an animator from template JSON and checks that its settings, controller, clip and events
 * work on the objects built from it. A template is parsed once and instantiated twice, and the two
 * animators are driven apart to show that they share no state. The second test calls methods by
 * name through the Registry, so a component's methods must be registered before a state's events
 * can reach them.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"

using namespace hf;

namespace {

// A soldier body template as the content writes it: the controller travels with it.
constexpr const char* kSoldierBody = R"({"root": {"name": "Body", "components": [{
  "type": "Animator", "speed": 2, "applyRootMotion": true, "updateMode": 1,
  "controller": {
    "name": "EnemyAnimator",
    "parameters": [{"name": "AnimState", "type": "int", "defaultValue": 1}, {"name": "RopeSlide", "type": "trigger"}],
    "defaultState": "OnFoot",
    "states": [
      {"name": "Ride"},
      {"name": "OnFoot", "transitions": [{"to": "Ride", "conditions": ["AnimState == 4"], "duration": 0}]},
      {"name": "Wave", "length": 0.5, "loop": false,
       "clip": {"channels": [{"path": ".", "property": "rotation", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]}]},
       "events": [{"time": 1, "function": "Waved"}]}
    ],
    "anyStateTransitions": [{"to": "Wave", "conditions": ["RopeSlide"], "duration": 0}]
  }}]}})";

TEST(AnimRegistration, ATemplateCarriesItsAnimatorAndController) {
    // Comes before the parse, so that the "Animator" type in the JSON is known.
    RegisterAnimComponents();
    World world;
    LogCapture log;
    std::string error;
    Prefab body = Prefabs::FromJsonText("SoldierBody", kSoldierBody, &error);
    ASSERT_TRUE(body) << error;
    GameObject* a = Instantiate(body);
    GameObject* b = Instantiate(body);
    ASSERT_TRUE(a && b);
    auto* anim = a->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_FLOAT_EQ(anim->speed, 2.0f);
    EXPECT_TRUE(anim->applyRootMotion);
    EXPECT_EQ(anim->updateMode, AnimatorUpdateMode::UnscaledTime);
    // Ride is listed first in the JSON, so this shows that defaultState decides the start.
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "OnFoot");
    EXPECT_EQ(anim->GetInteger("AnimState"), 1);

    anim->SetInteger("AnimState", 4);
    b->GetComponent<Animator>()->SetTrigger("RopeSlide");
    // 20 frames at speed 2 are about 0.67 s, past Wave's end, and a state that does not loop holds
    // its last pose. Reaching the full 90 degrees also shows that key times are fractions of the
    // state: read as seconds, the key at 1 would lie beyond the 0.5 s length.
    world.Run(20);  // Wave lasts 0.25 s at speed 2
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "Ride");
    EXPECT_EQ(b->GetComponent<Animator>()->GetCurrentAnimatorStateInfo().name, "Wave");
    EXPECT_NEAR(Quaternion::Angle(b->transform().rotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.1f);
    // Any logged line fails the test, with its text as the message.
    for (auto& line : log.lines()) ADD_FAILURE() << line.text;
}

// Receives the calls that a state's events make on its object.
struct EventLog : Component {
    std::vector<std::string> calls;
    void Footstep() { calls.push_back("Footstep"); }
    void Shake(float i) { calls.push_back("Shake " + std::to_string(static_cast<int>(i))); }
    void Sound(const std::string& s) { calls.push_back("Sound " + s); }
};

TEST(AnimatorEvents, StateEventsCallTheObjectByNameOncePerCycle) {
    Registry::Register<EventLog>("EventLog")
        .Method("Footstep", &EventLog::Footstep)
        .Method("Shake", &EventLog::Shake)
        .Method("Sound", &EventLog::Sound);
    World world;
    GameObject* g = GameObject::Create("Model");
    auto* log = g->AddComponent<EventLog>();
    AnimatorController c;
    AnimatorState& walk = c.AddState("Walk", "", 1.0f, true);
    // Listed out of time order on purpose: Sound at 0 must still be called before Footstep at 0.5.
    walk.events = {{0.5f, "Footstep", "", 0, 0}, {0.0f, "Sound", "step", 0, 0}};
    AnimatorState& fire = c.AddState("Fire", "", 0.5f, false);
    fire.events = {{0.2f, "Shake", "", 0, 3}};
    auto* anim = g->AddComponent<Animator>();
    anim->SetController(c);

    // Sound is due at 0, 1 and 2 s and Footstep at 0.5, 1.5 and 2.5 s, the last one on the final
    // frame.
    world.Run(150);  // 2.5 cycles
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Sound step", "Footstep", "Sound step", "Footstep", "Sound step",
                                                    "Footstep"}));
    log->calls.clear();
    anim->Play("Fire");
    // Twice the length of Fire, so a repeat of the event would show.
    world.Run(60);  // a non-looping state fires its events once
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Shake 3"}));
}

}  // namespace
