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
constexpr const char* kLeftArm2 = "Body/Torso/LeftArm/LeftForearm";
constexpr const char* kRightArm2 = "Body/Torso/RightArm/RightForearm";
constexpr const char* kLeftLeg = "Body/LeftLeg";
constexpr const char* kRightLeg = "Body/RightLeg";
constexpr const char* kLeftShin = "Body/LeftLeg/LeftShin";
constexpr const char* kRightShin = "Body/RightLeg/RightShin";

float Wave(const MotionContext& c, float phase = 0.0f) {
    return std::sin((c.cycle() + phase) * 2.0f * Mathf::PI);
}

// Limb pitch in degrees about the local X axis; negative swings a hanging limb forward.
void Limb(Pose& p, const char* bone, float pitch, float roll = 0.0f) { p.SetLocalEulerAngles(bone, {pitch, 0, roll}); }

// Both hands on the rifle: the right forearm level and forward (the rifle rides on it), the
// left arm reaching across to the handguard. `raise` lifts the muzzle from low ready (0) to
// the shoulder (1); `bob` nods the whole carry with the stride.
void Carry(Pose& p, float raise, float bob = 0.0f) {
    float up = Mathf::LerpUnclamped(0.0f, 1.0f, raise);
    p.SetLocalEulerAngles(kRightArm, {-30.0f - 40.0f * up + bob, 0, -8.0f});
    p.SetLocalEulerAngles(kRightArm2, {-60.0f + 20.0f * up, 0, 0});
    p.SetLocalEulerAngles(kLeftArm, {-55.0f - 25.0f * up + bob, 0, 30.0f});
    p.SetLocalEulerAngles(kLeftArm2, {-35.0f + 10.0f * up, 0, 0});
}

void Legs(Pose& p, float left, float right, float leftKnee = 0.0f, float rightKnee = 0.0f) {
    Limb(p, kLeftLeg, left);
    Limb(p, kRightLeg, right);
    Limb(p, kLeftShin, leftKnee);
    Limb(p, kRightShin, rightKnee);
}

// Knees stay straight in the stride: a limb bent against its hinge when the ragdoll takes
// over starts the fall with the joints pulling apart.
void Stride(const MotionContext& c, Pose& p, float legSwing, float lean) {
    float w = Wave(c);
    p.SetLocalEulerAngles(kBody, {0, 0, 0});
    p.SetLocalEulerAngles(kTorso, {lean, 0, 0});
    p.SetLocalEulerAngles(kHead, {-lean * 0.5f, 0, 0});
    Legs(p, legSwing * w, -legSwing * w);
    Carry(p, 0.0f, 3.0f * Wave(c, 0.5f) * (legSwing / 25.0f));
}
}  // namespace

void RegisterSoldierMotions() {
    Motions::Register("humanoid.idle", [](const MotionContext& c, Pose& p) {
        float breath = Wave(c);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {1.5f * breath, 0, 0});
        p.SetLocalEulerAngles(kHead, {0, 0, 0});
        Legs(p, 0, 0);
        Carry(p, 0.0f, breath);
    });
    Motions::Register("humanoid.walk", [](const MotionContext& c, Pose& p) { Stride(c, p, 25.0f, 4.0f); });
    Motions::Register("humanoid.run", [](const MotionContext& c, Pose& p) { Stride(c, p, 45.0f, 14.0f); });
    Motions::Register("humanoid.crouch", [](const MotionContext& c, Pose& p) {
        // Down on one knee: the body drops by the bent legs, rifle at low ready.
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalPosition(kBody, {0, 0.55f, 0});
        p.SetLocalEulerAngles(kTorso, {12.0f + 1.0f * Wave(c), 0, 0});
        p.SetLocalEulerAngles(kHead, {-10.0f, 0, 0});
        Legs(p, -80.0f, 5.0f, 80.0f, 95.0f);
        Carry(p, 0.3f);
    });
    // Aim and fire keep the walking lean and straight knees: the hit zones stay where a
    // marksman expects them, and a ragdoll taking over from either starts from a sound pose.
    Motions::Register("humanoid.aim", [](const MotionContext& c, Pose& p) {
        // Rifle shouldered, feet a little apart; a slight sway.
        float sway = Wave(c);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {4.0f, 0.8f * sway, 0});
        p.SetLocalEulerAngles(kHead, {-2.0f, 0, 0});
        Legs(p, 0.0f, 0.0f);
        Carry(p, 1.0f, 0.4f * sway);
    });
    Motions::Register("humanoid.fire", [](const MotionContext& c, Pose& p) {
        // Shouldered, with the recoil kick at the start of each cycle.
        float t = c.cycle();
        float kick = std::exp(-t * 14.0f);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {4.0f - 3.0f * kick, 0, 0});
        p.SetLocalEulerAngles(kHead, {-2.0f + 1.5f * kick, 0, 0});
        Legs(p, 0.0f, 0.0f);
        Carry(p, 1.0f, -6.0f * kick);
    });
    Motions::Register("humanoid.shamble", [](const MotionContext& c, Pose& p) {
        // The walkers' gait: hunched, arms reaching out, the right leg dragged behind a lurching
        // left, the body rolling over onto each step and the head lolling.
        float w = Wave(c), lurch = std::max(0.0f, w);
        p.SetLocalEulerAngles(kBody, {0, 6.0f * w, 7.0f * w});
        p.SetLocalEulerAngles(kTorso, {18.0f + 6.0f * lurch, 0, -4.0f * w});
        p.SetLocalEulerAngles(kHead, {-12.0f, 8.0f * Wave(c, 0.3f), 18.0f + 6.0f * w});
        Legs(p, -28.0f * w, 8.0f * w + 6.0f, 15.0f * lurch, 10.0f);
        p.SetLocalEulerAngles(kLeftArm, {-75.0f + 10.0f * w, 0, 8.0f});
        p.SetLocalEulerAngles(kRightArm, {-85.0f - 8.0f * w, 0, -4.0f});
        Limb(p, kLeftArm2, -15.0f - 10.0f * lurch);
        Limb(p, kRightArm2, -5.0f);
    });
    Motions::Register("humanoid.strike", [](const MotionContext& c, Pose& p) {
        // Both arms raised high and clubbed down across the body; the torso throws its weight
        // forward into the blow, which lands a little past a third of the way through.
        float t = c.cycle();
        float raise = t < 0.35f ? t / 0.35f : std::max(0.0f, 1.0f - (t - 0.35f) / 0.25f);
        float lunge = t < 0.35f ? 0.0f : std::max(0.0f, 1.0f - (t - 0.35f) / 0.65f);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {10.0f + 25.0f * lunge - 8.0f * raise, 0, 0});
        p.SetLocalEulerAngles(kHead, {-15.0f, 0, 10.0f});
        Legs(p, -20.0f * lunge, 12.0f, 20.0f * lunge, 8.0f);
        p.SetLocalEulerAngles(kLeftArm, {-60.0f - 110.0f * raise, 0, 12.0f});
        p.SetLocalEulerAngles(kRightArm, {-60.0f - 110.0f * raise, 0, -12.0f});
        Limb(p, kLeftArm2, -20.0f - 40.0f * raise);
        Limb(p, kRightArm2, -20.0f - 40.0f * raise);
    });
    Motions::Register("humanoid.ride", [](const MotionContext& c, Pose& p) {
        // Seated: thighs forward, a slight sway with the vehicle.
        p.SetLocalEulerAngles(kBody, {0, 0, 1.5f * Wave(c)});
        p.SetLocalEulerAngles(kTorso, {0, 0, 0});
        p.SetLocalEulerAngles(kHead, {0, 0, 0});
        Limb(p, kLeftLeg, -85.0f);
        Limb(p, kRightLeg, -85.0f);
        Limb(p, kLeftShin, 80.0f);
        Limb(p, kRightShin, 80.0f);
        Carry(p, 0.0f);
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
        Limb(p, kLeftShin, Mathf::LerpUnclamped(80.0f, 0.0f, k) + 40.0f * crouch);
        Limb(p, kRightShin, Mathf::LerpUnclamped(80.0f, 0.0f, k) + 40.0f * crouch);
        Carry(p, 0.0f);
    });
    Motions::Register("humanoid.rope", [](const MotionContext& c, Pose& p) {
        // Hands over head on the rope, legs together; slides down when root motion is on.
        float w = Wave(c);
        p.SetLocalEulerAngles(kBody, {0, 0, 0});
        p.SetLocalEulerAngles(kTorso, {0, 0, 0});
        p.SetLocalEulerAngles(kHead, {-10.0f, 0, 0});
        Limb(p, kLeftArm, -170.0f + 5.0f * w);
        Limb(p, kRightArm, -170.0f - 5.0f * w);
        Limb(p, kLeftArm2, 0);
        Limb(p, kRightArm2, 0);
        Limb(p, kLeftShin, 10.0f);
        Limb(p, kRightShin, 5.0f);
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
        Limb(p, kLeftArm2, -20.0f * k);
        Limb(p, kRightArm2, -30.0f * k);
        Limb(p, kLeftShin, 15.0f * k);
        Limb(p, kRightShin, 5.0f * k);
        Limb(p, kLeftLeg, -10.0f * k);
        Limb(p, kRightLeg, 5.0f * k);
    });
}

}  // namespace hf
