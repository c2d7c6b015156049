/*
 * Moves a keyboard and gamepad focus between the selectables of one canvas and draws a pulsing
 * frame around the focused one. Update turns held keys and sticks into single steps and gives them
 * to a slider or to Move, which scores the candidates by screen position and passes the winner to
 * Select. Candidates are gathered afresh on each call, and the focus itself is held in a Ref.
 * LateUpdate then replaces a focus that has become unusable and places the frame. _showFocus is
 * kept apart from _selected, so the pointer can hide the frame while the element stays remembered.
 */
#include "engine/ui/Navigation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiSystem.h"

namespace hf {

namespace {

// A rounded ring, sliced so the frame keeps its width on any element size.
std::shared_ptr<Sprite> FocusSprite() {
    // Built on the first call and shared by later ones, so the pixels are computed once.
    static std::shared_ptr<Sprite> sprite = [] {
        const int n = 32;
        const float half = 16.0f, radius = 8.0f, width = 3.0f;
        std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float fx = std::fabs(static_cast<float>(x) + 0.5f - half), fy = std::fabs(static_cast<float>(y) + 0.5f - half);
                // Distance to a rounded box: qx and qy are zero along the straight parts, so only
                // the corners curve. At x = 0, y = 16, fx is 15.5, qx 7.5 and d -0.5, giving outer
                // 1, inner 0 and full alpha. At x = 3, d is -3.5 and inner is 1 too, so alpha is
                // 0: the ring covers pixels 0 to 2.
                float qx = std::max(fx - (half - radius), 0.0f), qy = std::max(fy - (half - radius), 0.0f);
                float d = std::sqrt(qx * qx + qy * qy) - radius;  // < 0 inside the outline
                float outer = std::clamp(0.5f - d, 0.0f, 1.0f);
                float inner = std::clamp(0.5f - (d + width), 0.0f, 1.0f);
                size_t i = static_cast<size_t>((y * n + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = 255;
                px[i + 3] = static_cast<std::uint8_t>(255.0f * (outer - inner));
            }
        auto t = std::make_shared<Texture>(n, n, std::move(px));
        t->name = "FocusFrame";
        // The border must exceed the corner radius of 8, or the stretched slices would distort the
        // curve. 11 on each side leaves a 10 pixel middle.
        auto s = Sprite::Create(t, SpriteBorder{11, 11, 11, 11});
        s->name = "FocusFrame";
        return s;
    }();
    return sprite;
}

// Indexed by NavDirection, with y pointing up. Update produces the same numbers 0 to 3 as plain
// ints, so the enum, this table and Update must keep one order.
const Vector2 kDirs[4] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};

bool Usable(const Selectable& s) {
    return s.alive() && s.isActiveAndEnabled() && s.IsInteractable() && s.enabled();
}

}  // namespace

// Goes through screenRect, which syncs the layout first, so positions are current even before the
// UI pass has run.
Rect NavigationRect(const Selectable& s) {
    if (auto* rt = s.GetComponent<RectTransform>()) return rt->screenRect();
    return {};
}

UiNavigator* UiNavigator::instance() { return SceneSingleton<UiNavigator>::Get(); }

void UiNavigator::Awake() {
    SceneSingleton<UiNavigator>::Register(this);
    GameObject* frameCanvas = GameObject::Create("FocusFrameCanvas", &transform());
    auto* canvas = frameCanvas->AddComponent<Canvas>();
    canvas->sortingOrder = 10000;  // over every menu
    GameObject* frame = GameObject::Create("FocusFrame", &frameCanvas->transform());
    auto& rt = EnsureRectTransform(*frame);
    // With anchors and pivot at the bottom-left corner, UpdateFrame can write a screen rectangle
    // straight into anchoredPosition and sizeDelta, as long as this canvas is not scaled.
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    auto* img = frame->AddComponent<Image>();
    img->sprite = FocusSprite();
    img->type = ImageType::Sliced;
    img->fillCenter = false;
    // The frame lies over the focused element on a higher canvas, so as a raycast target it would
    // take the element's clicks.
    img->raycastTarget = false;
    img->color = Color(1.0f, 0.78f, 0.2f, 1.0f);
    _frame = Ref<Image>(img);
    frame->SetActive(false);
}

void UiNavigator::OnDestroy() { SceneSingleton<UiNavigator>::Clear(this); }

// Walks the canvases from last to first and stops at the first with a usable element. The frame's
// own canvas has no selectable and is passed over. The order of the result matters to Move, where
// the earlier of two equal scores wins.
std::vector<Selectable*> UiNavigator::Candidates() const {
    World* w = World::current();
    if (!w) return {};
    std::vector<Canvas*> order = UiSystem::Of(*w).CanvasesInOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Canvas* c = *it;
        if (!c || c->renderMode == RenderMode::WorldSpace || !c->isActiveAndEnabled()) continue;
        std::vector<Selectable*> out;
        for (Selectable* s : c->GetComponentsInChildren<Selectable>())
            if (Usable(*s)) out.push_back(s);
        if (!out.empty()) return out;
    }
    return {};
}

// Tops within one pixel count as one row: at 500 and 500.4 the smaller x wins, while 502 beats 500
// whatever its x. An empty list gives null.
Selectable* UiNavigator::FirstCandidate(const std::vector<Selectable*>& c) const {
    Selectable* best = nullptr;
    Rect bestRect;
    for (Selectable* s : c) {
        Rect r = NavigationRect(*s);
        // Highest first, then leftmost: reading order.
        if (!best || r.yMax() > bestRect.yMax() + 1.0f ||
            (std::fabs(r.yMax() - bestRect.yMax()) <= 1.0f && r.x < bestRect.x)) {
            best = s;
            bestRect = r;
        }
    }
    return best;
}

void UiNavigator::Select(Selectable* s) {
    _selected = Ref<Selectable>(s);
    _showFocus = s != nullptr;
    UpdateFrame();
}

// A focus outside the candidates, such as one beneath a newly opened dialog, jumps to the first
// candidate and ignores the direction. With no candidates the focus is cleared.
bool UiNavigator::Move(NavDirection d) {
    std::vector<Selectable*> c = Candidates();
    Selectable* cur = _selected.get();
    if (!cur || std::find(c.begin(), c.end(), cur) == c.end()) {
        Selectable* first = FirstCandidate(c);
        Select(first);
        return first != nullptr;
    }
    const Vector2 dir = kDirs[static_cast<int>(d)];
    const Vector2 from = NavigationRect(*cur).center();
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : c) {
        if (s == cur) continue;
        Vector2 v = NavigationRect(*s).center() - from;
        float along = v.x * dir.x + v.y * dir.y;
        // Drops elements behind the current one or level with it.
        if (along <= 1.0f) continue;
        // Sideways distance, counted double in the score. Pressing Right, an element at offset
        // (100, 0) scores 100 and one at (60, 40) scores 60 + 80 = 140, so the first wins.
        float across = std::fabs(v.x * dir.y - v.y * dir.x);
        // Elements in line win over nearer ones off to the side.
        float score = along + 2.0f * across;
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    // There is no wrap-around: at the edge the focus stays and its frame is shown.
    if (!best) {
        _showFocus = true;
        UpdateFrame();
        return false;
    }
    Select(best);
    return true;
}

bool UiNavigator::Submit() {
    Selectable* cur = _selected.get();
    if (!cur || !Usable(*cur)) return false;
    if (auto* b = dynamic_cast<Button*>(cur)) {
        // Press may close the screen the button is on, so cur is not touched afterwards.
        b->Press();
        return true;
    }
    return false;
}

void UiNavigator::Update() {
    if (!listening) return;
    if (Input::GetMouseButtonDown(0) || Input::touchCount() > 0) {
        _showFocus = false;
        UpdateFrame();
    }

    // A direction from the arrows, the d-pad or the left stick; held, it repeats.
    int dir = -1;
    // The chain yields one direction, and vertical wins over horizontal on a diagonal.
    if (Input::GetKey(KeyCode::UpArrow) || Input::GetGamepadButton(GamepadButton::DpadUp) ||
        Input::GetGamepadAxis(GamepadAxis::LeftY) > 0.5f)
        dir = 0;
    else if (Input::GetKey(KeyCode::DownArrow) || Input::GetGamepadButton(GamepadButton::DpadDown) ||
             Input::GetGamepadAxis(GamepadAxis::LeftY) < -0.5f)
        dir = 1;
    else if (Input::GetKey(KeyCode::LeftArrow) || Input::GetGamepadButton(GamepadButton::DpadLeft) ||
             Input::GetGamepadAxis(GamepadAxis::LeftX) < -0.5f)
        dir = 2;
    else if (Input::GetKey(KeyCode::RightArrow) || Input::GetGamepadButton(GamepadButton::DpadRight) ||
             Input::GetGamepadAxis(GamepadAxis::LeftX) > 0.5f)
        dir = 3;
    bool fire = false;
    const float now = Time::unscaledTime();
    // With the default delays, a direction held from 10.0 s fires at about 10.0, 10.4 and 10.52. A
    // new direction fires at once and restarts the long delay. A slow frame gives one step, not
    // several.
    if (dir < 0) {
        _heldDir = -1;
    } else if (dir != _heldDir) {
        _heldDir = dir;
        _nextRepeat = now + repeatDelay;
        fire = true;
    } else if (now >= _nextRepeat) {
        _nextRepeat = now + repeatRate;
        fire = true;
    }
    if (fire) {
        Selectable* cur = _selected.get();
        auto* slider = dynamic_cast<Slider*>(cur);
        if (slider && _showFocus && Usable(*slider) && (dir == 2 || dir == 3)) {
            float step = (slider->maxValue() - slider->minValue()) * sliderStep;
            // Rounding alone could give a step of zero: a range of 0 to 3 has a step of 0.3, which
            // becomes 1.
            if (slider->wholeNumbers()) step = std::max(1.0f, std::round(step));
            slider->SetValue(slider->value() + (dir == 3 ? step : -step));
        } else if (!_showFocus && cur && Usable(*cur)) {
            // The first key press shows where the focus is before moving it.
            _showFocus = true;
            UpdateFrame();
        } else {
            Move(static_cast<NavDirection>(dir));
        }
    }

    if (Input::HasBinding("Submit") ? Input::GetButtonDown("Submit") : Input::GetKeyDown(KeyCode::Return)) {
        Selectable* cur = _selected.get();
        // With the frame hidden, the key moves the focus and shows it instead of pressing a button
        // the player cannot see marked.
        if (cur && Usable(*cur) && _showFocus) Submit();
        else Move(NavDirection::Down);
    }
    if (Input::HasBinding("Cancel") ? Input::GetButtonDown("Cancel") : Input::GetKeyDown(KeyCode::Escape)) onBack.Raise();
}

void UiNavigator::LateUpdate() {
    // A focused element that went away (its panel closed) hands the focus to the new screen.
    Selectable* cur = _selected.get();
    // Runs only while the focus is shown, so mouse users are not given one. If there is no
    // candidate, _showFocus stays true and the next screen to open gets the focus by itself.
    if (_showFocus && (!cur || !Usable(*cur))) {
        _selected.Reset();
        if (Selectable* first = FirstCandidate(Candidates())) _selected = Ref<Selectable>(first);
    }
    UpdateFrame();
}

void UiNavigator::UpdateFrame() {
    Image* img = _frame.get();
    if (!img) return;
    Selectable* cur = _selected.get();
    const bool show = _showFocus && cur && Usable(*cur);
    if (img->gameObject().activeSelf() != show) img->gameObject().SetActive(show);
    if (!show) return;
    Rect r = NavigationRect(*cur);
    const float pad = 4.0f;
    RectTransform& rt = img->rectTransform();
    // An element at (100, 50) sized 200 by 40 gets a frame at (96, 46) sized 208 by 48. The alpha
    // then swings between 0.5 and 1 about once a second.
    rt.anchoredPosition = {r.x - pad, r.y - pad};
    rt.sizeDelta = {r.width + 2 * pad, r.height + 2 * pad};
    // A slow pulse so the frame reads on busy backgrounds.
    img->color.a = 0.75f + 0.25f * std::sin(Time::unscaledTime() * 6.0f);
}

void RegisterNavigationComponents() {
    Registry::Register<UiNavigator>("UiNavigator")
        .Field("repeatDelay", &UiNavigator::repeatDelay)
        .Field("repeatRate", &UiNavigator::repeatRate)
        .Field("sliderStep", &UiNavigator::sliderStep);
}

}  // namespace hf
