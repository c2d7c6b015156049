#pragma once
// Motions: what a state does to a model. A motion samples a pose for a normalized time and
// the animator writes it into the model's child transforms, blending two poses during a
// crossfade. Motions are either data (AnimationClip keys) or code registered by name:
//
//   Motions::Register("turret.spin", [](const MotionContext& c, Pose& p) {
//       p.SetLocalEulerAngles("Barrel", {0, c.normalizedTime * 360.0f, 0});
//   });
//
// Bones a pose leaves out go back to their rest pose (the local values they had when the
// animator first touched them) during a blend.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class Animator;
struct AnimationClip;

struct MotionContext {
    const Animator& animator;    // parameters can shape a motion (a walk's speed)
    std::string_view state;
    float normalizedTime;        // cycles since the state began; a motion wraps or clamps it itself
    float stateSeconds;          // seconds of animator time since the state began
    float length;                // seconds of one cycle
    bool loop;
    // Position within the cycle: wrapped to [0, 1) for looping states, clamped to [0, 1] otherwise.
    float cycle() const;
};

// Collects the local values a motion wants for its bones.
class Pose {
public:
    void SetLocalRotation(std::string_view bone, const Quaternion& rotation);
    void SetLocalEulerAngles(std::string_view bone, const Vector3& degrees);
    void SetLocalPosition(std::string_view bone, const Vector3& position);
    // Root motion, in the animator object's local space, units per second.
    void SetRootVelocity(const Vector3& localVelocity) { _rootVelocity = localVelocity; }
    Vector3 rootVelocity() const { return _rootVelocity; }

    struct Bone {
        bool hasRotation = false, hasPosition = false;
        Quaternion rotation;
        Vector3 position;
    };
    // Maps a bone path to the animator's bone index (-1: no such bone).
    class Resolver {
    public:
        virtual ~Resolver() = default;
        virtual int ResolveBone(std::string_view path) = 0;
    };
    void Begin(Resolver* resolver);
    const std::vector<Bone>& bones() const { return _bones; }
    const std::vector<int>& touched() const { return _touched; }

private:
    Bone* Slot(std::string_view bone);
    Resolver* _resolver = nullptr;
    std::vector<Bone> _bones;
    std::vector<int> _touched;
    Vector3 _rootVelocity;
};

class PoseDriver {
public:
    virtual ~PoseDriver() = default;
    virtual void Sample(const MotionContext& context, Pose& pose) = 0;
};

using MotionFunction = std::function<void(const MotionContext&, Pose&)>;

// Samples an AnimationClip: keys are interpolated per channel at the cycle position.
class ClipDriver final : public PoseDriver {
public:
    explicit ClipDriver(const AnimationClip& clip);
    void Sample(const MotionContext& context, Pose& pose) override;
    bool empty() const;

private:
    struct Channel;
    std::vector<std::shared_ptr<const Channel>> _channels;
};

// Process-wide table of named motions, filled by the game at start-up.
class Motions {
public:
    static void Register(std::string name, std::shared_ptr<PoseDriver> driver);
    static void Register(std::string name, MotionFunction function);
    static std::shared_ptr<PoseDriver> Find(std::string_view name);
    static std::vector<std::string> Names();
};

}  // namespace hf
