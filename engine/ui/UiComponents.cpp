/*
 * Ties the names used in scene files to the members and enumerators of the UI classes, so that a
 * loader can fill components by name. RegisterUiComponents does this in one run: value structs and
 * RectTransform first, then the enum tables, then the other components, with the navigation ones
 * last. Fields that come from a shared base go through two small templates. Sprites and textures
 * are read by the two ReadValue overloads, which turn a name into a shared asset. Registration
 * only describes the types; the values arrive when a scene is read.
 */
#include "engine/ui/UiComponents.h"

#include <nlohmann/json.hpp>

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace hf {

// Asset references in scene files are names.
void ReadValue(const Json& j, std::shared_ptr<Sprite>& out, LoadContext& ctx) {
    // The string overload reads the name, then the library resolves it. An empty name gives null
    // without asking the library, so "no sprite" is a legal value that logs no error. An unknown
    // name also ends as null, but SpriteLibrary::Get reports it.
    std::string name;
    ReadValue(j, name, ctx);
    out = name.empty() ? nullptr : SpriteLibrary::Get(name);
}

// Picked over the sprite reader by the type of the destination alone, so the same string means a
// sprite in Image's field and a texture in RawImage's.
void ReadValue(const Json& j, std::shared_ptr<Texture>& out, LoadContext& ctx) {
    std::string name;
    ReadValue(j, name, ctx);
    out = name.empty() ? nullptr : TextureLibrary::Get(name);
}

namespace {

// Adds the fields that Image, RawImage and Text have in common to the builder passed in. The
// member type is spelled out because &T::color, when inherited, is a pointer to a member of the
// base class; with the type given it can convert to a member pointer of T.
template <typename T>
void GraphicFields(TypeBuilder<T>& b) {
    b.template Field<Color>("color", &T::color).template Field<bool>("raycastTarget", &T::raycastTarget);
}

// The same scheme for Button, Slider and Scrollbar: &Button::interactable is really a bool
// Selectable::*, since Selectable declares it. Pointer state such as _inside and _down is left
// out, because it belongs to the running element and not to the scene.
template <typename T>
void SelectableFields(TypeBuilder<T>& b) {
    b.template Field<bool>("interactable", &T::interactable)
        .template Field<Transition>("transition", &T::transition)
        .template Field<ColorBlock>("colors", &T::colors)
        .template Field<Ref<Graphic>>("targetGraphic", &T::targetGraphic);
}

}  // namespace

// Slider and Scrollbar name this function as a friend, which is what permits the pointers to their
// private fields below; moving those lines into a helper would lose that access. The quoted
// strings are the scene format: a C++ member can be renamed freely, but changing a string stops
// existing scenes from matching it.
void RegisterUiComponents() {
    // A value type, not a component: it appears nested under the "colors" key that
    // SelectableFields adds.
    Registry::RegisterStruct<ColorBlock>("ColorBlock")
        .Field("normalColor", &ColorBlock::normalColor)
        .Field("highlightedColor", &ColorBlock::highlightedColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier)
        .Field("fadeDuration", &ColorBlock::fadeDuration);
    // One entry of the call lists that Button, Slider and Scrollbar bind further down under their
    // event names.
    Registry::RegisterStruct<PersistentCall>("PersistentCall")
        .Field("target", &PersistentCall::target)
        .Field("method", &PersistentCall::method)
        .Field("argument", &PersistentCall::argument);

    // The layout memo in UiSystem.cpp compares these same five values to decide whether a canvas
    // has to be laid out again. A new field that affects layout has to be added there as well, or
    // a change to it alone could go unnoticed in headless runs.
    Registry::Register<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("anchoredPosition", &RectTransform::anchoredPosition);

    // Each enum table pairs the spelling in the file with its enumerator. A new enumerator needs a
    // row in its table before a scene can use it by name.
    Registry::RegisterEnum<RenderMode>("RenderMode", {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                                      {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                                      {"WorldSpace", RenderMode::WorldSpace}});
    Registry::RegisterEnum<ScaleMode>("ScaleMode", {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                                                    {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize},
                                                    {"ConstantPhysicalSize", ScaleMode::ConstantPhysicalSize}});
    Registry::RegisterEnum<ScreenMatchMode>("ScreenMatchMode", {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                                                {"Expand", ScreenMatchMode::Expand},
                                                                {"Shrink", ScreenMatchMode::Shrink}});
    Registry::RegisterEnum<Transition>("Transition", {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}});
    Registry::RegisterEnum<ImageType>("ImageType", {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced},
                                                    {"Tiled", ImageType::Tiled}, {"Filled", ImageType::Filled}});
    Registry::RegisterEnum<FillMethod>("FillMethod", {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical},
                                                      {"Radial90", FillMethod::Radial90}, {"Radial180", FillMethod::Radial180},
                                                      {"Radial360", FillMethod::Radial360}});
    Registry::RegisterEnum<FontStyle>("FontStyle", {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold},
                                                    {"Italic", FontStyle::Italic}, {"BoldAndItalic", FontStyle::BoldAndItalic}});
    Registry::RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter},
                                                      {"UpperRight", TextAnchor::UpperRight}, {"MiddleLeft", TextAnchor::MiddleLeft},
                                                      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                                                      {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter},
                                                      {"LowerRight", TextAnchor::LowerRight}});
    Registry::RegisterEnum<HorizontalWrapMode>("HorizontalWrapMode",
                                               {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
    Registry::RegisterEnum<VerticalWrapMode>("VerticalWrapMode",
                                             {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
    Registry::RegisterEnum<MovementType>("MovementType", {{"Unrestricted", MovementType::Unrestricted},
                                                          {"Elastic", MovementType::Elastic}, {"Clamped", MovementType::Clamped}});
    // Slider and scrollbar directions are distinct types that happen to share four names, so each
    // has its own table.
    Registry::RegisterEnum<SliderDirection>("SliderDirection", {{"LeftToRight", SliderDirection::LeftToRight},
                                                                {"RightToLeft", SliderDirection::RightToLeft},
                                                                {"BottomToTop", SliderDirection::BottomToTop},
                                                                {"TopToBottom", SliderDirection::TopToBottom}});
    Registry::RegisterEnum<ScrollbarDirection>("ScrollbarDirection", {{"LeftToRight", ScrollbarDirection::LeftToRight},
                                                                      {"RightToLeft", ScrollbarDirection::RightToLeft},
                                                                      {"BottomToTop", ScrollbarDirection::BottomToTop},
                                                                      {"TopToBottom", ScrollbarDirection::TopToBottom}});
    Registry::Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("worldCamera", &Canvas::worldCamera);
    Registry::Register<CanvasScaler>("CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    Registry::Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);

    // The builder gets a name because GraphicFields takes it by non-const reference, which a
    // temporary cannot bind to. The shared fields are added first, then the ones that only Image
    // has.
    auto image = Registry::Register<Image>("Image");
    GraphicFields(image);
    image.Field("sprite", &Image::sprite)
        .Field("imageType", &Image::type)  // "type" names the component in scene files
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("fillCenter", &Image::fillCenter)
        .Field("preserveAspect", &Image::preserveAspect);

    auto raw = Registry::Register<RawImage>("RawImage");
    GraphicFields(raw);
    // "texture" goes through the Texture overload of ReadValue, so it takes a texture name and not
    // a sprite name.
    raw.Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);

    auto text = Registry::Register<Text>("Text");
    GraphicFields(text);
    text.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("richText", &Text::richText)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize);

    auto button = Registry::Register<Button>("Button");
    SelectableFields(button);
    // The key "onClick" fills onClickCalls, the list of calls wired in the scene. The Event member
    // that is itself called onClick is for subscribers in code and is not loaded.
    button.Field("onClick", &Button::onClickCalls);

    auto slider = Registry::Register<Slider>("Slider");
    SelectableFields(slider);
    // Range and value are written straight to the private members, bypassing SetMinValue and
    // SetValue. Loading therefore raises no onValueChanged, and the order of keys does not matter:
    // with value 15 in a range of 10 to 20, calling SetValue before the range was known would
    // clamp 15 to the default maximum of 1.
    slider.Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("minValue", &Slider::_minValue)
        .Field("maxValue", &Slider::_maxValue)
        .Field("wholeNumbers", &Slider::_wholeNumbers)
        .Field("value", &Slider::_value)
        .Field("onValueChanged", &Slider::onValueChangedCalls);

    auto scrollbar = Registry::Register<Scrollbar>("Scrollbar");
    SelectableFields(scrollbar);
    // Value and size are also stored directly, without clamping, stepping or notification at this
    // point. _grab is not bound, since it only has meaning during a drag.
    scrollbar.Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Field("value", &Scrollbar::_value)
        .Field("size", &Scrollbar::_size)
        .Field("numberOfSteps", &Scrollbar::numberOfSteps)
        .Field("onValueChanged", &Scrollbar::onValueChangedCalls);

    Registry::Register<ScrollRect>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);

    // Has no fields, but registering it lets a scene attach it by name. The area it clips to comes
    // from the RectTransform on the same object.
    Registry::Register<RectMask2D>("RectMask2D");
    // Called from here so that one call to RegisterUiComponents covers the navigation components
    // too.
    RegisterNavigationComponents();
}

}  // namespace hf
