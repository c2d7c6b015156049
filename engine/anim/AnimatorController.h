#pragma once
// The description an Animator runs: parameters, named states with their motions, and the
// transitions between them. It is plain data, so a template can carry it:
//
//   "controller": {
//     "parameters": [{"name": "AnimState", "type": "int", "defaultValue": 1}],
//     "defaultState": "OnFoot",
//     "states": [
//       {"name": "OnFoot", "motion": "humanoid.walk", "transitions": [{"to": "Ride", "conditions": ["AnimState == 4"]}]},
//       {"name": "Ride", "motion": "humanoid.ride"}
//     ],
//     "anyStateTransitions": [{"to": "Dead", "conditions": ["AnimState == -1"], "duration": 0.1}]
//   }
//
// Conditions read "Param == 4", "Param != 4", "Param > 0.5", "Param < 0.5", "Flag" (a bool that
// is true, or a trigger that is set) and "!Flag". Every condition of a transition must hold.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

// Name as data files spell it: "float", "int", "bool", "trigger".
const char* ToString(AnimatorParameterType type);
bool ParseParameterType(std::string_view text, AnimatorParameterType& out);

struct AnimatorParameter {
    std::string name;
    std::string type = "float";
    float defaultValue = 0;  // ints and bools too (a bool is true when non-zero)
};

struct AnimatorTransition {
    std::string to;
    std::vector<std::string> conditions;
    // With an exit time, the transition waits until the state's normalized time reaches
    // exitTime (in each cycle of a looping state when exitTime < 1).
    bool hasExitTime = false;
    float exitTime = 1.0f;
    float duration = 0.1f;          // crossfade, seconds of animator time
    float offset = 0.0f;            // normalized time the destination starts at
    bool canTransitionToSelf = false;  // only for any-state transitions
};

// Key of a channel: time is normalized over one cycle of the state (0..1).
struct AnimationKey {
    float time = 0;
    Vector3 value;
};

// One animated property of one bone. path is a child path from the animator's object
// ("Torso/LeftArm"); "." is the object itself. property is "rotation" (local Euler
// degrees), "position" (local position) or "rootVelocity" (local units per second, used
// as root motion; path is ignored).
struct AnimationChannel {
    std::string path;
    std::string property = "rotation";
    std::vector<AnimationKey> keys;
    bool smooth = false;  // ease between keys instead of straight lines
};

struct AnimationClip {
    std::vector<AnimationChannel> channels;
};

// A call made on the animator's object by name (SendMessage) when the state's normalized
// time passes time. The argument is the string if set, else the int if non-zero, else the float.
struct AnimationEvent {
    float time = 0;
    std::string function;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

struct AnimatorState {
    std::string name;
    // A procedural motion registered with Motions::Register; when empty, the clip is used
    // (a state with neither leaves the model's pose alone).
    std::string motion;
    AnimationClip clip;
    float length = 1.0f;  // seconds of one cycle at speed 1
    float speed = 1.0f;
    bool loop = true;
    std::vector<AnimatorTransition> transitions;
    std::vector<AnimationEvent> events;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
    std::string defaultState;  // empty: the first state

    // Builders for code. The returned references are valid until the next Add call.
    AnimatorController& AddParameter(std::string name, AnimatorParameterType type, float defaultValue = 0);
    AnimatorState& AddState(std::string name, std::string motion = {}, float length = 1.0f, bool loop = true);
    // Adds to an existing state; logs and returns a scratch transition when from is unknown.
    AnimatorTransition& AddTransition(std::string_view from, std::string to, std::vector<std::string> conditions,
                                      float duration = 0.1f);
    AnimatorTransition& AddAnyStateTransition(std::string to, std::vector<std::string> conditions,
                                              float duration = 0.1f);
    AnimatorState* FindState(std::string_view stateName);
    const AnimatorState* FindState(std::string_view stateName) const;
};

}  // namespace hf
