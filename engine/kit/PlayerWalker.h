#pragma once
// The player's body: a capsule moved kinematically over the physics world. It walks,
// sprints, crouches, goes prone, jumps, leans and holds its breath; every frame it sweeps
// spheres along the move to stop at walls and slide along them, casts a sphere down to find
// the ground (steps up to stepOffset, slopes up to slopeLimit), and one up before rising.
//
// Inputs are plain fields. With readInput on, Update fills them from the inputs the game
// names for walking, jumping, crouching, lying down and leaning (KitConfig.h; Left Shift
// sprints and, while aiming, holds the breath). A game input mapping turns readInput off and writes the fields itself before
// this component's Update.
//
// Units: metres, seconds, degrees.
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

class CapsuleCollider;

class PlayerWalker : public Component {
public:
    // ---- data ----------------------------------------------------------------------------
    float walkSpeed = 4.0f;            // m/s, standing, forward or sideways
    float sprintSpeed = 7.0f;          // m/s
    float crouchSpeed = 2.0f;          // m/s
    float proneSpeed = 0.9f;           // m/s
    float backwardSpeedFactor = 0.7f;  // speeds are multiplied by this while moving backwards
    float jumpSpeed = 5.0f;            // m/s upwards at take-off
    float gravity = 20.0f;             // m/s², pulls while in the air
    float acceleration = 30.0f;        // m/s² towards the wanted horizontal velocity on the ground
    float airControl = 0.3f;           // fraction of acceleration while in the air
    float standingHeight = 1.8f;       // capsule height, caps included
    float crouchHeight = 1.15f;
    float proneHeight = 0.55f;
    float capsuleRadius = 0.3f;
    float eyeBelowTop = 0.12f;         // the eyes (camera) sit this far under the top of the capsule
    float heightSpeed = 5.0f;          // m/s at which the capsule and the eyes change height
    float stepOffset = 0.35f;          // m: ledges up to this high are stepped onto
    float slopeLimit = 50.0f;          // degrees: steeper ground is slid off
    float leanDistance = 0.35f;        // m the eyes move sideways at full lean
    float leanAngle = 12.0f;           // degrees of roll at full lean
    float leanSpeed = 6.0f;            // full leans per second
    float holdBreathTime = 4.0f;       // s the breath can be held
    float breathRecoverTime = 3.0f;    // s to refill the breath from empty
    int collisionMask = -1;            // layers that block the body (its own layer is left out)
    bool toggleCrouch = true;          // a press of Crouch or Prone toggles the pose; off: hold
    bool readInput = true;
    Ref<GameObject> eyes;              // the camera pivot: raised and lowered with the pose
    Ref<GameObject> leanObj;           // leans with the eyes (its collider is what soldiers aim at)

    // ---- inputs (set every frame) --------------------------------------------------------
    float inputX = 0;            // -1 left .. 1 right
    float inputY = 0;            // -1 back .. 1 forward
    bool sprintHold = false;
    bool jumpPress = false;
    bool crouchHold = false;
    bool proneHold = false;
    bool leanLeftHold = false;
    bool leanRightHold = false;
    bool holdBreathHold = false;
    bool cancelSprint = false;   // while set, no sprint (death, restarts, scripted scenes)
    float speedFactor = 1.0f;    // multiplies every speed (the game's slow motion sets 2)
    bool zoomed = false;         // aiming: no sprint; the breath can be held

    // ---- state ---------------------------------------------------------------------------
    bool grounded = false;
    bool crouched = false;
    bool prone = false;
    bool jumping = false;        // left the ground by a jump and not landed yet
    bool sprintActive = false;
    bool holdingBreath = false;
    bool proneMoving = false;    // prone and moving: the weapon is down
    bool hideWeapon = false;     // sprinting or prone-moving: no firing
    bool canRun = true;          // sprinting is allowed at all
    float currentSpeed = 0;      // m/s: the speed chosen for this frame's input (0 when still)
    float lean = 0;              // -1 full left .. 1 full right
    float breath = 1;            // 0..1 of holdBreathTime left
    float lastSprintStopTime = -10;  // game time at which the last sprint ended
    Vector3 velocity;            // m/s
    Ref<CapsuleCollider> capsule;    // found on the object when not set

    Event<PlayerWalker&> jumped;
    Event<PlayerWalker&, float> landed;  // with the fall speed, m/s

    // Capsule height now (eases between the poses' heights).
    float height() const { return _height; }
    // Height of the eyes above the feet now, and its difference from standing (negative).
    float eyeHeight() const { return _height - eyeBelowTop; }
    float heightModifier() const { return _height - standingHeight; }
    // Pose height the capsule is heading for.
    float targetHeight() const;
    // The move input has a forward or backward part.
    bool hasForwardInput() const { return inputY > 0.1f || inputY < -0.1f; }
    // Stops all movement input and sprinting (death, restarts).
    void StopInput();
    // Moves the feet to `position` at once, with no sweep, and zeroes the velocity.
    void Teleport(const Vector3& position);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ReadInput();
    void UpdatePose(float dt);
    void UpdateLean(float dt);
    void UpdateBreath(float dt);
    void Move(float dt);
    bool FitsHeight(float h) const;
    void ApplyCapsule();
    int EffectiveMask() const;

    float _height = 1.8f;
    bool _crouchWasHeld = false;
    bool _proneWasHeld = false;
    bool _wasGrounded = false;
    bool _breathSpent = false;
    Vector3 _eyesRest;     // local position of the eyes when standing and not leaning
    Quaternion _eyesRestRotation;
    bool _eyesRestTaken = false;
};

}  // namespace hf
