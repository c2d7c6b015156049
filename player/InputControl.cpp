/*
 * Polls the engine's named buttons and axes once a frame and turns them into the flags and axis
 * values the player reads. Update settles the mouse capture first, then, if there is a player that
 * is not restarting, fills movement, look, d-pad and button values, and handles aim before fire.
 * Aim and fire go through the same path as the on-screen buttons: myButtons says which button is
 * meant and PointerDown acts on it, so myButtons must be right before PointerDown runs.
 */
#include "player/InputControl.h"

#include "engine/kit/CameraControl.h"
#include "engine/render/Camera.h"
#include "player/PlayerSettings.h"

#include <cmath>
#include <string>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/kit/Weapon.h"
#include "mission/GameController.h"
#include "player/FPSPlayer.h"
#include "player/PlayerSeams.h"

namespace hf {

InputControl* InputControl::instance() { return SceneSingleton<InputControl>::Get(); }
void InputControl::Awake() { SceneSingleton<InputControl>::Register(this); }
void InputControl::OnDestroy() {
    SceneSingleton<InputControl>::Clear(this);
    Input::SetMouseCaptured(false);
}

// A disabled component gets no Update, so the capture has to be released here or the cursor would
// stay hidden.
void InputControl::OnDisable() { Input::SetMouseCaptured(false); }

bool InputControl::WantsMouseCaptured(GameStatus status, float timeScale, bool playerDead, bool touchSeen) {
    // Play with the mouse turns the view; everything that shows a cursor stops time or the
    // mission (pause, buy panels, tutorial cards, the end screens). A touch screen has no
    // mouse to capture.
    return status == GameStatus::INGAME && timeScale > 0 && !playerDead && !touchSeen;
}

// With dz 0.2, a length of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5 in the same direction. Input longer
// than 1, such as a full diagonal, comes out longer than 1 too, so callers clamp where that
// matters. dz must stay below 1 because 1 - dz is the divisor.
Vector2 InputControl::ApplyDeadzone(Vector2 v, float dz) {
    float m = v.magnitude();
    if (m < dz) return {0, 0};
    // With a dead zone of 0 a centred stick gets past the test above, and this guard avoids
    // dividing 0 by 0.
    Vector2 dir = m > 0.00001f ? v / m : Vector2(0, 0);
    return dir * ((m - dz) / (1 - dz));
}

// The factors 0.125 and 8 cancel out, leaving a times its absolute value, which keeps the sign. At
// dt = 1/60 an input of -0.5 gives -0.25; at 1/30 it gives -0.5, so slower frames turn by the same
// amount per second.
float InputControl::AccelerateLook(float a, float dt) { return a * 0.125f * (std::abs(a) * 8) * dt * 60; }

void InputControl::Start() {
    if (!player) player = Ref<FPSPlayer>(GetComponent<FPSPlayer>());
    // Update does not write sprintHold, so this value lasts until other code changes it.
    sprintHold = true;
    // A player whose flag is off starts with auto-fire on.
    if (player) player->_autofire = !player->_autofire;
}

void InputControl::TurnAutoFire() {
    if (player) player->_autofire = !player->_autofire;
}

// Each call flips zoomHold, so one click starts aiming and the next ends it. myButtons stays on
// Zoom until Update sets it back to Fire.
void InputControl::ZoomBtnClicked() {
    myButtons = ButtonsType::Zoom;
    PointerDown();
}

void InputControl::AutoFireClicked(bool on) {
    myButtons = ButtonsType::Fire;
    if (on) {
        PointerDown();
    } else {
        // Cleared directly, without waiting for Update, which stops early while the player is
        // restarting.
        fireHold = false;
        firePress = false;
    }
}

void InputControl::OnPointerDown() { PointerDown(); }

void InputControl::OnPointerUp() {
    if (myButtons == ButtonsType::Fire) {
        fireHold = false;
        firePress = false;
    }
}

void InputControl::PointerDown() {
    switch (myButtons) {
        case ButtonsType::Fire:
            fireHold = true;
            firePress = true;
            break;
        case ButtonsType::Zoom: {
            zoomHold = !zoomHold;
            Weapon* w = player ? player->CurrentWeapon() : nullptr;
            // The slider is shown or hidden with the new zoom state, and only for a weapon that
            // uses a scope.
            if (w && w->useScope)
                if (auto* scope = FindObjectOfType<IScopeView>()) scope->ShowZoomSlider(zoomHold);
            break;
        }
        case ButtonsType::Reload: break;
    }
}

// Turns one d-pad axis into hold flags and one-frame presses; the latches remember between calls
// that a direction was already reported. Readings of 0, 1, 1, 0 give posPress on the second call
// alone. Jumping straight from -1 to 1 still counts as a new press, because each direction clears
// the other's latch.
void InputControl::ReadPad(float x, bool& negHold, bool& posHold, bool& negPress, bool& posPress, bool& negLatch,
                           bool& posLatch) {
    negPress = posPress = false;
    if (x > 0) {
        posHold = true;
        negHold = false;
        negLatch = false;
        if (!posLatch) {
            posPress = true;
            posLatch = true;
        }
    } else if (x < 0) {
        negHold = true;
        posHold = false;
        posLatch = false;
        if (!negLatch) {
            negPress = true;
            negLatch = true;
        }
    } else {
        negHold = posHold = false;
        negLatch = posLatch = false;
    }
}

void InputControl::Update() {
    // Decided before the early return below, so the capture keeps following pause and mission
    // state while the player is missing or restarting.
    Input::SetMouseCaptured(WantsMouseCaptured(GameController::gameStatus(), Time::timeScale(),
                                               player && player->PlayerisDead, Input::system().touchSeen()));
    if (!player || player->restarting) {
        fireHold = false;
        return;
    }
    leftHold = Input::GetButton("Left");
    rightHold = Input::GetButton("Right");
    forwardHold = Input::GetButton("Forward");
    backHold = Input::GetButton("Back");
    // Opposite keys held together cancel to 0, whichever was pressed first.
    moveXButton = leftHold && !rightHold ? -1.0f : (rightHold && !leftHold ? 1.0f : 0.0f);
    moveYButton = forwardHold && !backHold ? 1.0f : (backHold && !forwardHold ? -1.0f : 0.0f);

    _moveInput = ApplyDeadzone({Input::GetAxis("Joystick Move X"), Input::GetAxis("Joystick Move Y")}, deadzone);
    float dt = Time::smoothDeltaTime();
    Vector2 look(AccelerateLook(Input::GetAxis("Joystick Look X"), dt), AccelerateLook(Input::GetAxis("Joystick Look Y"), dt));
    // The dead zone works on the accelerated value: at 60 frames a second a deflection of 0.4
    // becomes 0.16, which is under 0.2 and gives no turn.
    _lookInput = ApplyDeadzone(look, deadzone);

    // Keys and stick add up, so a held key (1) plus half stick (0.5) would be 1.5 without the
    // clamp.
    moveX = Mathf::Clamp(moveXButton + _moveInput.x, -1.0f, 1.0f);
    moveY = Mathf::Clamp(moveYButton + _moveInput.y, -1.0f, 1.0f);
    // The player's own sensitivity per device and inversion, scaled by the zoom so a flick
    // covers the same share of the screen through a scope as without one.
    float fov = 0, baseFov = 0;
    // Without a main camera or a camera control the matching value reaches ScaleLook as 0.
    if (Camera* cam = Camera::main()) fov = cam->fieldOfView;
    if (CameraControl* cc = player->cameraControl.get()) baseFov = cc->defaultFieldOfView;
    float mouseX = Input::GetAxisRaw("Mouse X"), mouseY = Input::GetAxisRaw("Mouse Y");
    float stickX = _lookInput.x, stickY = _lookInput.y;
    PlayerSettings::ScaleLook(LookSource::Mouse, fov, baseFov, mouseX, mouseY);
    PlayerSettings::ScaleLook(LookSource::Stick, fov, baseFov, stickX, stickY);
    lookX = mouseX + stickX;
    lookY = mouseY + stickY;

    // The negative direction comes first in the argument list: left for X, down for Y.
    ReadPad(Input::GetAxis("Xbox Dpad X"), xboxDpadLeftHold, xboxDpadRightHold, xboxDpadLeftPress, xboxDpadRightPress,
            _xbdpLstate, _xbdpRstate);
    ReadPad(Input::GetAxis("Xbox Dpad Y"), xboxDpadDownHold, xboxDpadUpHold, xboxDpadDownPress, xboxDpadUpPress,
            _xbdpDstate, _xbdpUstate);
    mouseWheel = Input::GetAxis("Mouse Scroll Wheel");

    reloadPress = Input::GetButtonDown("Reload");
    fireModePress = Input::GetButtonDown("Fire Mode");
    jumpHold = Input::GetButton("Jump");
    jumpPress = Input::GetButtonDown("Jump");
    crouchHold = Input::GetButton("Crouch");
    proneHold = Input::GetButton("Prone");
    leanLeftHold = Input::GetButton("Lean Left");
    leanRightHold = Input::GetButton("Lean Right");
    useHold = Input::GetButton("Use");
    usePress = Input::GetButtonDown("Use");
    usePressUp = Input::GetButtonUp("Use");
    toggleCameraHold = Input::GetButton("Toggle Camera");
    toggleCameraDown = Input::GetButtonDown("Toggle Camera");
    grenadeHold = Input::GetButton("Throw Grenade");
    adrenelineHold = Input::GetButton("Health Shot");
    bazookaPress = Input::GetButtonDown("Bazooka Shot");
    meleePress = Input::GetButtonDown("Melee Attack");
    flashlightPress = Input::GetButtonDown("Toggle Flashlight");
    holsterPress = Input::GetButtonDown("Holster Weapon");
    dropPress = Input::GetButtonDown("Drop Weapon");
    bulletTimePress = Input::GetButtonDown("Bullet Time");
    deadzonePress = Input::GetButtonDown("Toggle Deadzone Aiming");
    helpPress = Input::GetButtonDown("Help");
    menuPress = Input::GetButtonDown("Main Menu");
    pausePress = Input::GetButtonDown("Pause");
    selectNextPress = Input::GetButtonDown("Select Next Weapon");
    selectPrevPress = Input::GetButtonDown("Select Previous Weapon");
    selectGrenPress = Input::GetButtonDown("Select Next Grenade");
    selectAdrenelinePress = Input::GetButtonDown("Select Next Adreneline");
    static const std::string kSelect[10] = {"Select Weapon 0", "Select Weapon 1", "Select Weapon 2", "Select Weapon 3",
                                            "Select Weapon 4", "Select Weapon 5", "Select Weapon 6", "Select Weapon 7",
                                            "Select Weapon 8", "Select Weapon 9"};
    for (int i = 0; i < 10; ++i) selectWeapPress[i] = Input::GetButtonDown(kSelect[i]);

    sprintKeyHold = Input::GetKey(KeyCode::LeftShift) || Input::GetGamepadButton(GamepadButton::LeftStick);
    bool aimDown = Input::GetMouseButtonDown(1) || Input::GetButtonDown("Aim");
    bool padAim = Input::GetGamepadAxis(GamepadAxis::LeftTrigger) > 0.5f;
    // The trigger is analogue, so a press is the frame in which it crosses 0.5: readings of 0.3,
    // 0.7, 0.9 set aimDown once, at 0.7. Without the remembered state, zoom would flip on every
    // frame the trigger is held.
    if (padAim != _padAimHeld) {
        _padAimHeld = padAim;
        if (padAim) aimDown = true;
    }
    // All aim sources are merged into aimDown first, so two of them firing in one frame flip the
    // zoom once instead of cancelling out.
    if (aimDown) ZoomBtnClicked();
    // Through a scope the wheel and the magnification button step the magnification.
    scopeZoomSteps = 0;
    scopeZoomCycle = false;
    // Tested after the toggle above, so the wheel already counts in the frame aiming starts. Just
    // its direction is used: a scroll of 3 is still one step.
    if (zoomHold) {
        const float wheel = Input::mouseScrollDelta().y;
        if (wheel > 0) scopeZoomSteps = 1;
        else if (wheel < 0) scopeZoomSteps = -1;
        scopeZoomCycle = Input::GetButtonDown("Scope Zoom");
    }

    // An aim click above leaves myButtons on Zoom; without this reset, holding Fire would make
    // PointerDown flip the zoom again.
    myButtons = ButtonsType::Fire;
    if (Input::GetButton("Fire")) {
        // Runs on each frame Fire is held, so firePress stays true for the whole hold and not just
        // for its first frame.
        PointerDown();
    } else {
        fireHold = false;
        firePress = false;
    }
}

void RegisterInputControlComponents() {
    // Each frame: the input mapping first, then the player, then the kit pieces it drives (0).
    Registry::Register<InputControl>("InputControl").Order(-200).Field("deadzone", &InputControl::deadzone);
    Registry::Register<MouseLock>("MouseLock");
}

}  // namespace hf
