#pragma once
// Focus navigation: menus driven by keyboard or gamepad alone. One UiNavigator per scene holds
// the focused selectable, moves the focus with the arrow keys, the d-pad or the left stick
// (to the nearest element in that direction), presses the focused button with the named input
// "Submit", steps a focused slider with left/right, and raises onBack on "Cancel" so the
// screen can close its top panel.
//
// Scope: only interactable selectables on the topmost screen-space canvas that has any are
// candidates, so a dialog on a higher canvas holds the focus until it closes. Focus is shown
// by a frame drawn over the element on a canvas of its own. A mouse click or a touch hides it
// until a navigation key is used again.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace hf {

class Selectable;
class RectTransform;
class Image;

enum class NavDirection { Up, Down, Left, Right };

class UiNavigator : public Component {
public:
    static UiNavigator* instance();

    // Seconds a held direction waits before repeating, then between repeats (real time).
    float repeatDelay = 0.4f;
    float repeatRate = 0.12f;
    // Share of a slider's range one left/right step moves.
    float sliderStep = 0.1f;
    // Off: the navigator ignores input (a key-capture screen reads the keys itself).
    bool listening = true;
    Event<> onBack;

    Selectable* selected() const { return _selected.get(); }
    // Focuses s (null clears the focus).
    void Select(Selectable* s);
    // Moves the focus one step; selects the first candidate when nothing is focused.
    // Returns whether the focus changed.
    bool Move(NavDirection d);
    // Presses the focused button; false when nothing pressable is focused.
    bool Submit();
    // The candidates of this frame, for tests and tools.
    std::vector<Selectable*> Candidates() const;
    // Whether the focus frame is shown.
    bool showingFocus() const { return _showFocus && _selected; }

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

private:
    Selectable* FirstCandidate(const std::vector<Selectable*>& c) const;
    void UpdateFrame();
    Ref<Selectable> _selected;
    Ref<Image> _frame;
    int _heldDir = -1;
    float _nextRepeat = 0;
    bool _showFocus = false;
};

// Where a selectable's screen rectangle goes for navigation (pixels, origin bottom-left).
Rect NavigationRect(const Selectable& s);

void RegisterNavigationComponents();

}  // namespace hf
