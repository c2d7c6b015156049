#pragma once
// Animator: runs an AnimatorController on an object. Game code sets parameters; transitions
// whose conditions hold move the animator between states, crossfading their motions, and
// the model's child transforms follow the current pose.
//
//   auto* anim = body->AddComponent<Animator>();
//   anim->SetController(soldierController);
//   anim->SetInteger("AnimState", 4);   // riding
//
// The animators of a world advance together once per frame, after LateUpdate, on game
// time (or real time with updateMode UnscaledTime), scaled by speed. Parameters set at any
// point of a frame take effect in that frame's evaluation.
#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

class PoseDriver;

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 1 };

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // cycles since the state began (keeps growing past 1)
    float length = 0;          // seconds of one cycle
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // Data (registered as "Animator").
    AnimatorController controller;
    float speed = 1.0f;
    bool applyRootMotion = false;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    // When false, deactivating the object resets states and parameters on its next activation.
    bool keepAnimatorStateOnDisable = false;

    // Replaces the controller; states and parameters start afresh.
    void SetController(const AnimatorController& c);
    // Rebuilds from `controller` after it was edited in place.
    void Rebind();
    bool hasController() const;

    // Parameters. Unknown names and wrong types are logged once per name and ignored;
    // getters of unknown names read 0 / false.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    // Reads bools and triggers.
    bool GetBool(std::string_view name) const;
    // A trigger stays set until a transition uses it or it is reset.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // Jumps to a state now, dropping any crossfade. Unknown states are logged and ignored.
    void Play(std::string_view state, float normalizedTime = 0.0f);
    // Blends from the current state into another over `seconds` of animator time.
    void CrossFade(std::string_view state, float seconds, float normalizedTimeOffset = 0.0f);

    AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
    // The crossfade's destination; empty name when not in a transition.
    AnimatorStateInfo GetNextAnimatorStateInfo() const;
    bool IsInTransition() const;
    // 0..1 progress of the running crossfade (0 when none).
    float transitionProgress() const;

    // Root motion of the last evaluation, in world space (applied to the object only with applyRootMotion).
    Vector3 deltaPosition() const { return _deltaPosition; }

    // Advances by dt seconds (before speed) and writes the pose. The world calls it every
    // frame for enabled animators; tests and tools may call it directly.
    void Evaluate(float dt);

    // Raised when a state begins (at the start of its crossfade): previous, next.
    Event<const std::string&, const std::string&> stateChanged;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    Vector3 _deltaPosition;
    bool _resetOnEnable = false;
    class World* _world = nullptr;
    int _slot = -1;
    friend class AnimatorSystem;
};

// Registers Animator and the controller's data structs with the data registry, and the stock motions.
void RegisterAnimComponents();

}  // namespace hf
