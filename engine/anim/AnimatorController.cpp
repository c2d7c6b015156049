/*
 * Builds and searches the plain data an Animator runs. The Add functions append to the
 * controller's vectors and hand back references, so callers set the remaining fields through the
 * result. AddTransition looks up its source with FindState, so a state has to be added before the
 * transitions that leave it. Target names and conditions are stored as given, without checking
 * that they refer to anything.
 */
#include "engine/anim/AnimatorController.h"

#include "engine/core/Log.h"

namespace hf {

const char* ToString(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
        // Float shares this branch with values outside the enum, so the result is never null.
        default: return "float";
    }
}

// Matching is exact, so "Int" is rejected. On failure out keeps whatever the caller had in it.
bool ParseParameterType(std::string_view text, AnimatorParameterType& out) {
    if (text == "float") out = AnimatorParameterType::Float;
    else if (text == "int") out = AnimatorParameterType::Int;
    else if (text == "bool") out = AnimatorParameterType::Bool;
    else if (text == "trigger") out = AnimatorParameterType::Trigger;
    else return false;
    return true;
}

AnimatorController& AnimatorController::AddParameter(std::string n, AnimatorParameterType type, float defaultValue) {
    // The type is stored by its data-file spelling, so parameters built in code look the same as
    // loaded ones.
    parameters.push_back({std::move(n), ToString(type), defaultValue});
    return *this;
}

AnimatorState& AnimatorController::AddState(std::string n, std::string motion, float length, bool loop) {
    AnimatorState s;
    s.name = std::move(n);
    s.motion = std::move(motion);
    s.length = length;
    s.loop = loop;
    states.push_back(std::move(s));
    return states.back();
}

AnimatorTransition& AnimatorController::AddTransition(std::string_view from, std::string to,
                                                      std::vector<std::string> conditions, float duration) {
    AnimatorState* s = FindState(from);
    if (!s) {
        Log::Error("AnimatorController '" + name + "': AddTransition from unknown state '" + std::string(from) +
                   "'; add the state first");
        static AnimatorTransition scratch;
        // The scratch object is shared by all failed calls. Clearing it keeps edits made through
        // one failed call from showing up in the next.
        scratch = {};
        return scratch;
    }
    s->transitions.push_back({});
    AnimatorTransition& t = s->transitions.back();
    t.to = std::move(to);
    t.conditions = std::move(conditions);
    t.duration = duration;
    return t;
}

AnimatorTransition& AnimatorController::AddAnyStateTransition(std::string to, std::vector<std::string> conditions,
                                                              float duration) {
    anyStateTransitions.push_back({});
    AnimatorTransition& t = anyStateTransitions.back();
    t.to = std::move(to);
    t.conditions = std::move(conditions);
    t.duration = duration;
    return t;
}

AnimatorState* AnimatorController::FindState(std::string_view n) {
    // With duplicate names the state added first wins.
    for (auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

const AnimatorState* AnimatorController::FindState(std::string_view n) const {
    for (auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

}  // namespace hf
