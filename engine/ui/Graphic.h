#pragma once
// Drawable UI elements. Each draws into its RectTransform's rectangle, in hierarchy order
// (children over parents, later siblings over earlier ones), and is a target for pointer
// events while raycastTarget is set.
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Font.h"
#include "engine/ui/Sprite.h"

namespace hf {

class Canvas;
class RectTransform;
class Texture;
class UiPainter;

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform& rectTransform() const;
    Canvas* canvas() const;
    // A second colour multiplied in, owned by whatever drives the element's look (a button's
    // state colours), so the element's own colour stays what the scene set.
    Color tint() const { return _tint; }
    void SetTint(const Color& c) { _tint = c; }

    // Emits geometry in the element's local space (see RectTransform::rect()).
    virtual void Paint(UiPainter& painter) = 0;
    // Whether a local point hits the element; the rectangle by default.
    virtual bool HitTest(const Vector2& local) const;

    void Awake() override;

private:
    Color _tint = Color::white();
};

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
// Fill origins as numbered per method:
//   Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
//   Radial90: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
//   Radial180: 0 bottom, 1 left, 2 top, 3 right. Radial360: 0 bottom, 1 right, 2 top, 3 left.

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;  // none: a plain colour rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    bool fillCenter = true;  // sliced: draw the middle
    bool preserveAspect = false;

    // Sizes the rect to the sprite's pixels.
    void SetNativeSize();
    void Paint(UiPainter& painter) override;
};

// A texture drawn as is (downloaded pictures, render targets).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};  // origin bottom-left

    void Paint(UiPainter& painter) override;
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class Text : public Graphic {
public:
    std::string text;
    std::string font;  // name; "" is the default font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool richText = true;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    // Size the text needs without wrapping (width) and at the current width (height).
    float preferredWidth();
    float preferredHeight();
    // The layout of the last paint (layout units of the rect), for tests and tools.
    const TextLayout& layout() const { return _layout; }
    // The font size in use after best fit.
    int cachedFontSize() const { return _usedSize; }

    void Paint(UiPainter& painter) override;
    // Lays out for the current rect at the given pixels per unit (painting does this itself).
    const TextLayout& Layout(float pixelsPerUnit);

private:
    Font* ResolveFont();
    std::shared_ptr<Font> _font;
    std::string _fontKey;
    TextLayout _layout;
    // What the cached layout was made from.
    std::string _cText;
    Rect _cRect;
    float _cPpu = 0;
    uint64_t _cAtlas = 0;
    int _cSize = 0, _usedSize = 0;
    int _cAlign = -1, _cWrap = -1, _cTrunc = -1, _cRich = -1;
    float _cSpacing = 0;
    Color _cColor;
};

}  // namespace hf
