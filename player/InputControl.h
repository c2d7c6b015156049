#pragma once
// The player's input as flat per-frame flags and axis values, from the engine's named buttons
// and axes (keyboard and mouse, gamepad and the on-screen touch controls all feed the same
// names). The player's vitals read the bullet-time, zoom and use flags; the player hands the
// movement, look, fire and action values on to the kit's walker, look and weapon.
//
// Fire is special: the flags are cleared every frame unless "Fire" is held, and the
// mission screen's fire, zoom and auto-fire buttons act on them directly (pointer events,
// ZoomBtnClicked, AutoFireClicked). While the player is restarting only fireHold is cleared.
#include "engine/core/Object.h"
#include "mission/GameTypes.h"
#include "mission/Seams.h"

namespace hf {

class FPSPlayer;

class InputControl : public Component, public IInputControl {
public:
    enum class ButtonsType { Zoom = 0, Fire = 1, Reload = 2 };

    static InputControl* instance();

    bool fireHold = false, firePress = false;
    bool reloadPress = false, fireModePress = false;
    bool jumpHold = false, jumpPress = false;
    bool crouchHold = false, proneHold = false;
    bool sprintHold = false;
    // Desktop and pad: the sprint key (Left Shift, or the left stick pressed in), and the aim
    // button (right mouse button or left trigger) that stands for the screen's zoom button.
    bool sprintKeyHold = false;
    bool zoomHold = false;
    bool zoomPress = false;
    // While aiming, this frame: the wheel's step of the scope's magnification (+1 up, -1
    // down, else 0) and a press of the magnification button (steps on round).
    int scopeZoomSteps = 0;
    bool scopeZoomCycle = false;
    bool leanLeftHold = false, leanRightHold = false;
    bool useHold = false, usePress = false, usePressUp = false;
    bool toggleCameraHold = false, toggleCameraDown = false;
    bool grenadeHold = false, adrenelineHold = false;
    bool bazookaPress = false, deadzonePress = false, meleePress = false, flashlightPress = false, holsterPress = false,
         dropPress = false, bulletTimePress = false;
    bool moveHold = false, movePress = false, throwHold = false;
    bool helpPress = false, menuPress = false, pausePress = false;
    bool selectNextPress = false, selectPrevPress = false, selectGrenPress = false, selectAdrenelinePress = false;
    bool selectWeapPress[10] = {};  // index n: "Select Weapon n"
    float mouseWheel = 0;
    bool leftHold = false, rightHold = false, forwardHold = false, backHold = false;
    float moveXButton = 0, moveYButton = 0;
    float deadzone = 0.2f;
    float moveX = 0, moveY = 0;
    float lookX = 0, lookY = 0;
    bool xboxDpadLeftHold = false, xboxDpadRightHold = false, xboxDpadUpHold = false, xboxDpadDownHold = false;
    bool xboxDpadLeftPress = false, xboxDpadRightPress = false, xboxDpadUpPress = false, xboxDpadDownPress = false;
    ButtonsType myButtons = ButtonsType::Fire;
    Ref<FPSPlayer> player;

    Vector2 moveInput() const { return _moveInput; }
    Vector2 lookInput() const { return _lookInput; }

    // Radial dead zone: below it nothing, beyond it rescaled so the edge of the zone is 0
    // and full deflection stays 1.
    static Vector2 ApplyDeadzone(Vector2 v, float deadzone);
    // A look-stick value a made quadratic (a·|a|) and scaled to a 60 Hz frame of dt seconds.
    static float AccelerateLook(float a, float dt);

    void TurnAutoFire() override;
    void ZoomBtnClicked() override;
    void AutoFireClicked(bool on);
    void OnPointerDown();
    void OnPointerUp();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Whether play holds the mouse captured (hidden cursor, relative motion) in this state.
    static bool WantsMouseCaptured(GameStatus status, float timeScale, bool playerDead, bool touchSeen);

private:
    void PointerDown();
    void ReadPad(float x, bool& negHold, bool& posHold, bool& negPress, bool& posPress, bool& negLatch, bool& posLatch);
    Vector2 _moveInput, _lookInput;
    bool _padAimHeld = false;
    bool _xbdpLstate = false, _xbdpRstate = false, _xbdpUstate = false, _xbdpDstate = false;
};

// Marks the object whose pointer events lock the mouse (no data, no behaviour).
class MouseLock : public Component {};

void RegisterInputControlComponents();

}  // namespace hf
