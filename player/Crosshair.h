#pragma once
// The weapon's crosshair, drawn each GUI pass from textured rectangles around the screen
// centre. Its gap (the spread) eases toward a target per movement state of the player, jumps
// open on each shot and springs back; two overlays flash on a hit and on a kill. It is shown
// only while a level is played, and hidden in pauses and after the end, together with the
// mission screen's crosshair image.
//
// Presets are content (content/crosshairs/<name>.json), so a designer changes bar sizes,
// colours, rotation and the states that hide them without code.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "player/FPSPlayer.h"
#include "player/PlayerSeams.h"

namespace hf {

class Image;
class Texture;
class Weapon;

struct CrosshairSpread {
    float value = 0;  // pixels
    float speed = 0;
    static CrosshairSpread none() { return {}; }
};

struct CrosshairState {
    ControllerState state = ControllerState::None;
    CrosshairSpread crosshairSpread;
    static CrosshairState none() { return {}; }
};

struct CrosshairElement {
    std::shared_ptr<Texture> texture;
    float width = 0, height = 0;
    float xPositionOffset = 0, yPositionOffset = 0;
    Color color = Color::white();
    float outlineAmount = 1;
    Color outlineColor = Color::black();
    bool visible = true;

    CrosshairElement() = default;
    CrosshairElement(std::shared_ptr<Texture> t, float w, float h) : texture(std::move(t)), width(w), height(h) {}
    static CrosshairElement none() { return {}; }
    // visible is not compared; colours match within a squared difference below 1e-10.
    bool operator==(const CrosshairElement& o) const;
    size_t Hash() const;
};

enum class RotationSide { None = 0, Left = 1, Right = 2 };

class CrosshairPreset {
public:
    virtual ~CrosshairPreset() = default;
    RotationSide rotationSide = RotationSide::None;
    float angle = 0;           // degrees
    float rotationSpeed = 25;  // degrees per second
    ControllerState hideState = ControllerState::None;
    Ref<ControllerBase> controller;
    Vector2 screenCenter;
    Color storedColor;
    float updatedAngle = 0;    // degrees

    virtual void Initialize(ControllerBase* owner);
    // Draws the preset at this spread unless the player is in one of the hide states.
    virtual void DrawElementsLayout(float spread);
    virtual void OnElementsGUI(float spread) = 0;

protected:
    // Outline, then the element, each a texture over a rectangle; restores the GUI colour.
    void DrawElement(const CrosshairElement& e, Rect r);
};

class DefaultCrosshairPreset : public CrosshairPreset {
public:
    CrosshairElement upElement{nullptr, 3, 15}, downElement{nullptr, 3, 15}, leftElement{nullptr, 3, 15},
        rightElement{nullptr, 3, 15}, centerPoint{nullptr, 2, 2};

    void Initialize(ControllerBase* owner) override;
    void OnElementsGUI(float spread) override;
};

// Reads a preset from content/crosshairs/<name>.json ("type": "Default"); null with the
// reason logged when it is missing or malformed.
std::shared_ptr<CrosshairPreset> LoadCrosshairPreset(std::string_view name);
std::shared_ptr<CrosshairPreset> ParseCrosshairPreset(std::string_view text, std::string* error);

struct CrosshairUtility {
    static Vector2 GetScreenCenter();
};
struct AMath {
    static float Loop(float value, float min, float max) { return value >= max ? min : value; }
};
// A 1 x 1 texture of one colour.
std::shared_ptr<Texture> CreateSquadTexture(Color color);

class Crosshair : public Component, public ICrosshair {
public:
    enum class SpreadUpdateFunction { Static = 0, SmoothStep = 1, Lerp = 2, MoveTowerds = 3 };

    // Preset names in content/crosshairs; loaded at start unless a preset was set in code.
    std::string crosshairPresetName = "default";
    std::string hitPresetName;
    std::string killPresetName;

    std::shared_ptr<CrosshairPreset> crosshairPreset;
    std::vector<CrosshairState> crosshairStates;
    CrosshairSpread fireSpread;
    std::shared_ptr<CrosshairPreset> hitPreset;
    CrosshairSpread hitSpread;
    float hitHideValue = 0;
    std::shared_ptr<CrosshairPreset> killPreset;
    CrosshairSpread killSpread;
    float killHideValue = 0;
    SpreadUpdateFunction spreadUpdateFunction = SpreadUpdateFunction::SmoothStep;
    float spread = 0;
    bool visible = true;
    bool gamevisible = true;
    Ref<ControllerBase> controller;
    float storedHitSpread = 0, storedKillSpread = 0;
    Ref<Image> crosshairPart;

    void ApplyFireSpread();
    void ShowHitEffect() override;
    void ShowKillEffect();
    void Show();
    void Hide();

    bool Visible() const { return visible; }
    void Visible(bool value) override { visible = value; }
    ControllerBase* GetController() const { return controller.get(); }
    void SetController(ControllerBase* c) { controller = Ref<ControllerBase>(c); }
    const std::shared_ptr<CrosshairPreset>& GetCrosshairPreset() const { return crosshairPreset; }
    void SetCrosshairPreset(std::shared_ptr<CrosshairPreset> p) { crosshairPreset = std::move(p); }
    const std::vector<CrosshairState>& GetCrosshairStates() const { return crosshairStates; }
    void SetCrosshairStates(std::vector<CrosshairState> s) { crosshairStates = std::move(s); }
    CrosshairState GetCrosshairState(int index) const;
    void SetCrosshairState(int index, const CrosshairState& state);
    int GetCrosshairStatesLength() const { return static_cast<int>(crosshairStates.size()); }
    float GetSpread() const { return spread; }
    void SetSpread(float s) { spread = s; }
    SpreadUpdateFunction GetSpreadUpdateFunction() const { return spreadUpdateFunction; }
    void SetSpreadUpdateFunction(SpreadUpdateFunction f) { spreadUpdateFunction = f; }
    CrosshairSpread GetFireSpread() const { return fireSpread; }
    void SetFireSpread(CrosshairSpread s) { fireSpread = s; }
    const std::shared_ptr<CrosshairPreset>& GetHitPreset() const { return hitPreset; }
    void SetHitPreset(std::shared_ptr<CrosshairPreset> p) { hitPreset = std::move(p); }
    CrosshairSpread GetHitSpread() const { return hitSpread; }
    void SetHitSpread(CrosshairSpread s) { hitSpread = s; }
    float GetHitHideValue() const { return hitHideValue; }
    void SetHitHideValue(float v) { hitHideValue = v; }
    const std::shared_ptr<CrosshairPreset>& GetKillPreset() const { return killPreset; }
    void SetKillPreset(std::shared_ptr<CrosshairPreset> p) { killPreset = std::move(p); }
    CrosshairSpread GetKillSpread() const { return killSpread; }
    void SetKillSpread(CrosshairSpread s) { killSpread = s; }
    float GetKillHideValue() const { return killHideValue; }
    void SetKillHideValue(float v) { killHideValue = v; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnGUI() override;
    void OnDisable() override;

private:
    void UpdateStateSpread(float dt);
    void DrawOverlay(const std::shared_ptr<CrosshairPreset>& preset, const CrosshairSpread& s, float hide, float& stored,
                     float dt);
    std::vector<Connection> _listeners;
    Connection _fired;
};

}  // namespace hf
