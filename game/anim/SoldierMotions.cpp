// Procedural poses of the primitive humanoid: enough body language to read a soldier's
// state from a distance (walking, riding, sliding down a rope, falling dead).
#include "game/anim/SoldierMotions.h"

#include <cmath>

#include "engine/anim/Motion.h"

namespace hf {

namespace {
constexpr const char* kBody = "Body";
constexpr const char* kTorso = "Body/Torso";
constexpr const char* kHead = "Body/Torso/Head";
constexpr const char* kLeftArm = "Body/Torso/LeftArm";
constexpr const char* kRightArm = "Body/Torso/RightArm";
constexpr const char* kLeftLeg = "Body/LeftLeg";
constexpr const char* kRightLeg = "Body/RightLeg";

float Wave(const MotionContext& c, float phase = 0.0f) {
    return std::sin((c.cycle() + phase) * 2.0f * Mathf::PI);
}

// Limb pitch in degrees about the local X axis; negative swings a hanging limb forward.
void Limb(Pose& p, const char* bone, float pitch, float roll = 0.0f) { p.SetLocalEulerAngles(bone, {pitch, 0, roll}); }

void Stride(const MotionContext& c, Pose& p, float legSwing, float armSwing, float lean) {
    float w = Wave(c);
    p.SetLocalEulerAngles(kBody, {0, 0, 0});
    p.SetLocalEulerAngles(kTorso, {lean, 0, 0});
    p.SetLocalEulerAngles(kHead, {-lean * 0.5f, 0, 0});
    Limb(p, kLeftLeg, legSwing * w);
    Limb(p, kRightLeg, -legSwing * w);
    Limb(p, kLeftArm, -armSwing * w);
    Limb(p, kRightArm, armSwing * w);
}
}  // namespace

void RegisterSoldierMotions() {
    Motions::Register("humanoid.idle", [](const MotionContext& c, Pose& p) {
        float breath = Wave(c);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {1.5f * breath, 0, 0});
        p.SetLocalEulerAngles(kHead, {0, 0, 0});
        Limb(p, kLeftArm, -20.0f, 0);   // rifle held low
        Limb(p, kRightArm, -35.0f, 0);
        Limb(p, kLeftLeg, 0);
        Limb(p, kRightLeg, 0);
    });
    Motions::Register("humanoid.walk", [](const MotionContext& c, Pose& p) { Stride(c, p, 25.0f, 18.0f, 4.0f); });
    Motions::Register("humanoid.run", [](const MotionContext& c, Pose& p) { Stride(c, p, 45.0f, 35.0f, 12.0f); });
    Motions::Register("humanoid.ride", [](const MotionContext& c, Pose& p) {
        // Seated: thighs forward, a slight sway with the vehicle.
        p.SetLocalEulerAngles(kBody, {0, 0, 1.5f * Wave(c)});
        p.SetLocalEulerAngles(kTorso, {0, 0, 0});
        p.SetLocalEulerAngles(kHead, {0, 0, 0});
        Limb(p, kLeftLeg, -85.0f);
        Limb(p, kRightLeg, -85.0f);
        Limb(p, kLeftArm, -40.0f);
        Limb(p, kRightArm, -55.0f);
    });
    Motions::Register("humanoid.getoff", [](const MotionContext& c, Pose& p) {
        // From seated to standing over one cycle, with a crouch in the middle.
        float t = c.cycle();
        float k = t * t * (3.0f - 2.0f * t);
        float crouch = std::sin(t * Mathf::PI);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {15.0f * crouch, 0, 0});
        p.SetLocalEulerAngles(kHead, {0, 0, 0});
        Limb(p, kLeftLeg, Mathf::LerpUnclamped(-85.0f, 0.0f, k) - 20.0f * crouch);
        Limb(p, kRightLeg, Mathf::LerpUnclamped(-85.0f, 0.0f, k) - 20.0f * crouch);
        Limb(p, kLeftArm, Mathf::LerpUnclamped(-40.0f, -20.0f, k));
        Limb(p, kRightArm, Mathf::LerpUnclamped(-55.0f, -35.0f, k));
    });
    Motions::Register("humanoid.rope", [](const MotionContext& c, Pose& p) {
        // Hands over head on the rope, legs together; slides down when root motion is on.
        float w = Wave(c);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {0, 0, 0});
        p.SetLocalEulerAngles(kHead, {-10.0f, 0, 0});
        Limb(p, kLeftArm, -170.0f + 5.0f * w);
        Limb(p, kRightArm, -170.0f - 5.0f * w);
        Limb(p, kLeftLeg, -15.0f);
        Limb(p, kRightLeg, -10.0f);
        p.SetRootVelocity({0, -3.0f, 0});
    });
    Motions::Register("humanoid.die", [](const MotionContext& c, Pose& p) {
        // Topples backwards over one cycle (non-looping states hold the last frame).
        float t = c.cycle();
        float k = t * t;  // accelerating fall
        p.SetLocalEulerAngles(kBody, {-90.0f * k, 0, 0});
        p.SetLocalEulerAngles(kTorso, {-10.0f * k, 0, 0});
        p.SetLocalEulerAngles(kHead, {-20.0f * k, 0, 0});
        Limb(p, kLeftArm, -60.0f * k, 40.0f * k);
        Limb(p, kRightArm, -60.0f * k, -40.0f * k);
        Limb(p, kLeftLeg, -10.0f * k);
        Limb(p, kRightLeg, 5.0f * k);
    });
}

}  // namespace hf
