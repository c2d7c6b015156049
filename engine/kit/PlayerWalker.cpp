#include "engine/kit/PlayerWalker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/kit/KitConfig.h"
#include "engine/physics/Collider.h"

namespace hf {

namespace {
// Gap kept between the capsule and what it touches, so the next frame's casts start clear
// of the surface instead of inside it (a cast from inside a collider does not see it).
constexpr float kSkin = 0.02f;
constexpr QueryTriggerInteraction kSolidOnly = QueryTriggerInteraction::Ignore;
}  // namespace

void PlayerWalker::Awake() {
    if (!capsule) capsule = Ref<CapsuleCollider>(GetComponent<CapsuleCollider>());
    if (!capsule) capsule = Ref<CapsuleCollider>(gameObject().AddComponent<CapsuleCollider>());
    _height = standingHeight;
    ApplyCapsule();
}

void PlayerWalker::Start() {
    if (GameObject* e = eyes.get()) {
        _eyesRest = e->transform().localPosition();
        _eyesRestRotation = e->transform().localRotation();
        _eyesRestTaken = true;
    }
}

int PlayerWalker::EffectiveMask() const {
    int mask = collisionMask & ~(1 << 2);  // "Ignore Raycast" never blocks
    // The body's own layer is left out so its capsule, which the physics world only moves at
    // the next step, can never stop it. Layer 0 is the world's own and cannot be left out.
    if (gameObject().layer() != 0) mask &= ~(1 << gameObject().layer());
    return mask;
}

void PlayerWalker::ApplyCapsule() {
    CapsuleCollider* c = capsule.get();
    if (!c) return;
    c->radius = capsuleRadius;
    c->height = std::max(_height, capsuleRadius * 2.0f);
    c->center = Vector3(0, c->height * 0.5f, 0);
    c->direction = 1;
}

float PlayerWalker::targetHeight() const {
    if (prone) return proneHeight;
    if (crouched) return crouchHeight;
    return standingHeight;
}

void PlayerWalker::StopInput() {
    inputX = inputY = 0;
    sprintHold = false;
    jumpPress = false;
    cancelSprint = true;
    sprintActive = false;
}

void PlayerWalker::Teleport(const Vector3& position) {
    transform().SetPosition(position);
    velocity = Vector3::zero();
    grounded = false;
    jumping = false;
}

void PlayerWalker::ReadInput() {
    const KitInputNames& in = KitSettings().input;
    auto axis = [](const std::string& pos, const std::string& neg, const std::string& stick) {
        float v = (KitButton(pos) ? 1.0f : 0.0f) - (KitButton(neg) ? 1.0f : 0.0f);
        return Mathf::Clamp(v + KitAxisRaw(stick), -1.0f, 1.0f);
    };
    inputX = axis(in.right, in.left, in.moveX);
    inputY = axis(in.forward, in.back, in.moveY);
    jumpPress = KitButtonDown(in.jump);
    crouchHold = KitButton(in.crouch);
    proneHold = KitButton(in.prone);
    leanLeftHold = KitButton(in.leanLeft);
    leanRightHold = KitButton(in.leanRight);
    sprintHold = Input::GetKey(KeyCode::LeftShift);
    holdBreathHold = sprintHold;
}

// Whether the capsule can grow to height h where it stands: a sphere swept up from the
// top cap must meet nothing within the growth.
bool PlayerWalker::FitsHeight(float h) const {
    if (h <= _height + 1e-4f) return true;
    const float r = capsuleRadius * 0.95f;
    Vector3 top = transform().position() + Vector3::up() * std::max(_height - capsuleRadius, capsuleRadius);
    RaycastHit hit;
    return !Physics::SphereCast(top, r, Vector3::up(), hit, h - _height + kSkin, EffectiveMask(), kSolidOnly);
}

void PlayerWalker::UpdatePose(float dt) {
    const bool crouchDown = crouchHold && !_crouchWasHeld;
    const bool proneDown = proneHold && !_proneWasHeld;
    _crouchWasHeld = crouchHold;
    _proneWasHeld = proneHold;

    bool wantCrouch = crouched, wantProne = prone;
    if (toggleCrouch) {
        if (proneDown) {
            wantProne = !prone;
            wantCrouch = false;
        }
        if (crouchDown) {
            wantCrouch = prone ? true : !crouched;
            wantProne = false;
        }
        // Jumping out of a low pose stands up one step instead of leaving the ground.
        if (jumpPress && (crouched || prone)) {
            wantCrouch = prone;
            wantProne = false;
        }
    } else {
        wantProne = proneHold;
        wantCrouch = crouchHold && !proneHold;
    }
    if (!grounded) wantProne = false;

    // Rising is only allowed where the taller capsule fits.
    float wantHeight = wantProne ? proneHeight : (wantCrouch ? crouchHeight : standingHeight);
    if (FitsHeight(wantHeight)) {
        crouched = wantCrouch;
        prone = wantProne;
    } else if (!wantProne && prone && FitsHeight(crouchHeight)) {
        prone = false;
        crouched = true;
    }

    _height = Mathf::MoveTowards(_height, targetHeight(), heightSpeed * dt);
    ApplyCapsule();
}

void PlayerWalker::UpdateLean(float dt) {
    float want = 0;
    if (grounded && !sprintActive) want = (leanRightHold ? 1.0f : 0.0f) - (leanLeftHold ? 1.0f : 0.0f);
    // A wall beside the eyes limits how far they go.
    if (want != 0 && leanDistance > 0) {
        Vector3 eye = transform().position() + Vector3::up() * eyeHeight();
        Vector3 side = transform().right() * Mathf::Sign(want);
        RaycastHit hit;
        if (Physics::SphereCast(eye, 0.15f, side, hit, leanDistance + 0.1f, EffectiveMask(), kSolidOnly))
            want *= Mathf::Clamp01((hit.distance - 0.1f) / leanDistance);
    }
    lean = Mathf::MoveTowards(lean, want, leanSpeed * dt);

    if (GameObject* e = eyes.get()) {
        if (!_eyesRestTaken) {
            _eyesRest = e->transform().localPosition();
            _eyesRestRotation = e->transform().localRotation();
            _eyesRestTaken = true;
        }
        e->transform().SetLocalPosition(_eyesRest + Vector3(lean * leanDistance, heightModifier(), 0));
        e->transform().SetLocalRotation(_eyesRestRotation * Quaternion::AngleAxis(-lean * leanAngle, Vector3::forward()));
    }
    if (GameObject* l = leanObj.get(); l && l != eyes.get()) {
        // The lean collider follows the eyes sideways at head height.
        Vector3 p = l->transform().localPosition();
        l->transform().SetLocalPosition(Vector3(lean * leanDistance, p.y, p.z));
    }
}

void PlayerWalker::UpdateBreath(float dt) {
    const bool want = holdBreathHold && zoomed;
    // Once the breath has run out it takes a new press to hold it again, so a held key does
    // not flicker between holding and gasping.
    if (!want) _breathSpent = false;
    if (want && !_breathSpent && breath > 0 && (holdingBreath || breath >= 0.25f)) {
        holdingBreath = true;
        breath = std::max(0.0f, breath - dt / std::max(holdBreathTime, 0.01f));
        if (breath <= 0) {
            holdingBreath = false;
            _breathSpent = true;
        }
    } else {
        holdingBreath = false;
        breath = std::min(1.0f, breath + dt / std::max(breathRecoverTime, 0.01f));
    }
}

void PlayerWalker::Move(float dt) {
    Vector3 pos = transform().position();
    const int mask = EffectiveMask();
    const float r = capsuleRadius;

    // Wanted horizontal velocity from the input, in the body's flat axes.
    Vector3 fwd = transform().forward();
    fwd.y = 0;
    fwd = fwd.normalized();
    Vector3 right = Vector3::Cross(Vector3::up(), fwd);
    Vector3 wish = right * inputX + fwd * inputY;
    if (wish.sqrMagnitude() > 1.0f) wish = wish.normalized();
    Vector3 wantVel = wish * (currentSpeed * speedFactor);
    Vector3 flatVel(velocity.x, 0, velocity.z);
    float accel = acceleration * (grounded ? 1.0f : airControl) * std::max(speedFactor, 1.0f);
    flatVel = Vector3::MoveTowards(flatVel, wantVel, accel * dt);

    // Jump and gravity.
    float vy = velocity.y;
    if (grounded && jumpPress && !crouched && !prone && _height >= standingHeight - 0.05f) {
        vy = jumpSpeed;
        grounded = false;
        jumping = true;
        jumped.Raise(*this);
    } else if (!grounded) {
        vy -= gravity * dt;
    } else {
        vy = 0;
    }

    // Horizontal: sweep spheres at the knees (above step height), the middle and the top;
    // stop at the nearest wall and slide along it, twice at most (into a corner).
    Vector3 delta = flatVel * dt;
    const float lowY = std::min(r + stepOffset, std::max(r, _height - r));
    const float topY = std::max(r, _height - r);
    const float heights[3] = {lowY, (lowY + topY) * 0.5f, topY};
    for (int iter = 0; iter < 3 && delta.sqrMagnitude() > 1e-10f; ++iter) {
        float len = delta.magnitude();
        Vector3 dir = delta / len;
        float best = len + kSkin;
        Vector3 bestNormal;
        bool blocked = false;
        for (float h : heights) {
            RaycastHit hit;
            if (Physics::SphereCast(pos + Vector3::up() * h, r, dir, hit, len + kSkin, mask, kSolidOnly) &&
                hit.distance < best) {
                best = hit.distance;
                bestNormal = hit.normal;
                blocked = true;
            }
        }
        if (!blocked) {
            pos += delta;
            break;
        }
        float travel = std::max(0.0f, best - kSkin);
        pos += dir * travel;
        Vector3 n(bestNormal.x, 0, bestNormal.z);
        n = n.normalized();
        Vector3 rest = dir * (len - travel);
        if (n.sqrMagnitude() < 0.5f) break;
        rest = Vector3::ProjectOnPlane(rest, n);
        // The velocity into the wall is lost, so the body does not keep pressing into it.
        flatVel = Vector3::ProjectOnPlane(flatVel, n);
        delta = rest;
    }

    // Upwards: stop under a ceiling.
    if (vy > 0) {
        float up = vy * dt;
        RaycastHit hit;
        Vector3 top = pos + Vector3::up() * topY;
        if (Physics::SphereCast(top, r, Vector3::up(), hit, up + kSkin, mask, kSolidOnly)) {
            up = std::max(0.0f, hit.distance - kSkin);
            vy = 0;
        }
        pos.y += up;
    }

    // Ground: a sphere swept down from step height. Standing, it reaches a step further
    // down so the body follows stairs and slopes instead of hopping off them.
    const bool wasGrounded = grounded;
    const float fallSpeed = -vy;
    if (vy <= 0) {
        float down = vy < 0 ? -vy * dt : 0;
        float reach = stepOffset + down + (wasGrounded ? stepOffset : kSkin);
        Vector3 origin = pos + Vector3::up() * (r + stepOffset);
        RaycastHit hit;
        bool onGround = false;
        if (Physics::SphereCast(origin, r, Vector3::down(), hit, reach, mask, kSolidOnly)) {
            float angle = Vector3::Angle(hit.normal, Vector3::up());
            if (angle > slopeLimit + 0.5f) {
                // The sphere may rest on an edge (a step's lip), whose contact normal leans
                // even though the top is flat: ask the surface itself, just past the edge.
                Vector3 in(hit.point.x - pos.x, 0, hit.point.z - pos.z);
                Vector3 probe = hit.point + in.normalized() * 0.02f + Vector3::up() * 0.05f;
                RaycastHit top;
                if (Physics::Raycast(probe, Vector3::down(), top, 0.1f, mask, kSolidOnly))
                    angle = Vector3::Angle(top.normal, Vector3::up());
            }
            if (angle <= slopeLimit + 0.5f) {
                onGround = true;
                pos.y = origin.y - hit.distance - r + kSkin * 0.5f;
            } else {
                // Too steep to stand on: slide down and away from it.
                pos.y -= down;
                Vector3 away(hit.normal.x, 0, hit.normal.z);
                pos += away.normalized() * (gravity * 0.05f * dt);
            }
        } else {
            pos.y -= down;
        }
        grounded = onGround;
        if (grounded) {
            vy = 0;
            if (!wasGrounded) {
                jumping = false;
                landed.Raise(*this, fallSpeed);
            }
        }
    } else {
        grounded = false;
    }

    velocity = Vector3(flatVel.x, vy, flatVel.z);
    transform().SetPosition(pos);
}

void PlayerWalker::Update() {
    const float dt = Time::deltaTime();
    if (readInput) ReadInput();

    UpdatePose(dt);

    // The speed of this frame's pose and input; 0 when standing still.
    const bool moving = std::fabs(inputX) > 0.01f || std::fabs(inputY) > 0.01f;
    const bool wasSprinting = sprintActive;
    sprintActive = moving && sprintHold && !cancelSprint && canRun && grounded && !crouched && !prone && !zoomed &&
                   inputY > 0.5f && !holdingBreath;
    float speed = prone ? proneSpeed : (crouched ? crouchSpeed : (sprintActive ? sprintSpeed : walkSpeed));
    if (inputY < -0.1f) speed *= backwardSpeedFactor;
    currentSpeed = moving ? speed : 0.0f;
    if (wasSprinting && !sprintActive) lastSprintStopTime = Time::time();
    proneMoving = prone && moving;
    hideWeapon = sprintActive || proneMoving;

    if (dt > 0) Move(dt);
    UpdateLean(dt);
    UpdateBreath(dt);
    _wasGrounded = grounded;
}

}  // namespace hf
