// Contents: elements · presets (base, default, loading) · the crosshair component.
#include "player/Crosshair.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/kit/Weapon.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"

namespace hf {

// ---- elements ------------------------------------------------------------------------------

namespace {
// Compares by squared distance over all four channels, so rounding in the last digits still counts
// as equal: one channel off by 0.001 gives 1e-6 and differs, off by 0.000001 gives 1e-12 and
// matches.
bool SameColor(const Color& a, const Color& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
// Mixes v into the running seed. The result depends on the order of the calls, so Hash has to feed
// its fields in one fixed order.
void Combine(size_t& seed, size_t v) { seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }
}  // namespace

// Textures are compared by pointer, not by content: two bars that look alike differ once each has
// been given its own 1 x 1 texture by DefaultCrosshairPreset::Initialize.
bool CrosshairElement::operator==(const CrosshairElement& o) const {
    return texture == o.texture && width == o.width && height == o.height && xPositionOffset == o.xPositionOffset &&
           yPositionOffset == o.yPositionOffset && outlineAmount == o.outlineAmount && SameColor(color, o.color) &&
           SameColor(outlineColor, o.outlineColor);
}

size_t CrosshairElement::Hash() const {
    std::hash<float> hf;
    size_t h = std::hash<const void*>{}(texture.get());
    for (float f : {width, height, xPositionOffset, yPositionOffset, color.r, color.g, color.b, color.a, outlineAmount,
                    outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a})
        Combine(h, hf(f));
    Combine(h, std::hash<bool>{}(visible));
    return h;
}

Vector2 CrosshairUtility::GetScreenCenter() {
    return {static_cast<float>(Screen::width() / 2), static_cast<float>(Screen::height() / 2)};
}

std::shared_ptr<Texture> CreateSquadTexture(Color color) { return std::make_shared<Texture>(1, 1, color); }

// ---- presets -------------------------------------------------------------------------------

void CrosshairPreset::Initialize(ControllerBase* owner) {
    // Held as a Ref and looked up again at each draw. A null owner is allowed: the hide states
    // then have nothing to test and the preset draws.
    controller = Ref<ControllerBase>(owner);
    screenCenter = CrosshairUtility::GetScreenCenter();
}

void CrosshairPreset::DrawElementsLayout(float spread) {
    // hideState is a bit mask, and one shared bit is enough to hide: a mask of 260 (4 + 256) hides
    // the preset in state 4, in state 256 or in both. This return comes before the angle step, so
    // a turning preset also stands still while it is hidden.
    if (hideState != ControllerState::None)
        if (ControllerBase* c = controller.get(); c && (c->GetState() & hideState) != ControllerState::None) return;
    switch (rotationSide) {
        // A turning preset goes on from updatedAngle, which begins at 0, and never reads angle. On
        // reaching 360 the value drops to -360, which is the same orientation, so the wrap does
        // not show.
        case RotationSide::Right: updatedAngle = AMath::Loop(updatedAngle + rotationSpeed * Time::deltaTime(), -360, 360); break;
        case RotationSide::Left: updatedAngle = AMath::Loop(updatedAngle - rotationSpeed * Time::deltaTime(), -360, 360); break;
        // Without a rotation side the angle is copied afresh on each draw, so a change to angle
        // shows at once.
        case RotationSide::None: updatedAngle = angle; break;
    }
    // Stacks on any rotation already applied in this pass, as a designer's nested presets expect.
    GUI::RotateAroundPivot(updatedAngle, screenCenter);
    // Must follow the rotation, which only affects what is drawn after it.
    OnElementsGUI(spread);
}

// r is a copy, so the offsets move this one drawing and leave the caller's layout alone. An
// element that is not visible loses its outline too.
void CrosshairPreset::DrawElement(const CrosshairElement& e, Rect r) {
    if (!e.visible) return;
    r.x += e.xPositionOffset;
    r.y += e.yPositionOffset;
    storedColor = GUI::color();
    // The outline is a larger rectangle laid under the element, reaching outlineAmount past each
    // side: a 3 x 15 bar with an outline of 1 gets a 5 x 17 one. It has to be drawn first or it
    // would cover the bar.
    if (e.outlineAmount > 0) {
        const float a = e.outlineAmount;
        GUI::SetColor(e.outlineColor);
        GUI::DrawTexture({r.x - a, r.y - a, r.width + 2 * a, r.height + 2 * a}, e.texture.get());
    }
    GUI::SetColor(e.color);
    GUI::DrawTexture(r, e.texture.get());
    GUI::SetColor(storedColor);
}

// Presets from ParseCrosshairPreset arrive without textures, so each element gets a plain white
// texel here and takes its colour from the GUI colour that DrawElement sets. A texture set
// beforehand is kept, so calling this again is harmless to it.
void DefaultCrosshairPreset::Initialize(ControllerBase* owner) {
    CrosshairPreset::Initialize(owner);
    for (CrosshairElement* e : {&upElement, &downElement, &leftElement, &rightElement, &centerPoint})
        if (!e->texture) e->texture = CreateSquadTexture(Color::white());
}

// p is the whole gap between opposite bars, half on each side of the centre. With H = 720, p = 20
// and bars 15 long, the upper bar covers 335 to 350 and the lower one 370 to 385. The centre point
// ignores the gap.
void DefaultCrosshairPreset::OnElementsGUI(float p) {
    const float W = GUI::screenWidth(), H = GUI::screenHeight();
    const CrosshairElement &u = upElement, &d = downElement, &l = leftElement, &r = rightElement, &c = centerPoint;
    DrawElement(u, {(W - u.width) / 2, (H - p) / 2 - u.height, u.width, u.height});
    DrawElement(d, {(W - d.width) / 2, (H + p) / 2, d.width, d.height});
    // The side bars lie across: their width and height swap.
    DrawElement(l, {(W - p) / 2 - l.height, (H - l.width) / 2, l.height, l.width});
    // A 3 x 15 element is drawn 15 wide and 3 high. With W = 1280 and p = 20 the left bar ends at
    // x = 630 and this one starts at 650.
    DrawElement(r, {(W + p) / 2, (H - r.width) / 2, r.height, r.width});
    DrawElement(c, {(W - c.width) / 2, (H - c.height) / 2, c.width, c.height});
}

namespace {

// A value of the wrong kind or out of range, with the field it was found in.
struct PresetError {
    std::string text;
};
// Does not return, so callers need no exit path after it. The exception ends in
// ParseCrosshairPreset, which hands its text to the caller, for example: field 'bars.width' must
// be a number from 0 to 4096 (it is "wide").
[[noreturn]] void Bad(const std::string& field, const std::string& wanted, const nlohmann::json& v) {
    throw PresetError{"field '" + field + "' must be " + wanted + " (it is " + v.dump() + ")"};
}

// Sizes and offsets in pixels: generous for any screen, small enough that the drawing stays sane.
constexpr double kMaxPixels = 4096;
constexpr double kMaxDegrees = 360;
// Up to a hundred full turns a second. Negative speeds are accepted as well and reverse the chosen
// side.
constexpr double kMaxDegreesPerSecond = 36000;

// Both bounds are inclusive and should be whole numbers, since the message prints them cut to int.
float Number(const nlohmann::json& v, const std::string& field, double lo, double hi) {
    // The type test has to come first: get<double>() on a string or an object throws the JSON
    // library's own exception, which ParseCrosshairPreset does not catch.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < lo || v.get<double>() > hi)
        Bad(field, "a number from " + std::to_string(static_cast<int>(lo)) + " to " + std::to_string(static_cast<int>(hi)), v);
    return static_cast<float>(v.get<double>());
}

// A missing key leaves out untouched. The preset's defaults, and the layering of "bars" under the
// single bars, rest on this.
void Optional(const nlohmann::json& obj, const char* key, const std::string& prefix, double lo, double hi, float& out) {
    if (auto it = obj.find(key); it != obj.end()) out = Number(*it, prefix + key, lo, hi);
}

// Channels run from 0 to 1, not to 255, and alpha is 1 when left out: [1, 0.5, 0] reads as opaque
// orange. The size check also keeps the loop inside the four slots of c.
Color ReadColor(const nlohmann::json& j, const std::string& field) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) Bad(field, "[r, g, b] or [r, g, b, a]", j);
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) c[i] = Number(j[i], field + "[" + std::to_string(i) + "]", 0, 1);
    return {c[0], c[1], c[2], c[3]};
}

// Changes only the fields that are present, so it can run several times over one element. The name
// becomes the prefix in error messages, as in "upElement.color[1]".
void ReadElement(const nlohmann::json& j, const std::string& name, CrosshairElement& e) {
    if (!j.is_object()) Bad(name, "an object", j);
    const std::string at = name + ".";
    Optional(j, "width", at, 0, kMaxPixels, e.width);
    Optional(j, "height", at, 0, kMaxPixels, e.height);
    Optional(j, "xPositionOffset", at, -kMaxPixels, kMaxPixels, e.xPositionOffset);
    Optional(j, "yPositionOffset", at, -kMaxPixels, kMaxPixels, e.yPositionOffset);
    if (auto it = j.find("color"); it != j.end()) e.color = ReadColor(*it, at + "color");
    Optional(j, "outlineAmount", at, 0, kMaxPixels, e.outlineAmount);
    if (auto it = j.find("outlineColor"); it != j.end()) e.outlineColor = ReadColor(*it, at + "outlineColor");
    if (auto it = j.find("visible"); it != j.end()) {
        if (!it->is_boolean()) Bad(at + "visible", "true or false", *it);
        e.visible = it->get<bool>();
    }
}

// Turns the hide states into a bit mask: ["Running", "Zooming"] gives 4 | 256 = 260, an empty list
// gives 0 and hides nothing, and "All" sets every bit. The caller casts the result to
// ControllerState, so the bits in this table must stay in step with that enum.
int StateMask(const nlohmann::json& j) {
    static const std::pair<const char*, int> names[] = {
        {"Idle", 1},       {"Walking", 2}, {"Running", 4},    {"Sprinting", 8}, {"Jumped", 16}, {"InAir", 32},
        {"Crouched", 64}, {"Climbing", 128}, {"Zooming", 256}, {"HitMark", 512}, {"All", -1}};
    // A plain integer is taken as a finished mask, without a check against the table.
    if (j.is_number_integer()) return j.get<int>();
    int mask = 0;
    if (!j.is_array()) Bad("hideState", "a list of state names or a number", j);
    for (const auto& n : j) {
        bool known = false;
        for (auto [name, bit] : names)
            if (n == name) {
                mask |= bit;
                known = true;
            }
        // One unknown name rejects the whole preset, so a misspelt state is reported instead of
        // silently never hiding.
        if (!known) throw PresetError{"field 'hideState': unknown state " + n.dump()};
    }
    return mask;
}

}  // namespace

// Returns a preset or null, never a half-read one, and fills error only on failure; error may be
// null. Keys it does not know are ignored. The result still needs Initialize before it is drawn,
// for its textures, pivot and controller.
std::shared_ptr<CrosshairPreset> ParseCrosshairPreset(std::string_view text, std::string* error) {
    nlohmann::json j;
    std::string parseError;
    if (!ParseJsonText(text, j, parseError)) {
        if (error) *error = "not valid JSON: " + parseError;
        return nullptr;
    }
    if (!j.is_object()) {
        if (error) *error = "not a JSON object";
        return nullptr;
    }
    try {
        // A missing type counts as "Default".
        if (auto it = j.find("type"); it != j.end() && *it != "Default")
            throw PresetError{"field 'type': unknown preset type " + it->dump() + " (only \"Default\")"};
        auto p = std::make_shared<DefaultCrosshairPreset>();
        if (auto it = j.find("rotationSide"); it != j.end()) {
            if (*it == "Left") p->rotationSide = RotationSide::Left;
            else if (*it == "Right") p->rotationSide = RotationSide::Right;
            else if (*it != "None") Bad("rotationSide", "None, Left or Right", *it);
        }
        Optional(j, "angle", "", -kMaxDegrees, kMaxDegrees, p->angle);
        Optional(j, "rotationSpeed", "", -kMaxDegreesPerSecond, kMaxDegreesPerSecond, p->rotationSpeed);
        // The contains test matters: operator[] on a non-const JSON object would insert a null
        // entry for a missing key.
        if (j.contains("hideState")) p->hideState = static_cast<ControllerState>(StateMask(j["hideState"]));
        if (j.contains("bars"))  // one look for all four bars, then per-bar changes
            for (CrosshairElement* e : {&p->upElement, &p->downElement, &p->leftElement, &p->rightElement})
                ReadElement(j["bars"], "bars", *e);
        const std::pair<const char*, CrosshairElement*> elements[] = {{"upElement", &p->upElement},
                                                                       {"downElement", &p->downElement},
                                                                       {"leftElement", &p->leftElement},
                                                                       {"rightElement", &p->rightElement},
                                                                       {"centerPoint", &p->centerPoint}};
        // Runs after "bars" so that a single bar's values win: bars with width 4 and upElement
        // with height 20 give an upper bar of 4 x 20 and three others of 4 x 15. The centre point
        // is not touched by "bars".
        for (auto [key, element] : elements)
            if (auto it = j.find(key); it != j.end()) ReadElement(*it, key, *element);
        return p;
    } catch (const PresetError& e) {
        if (error) *error = e.text;
        return nullptr;
    }
}

// Both failures, an unreadable file and bad content, are logged here and give null, so Start can
// store the result unchecked and OnGUI simply skips that preset.
std::shared_ptr<CrosshairPreset> LoadCrosshairPreset(std::string_view name) {
    std::filesystem::path file = Content::Path("crosshairs") / (std::string(name) + ".json");
    std::string text, error;
    if (!Content::ReadText(file, text, &error)) {
        Log::Error("Crosshair preset '" + std::string(name) + "': " + error);
        return nullptr;
    }
    auto p = ParseCrosshairPreset(text, &error);
    if (!p) Log::Error("Crosshair preset '" + file.string() + "': " + error);
    return p;
}

// ---- the crosshair -------------------------------------------------------------------------

CrosshairState Crosshair::GetCrosshairState(int index) const {
    // An index outside the table gives an empty state instead of failing.
    if (index < 0 || index >= GetCrosshairStatesLength()) return CrosshairState::none();
    return crosshairStates[static_cast<size_t>(index)];
}

// Replaces an existing entry only. The table does not grow here; SetCrosshairStates sets its
// length.
void Crosshair::SetCrosshairState(int index, const CrosshairState& state) {
    if (index < 0 || index >= GetCrosshairStatesLength()) {
        Log::Warning("Crosshair::SetCrosshairState: index " + std::to_string(index) + " is outside the state table");
        return;
    }
    crosshairStates[static_cast<size_t>(index)] = state;
}

// gamevisible starts out true, so this keeps the crosshair off until an event calls Show.
void Crosshair::Awake() { Hide(); }

void Crosshair::Show() {
    gamevisible = true;
    if (Image* img = crosshairPart.get()) img->gameObject().SetActive(true);
}

// Changes only gamevisible, the switch driven by game events. The separate visible switch keeps
// its value, so a later Show does not override a crosshair turned off through Visible(false).
void Crosshair::Hide() {
    gamevisible = false;
    if (Image* img = crosshairPart.get()) img->gameObject().SetActive(false);
}

// The callbacks capture a raw this, so the subscriptions must not outlive the component; OnDisable
// drops them.
void Crosshair::OnEnable() {
    _listeners.clear();
    _listeners.push_back(GameController::gameStarted.Subscribe([this] { Show(); }));
    _listeners.push_back(GameController::gameResumed.Subscribe([this] { Show(); }));
    // A buy panel opened from the pause closes back into the pause, which shows no crosshair.
    _listeners.push_back(InGameController::gameResumed.Subscribe([this] {
        if (GameController::gameStatus() != GameStatus::PAUSED) Show();
    }));
    _listeners.push_back(GameController::gameEnded.Subscribe([this] { Hide(); }));
    _listeners.push_back(GameController::gamePaused.Subscribe([this] { Hide(); }));
    _listeners.push_back(InGameController::gamePaused.Subscribe([this] { Hide(); }));
    // Only a Weapon on the same object opens the gap. Without one the spread still follows the
    // movement states.
    if (Weapon* w = GetComponent<Weapon>())
        _fired = w->fired.Subscribe([this](Weapon& weapon) {
            // Read at each shot, so switching the weapon's flag takes effect without subscribing
            // again.
            if (weapon.showCrosshair) ApplyFireSpread();
        });
}

void Crosshair::OnDisable() {
    _listeners.clear();
    _fired.Disconnect();
}

// Finds the player in order: a controller set beforehand, the one the weapon refers to, then the
// FPSPlayer instance. The presets come after this because Initialize hands them the controller.
void Crosshair::Start() {
    if (!controller) {
        Weapon* w = GetComponent<Weapon>();
        Component* owner = w ? w->FPSPlayerComponent.get() : nullptr;
        auto* c = owner ? dynamic_cast<ControllerBase*>(owner) : nullptr;
        if (!c) c = FPSPlayer::instance();
        controller = Ref<ControllerBase>(c);
    }
    // A preset set in code wins over its name, and an empty name loads nothing, which is how the
    // hit and kill overlays stay optional.
    if (!crosshairPreset && !crosshairPresetName.empty()) crosshairPreset = LoadCrosshairPreset(crosshairPresetName);
    if (!hitPreset && !hitPresetName.empty()) hitPreset = LoadCrosshairPreset(hitPresetName);
    if (!killPreset && !killPresetName.empty()) killPreset = LoadCrosshairPreset(killPresetName);
    for (auto* p : {crosshairPreset.get(), hitPreset.get(), killPreset.get()})
        if (p) p->Initialize(controller.get());
    if (!crosshairPart)
        if (InGameController* igc = InGameController::instance()) crosshairPart = igc->Crosshair;
    // Awake's Hide could not reach an image that is only looked up here, so it is switched off
    // now.
    if (Image* img = crosshairPart.get()) img->gameObject().SetActive(false);
}

// Called once per shot to push the spread toward fireSpread.value; UpdateStateSpread then brings
// it back over the following passes. In the SmoothStep case speed is a share, not a rate: with
// speed 0.5, k is 0.5 and a spread of 10 with a target of 40 goes to 25, while a speed of 1 or
// more lands on the target at once.
void Crosshair::ApplyFireSpread() {
    const float t = fireSpread.value, s = fireSpread.speed, dt = Time::deltaTime();
    switch (spreadUpdateFunction) {
        case SpreadUpdateFunction::MoveTowerds: spread = Mathf::MoveTowards(spread, t, dt * s); break;
        case SpreadUpdateFunction::Lerp: spread += (t - spread) * Mathf::Clamp01(dt * s); break;
        case SpreadUpdateFunction::SmoothStep: {
            // A kick, not an easing: one shot moves the same way at any frame rate.
            float k = Mathf::Clamp01(s);
            k = 3 * k * k - 2 * k * k * k;
            spread = t * k + spread * (1 - k);
            break;
        }
        case SpreadUpdateFunction::Static: break;
    }
}

// Only sets the starting gap; DrawOverlay shrinks and draws it in the next GUI passes. Another hit
// during the flash starts it again.
void Crosshair::ShowHitEffect() { storedHitSpread = hitSpread.value; }

void Crosshair::ShowKillEffect() {
    // Puts the hit overlay below its hide value, as long as that is above -1, so the kill overlay
    // replaces it instead of being drawn over it.
    storedHitSpread = -1;
    storedKillSpread = killSpread.value;
}

// Eases the spread toward the first entry whose state matches, so the order of crosshairStates is
// the priority. If none matches, or there is no controller, the spread stays where it is,
// including what a shot has added.
void Crosshair::UpdateStateSpread(float dt) {
    ControllerBase* c = controller.get();
    if (crosshairStates.empty() || !c) return;
    for (const CrosshairState& st : crosshairStates) {
        if (!c->CompareState(st.state)) continue;
        const float t = st.crosshairSpread.value, s = st.crosshairSpread.speed;
        switch (spreadUpdateFunction) {
            case SpreadUpdateFunction::MoveTowerds: spread = Mathf::MoveTowards(spread, t, s * dt); break;
            case SpreadUpdateFunction::Lerp: spread += (t - spread) * Mathf::Clamp01(s * dt); break;
            case SpreadUpdateFunction::SmoothStep: {
                float k = Mathf::Clamp01(s * dt);
                // Smoothstep keeps k within 0 to 1, so the spread never passes its target. With
                // speed 10 and dt 0.02, k goes from 0.2 to 0.104, and a spread of 30 with a target
                // of 10 becomes 27.92.
                k = 3 * k * k - 2 * k * k * k;
                spread = k * t + (1 - k) * spread;
                break;
            }
            case SpreadUpdateFunction::Static: break;
        }
        // Stops at the first match; going on would pull the spread toward several targets in one
        // pass.
        return;
    }
}

// stored is the overlay's own gap, passed by reference so that it lasts between passes. Each pass
// shrinks it toward 0, and once it is below hide nothing is drawn until the next hit or kill sets
// it again.
void Crosshair::DrawOverlay(const std::shared_ptr<CrosshairPreset>& preset, const CrosshairSpread& s, float hide,
                            float& stored, float dt) {
    if (stored < hide) return;
    float k = Mathf::Clamp01(s.speed * dt);
    k = 3 * k * k - 2 * k * k * k;
    // With speed 10 and dt 0.02, k is 0.104 and a gap of 20 shrinks to 17.92. It shrinks even
    // without a preset.
    stored = stored * (1 - k);
    if (preset) preset->DrawElementsLayout(stored);
}

// The easing happens here together with the drawing, so while the crosshair is hidden by either
// switch, or time stands still, the spread and both overlays keep their values and go on from
// there.
void Crosshair::OnGUI() {
    if (!gamevisible || !visible) return;
    // Stopped time is a card or a panel in front of the battlefield (the tutorial's cards stop
    // it without a pause event): no crosshair drawn over it.
    if (Time::timeScale() <= 0) return;
    const float dt = Time::deltaTime();
    // Comes before the drawing so that the main preset uses this pass's spread.
    UpdateStateSpread(dt);
    if (crosshairPreset) crosshairPreset->DrawElementsLayout(spread);
    DrawOverlay(hitPreset, hitSpread, hitHideValue, storedHitSpread, dt);
    DrawOverlay(killPreset, killSpread, killHideValue, storedKillSpread, dt);
}

}  // namespace hf
