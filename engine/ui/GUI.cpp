/*
 * Records immediate-mode draws as GuiCommand entries and, when a draw list is installed, also
 * turns them into quads. One shared GuiState holds the tint, matrix, pointer sample and held
 * button, and the GUI functions reach it through Enter. GuiPass::Run resets that state, samples
 * the pointer, lets the world issue its calls and then lets go of the list. Outside a pass, the
 * first call that sees a new frame number does the reset itself, so tint and matrix carry over
 * only between calls of the same frame.
 */
#include "engine/ui/GUI.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GuiPass.h"

namespace hf {

namespace {

struct GuiState {
    bool explicitPass = false;
    // Frame the current record belongs to; -1 matches no real frame, so the first call outside a
    // pass does a reset.
    int implicitFrame = -1;
    // Borrowed for the length of one pass. Null means calls are recorded but not drawn.
    DrawList2D* list = nullptr;
    float width = 0, height = 0;
    Color color = Color::white();
    Matrix4x4 matrix;
    std::vector<GuiCommand> commands;
    int controlCounter = 0;
    int activeControl = 0;  // the button being held, kept across frames until release
    Vector2 pointer;        // GUI pixels
    bool pointerPresent = false, pointerDown = false, pressed = false, released = false;
};

GuiState& S() {
    static GuiState s;
    return s;
}

// Leaves activeControl alone on purpose: a button pressed in one frame must still be known when
// the release comes frames later.
void Reset(GuiState& s, DrawList2D* list, float w, float h) {
    s.list = list;
    s.width = w;
    s.height = h;
    s.color = Color::white();
    s.matrix = Matrix4x4::identity();
    s.commands.clear();
    s.controlCounter = 0;
}

// Needs s.height, so it must run after Reset. The pointer arrives with y up and is flipped here:
// in a 600 pixel high pass, y 100 becomes 500. Without an event system the old position stays, but
// pointerPresent is false and Inside then rejects it.
void ReadPointer(GuiState& s) {
    s.pointerPresent = s.pointerDown = s.pressed = s.released = false;
    EventSystem* es = EventSystem::current();
    if (!es) return;
    const EventSystem::PrimaryPointer& p = es->primary();
    s.pointerPresent = p.present;
    s.pointerDown = p.down;
    s.pressed = p.pressed;
    s.released = p.released;
    s.pointer = {p.position.x, s.height - p.position.y};
}

// Called at the top of every GUI function: outside an installed pass, a new frame starts a
// fresh implicit record so headless worlds behave like windowed ones.
GuiState& Enter() {
    GuiState& s = S();
    if (!s.explicitPass && s.implicitFrame != Time::frameCount()) {
        s.implicitFrame = Time::frameCount();
        Reset(s, nullptr, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
        ReadPointer(s);
    }
    return s;
}

Vector2 Apply(const Matrix4x4& m, float x, float y) {
    Vector3 p = m.MultiplyPoint3x4({x, y, 0});
    return {p.x, p.y};
}

// Stores the rect as given along with its four transformed corners, in the order top-left,
// top-right, bottom-right, bottom-left that Quad pairs with its uvs. The returned reference points
// into the vector, so it holds only until the next Record or Reset.
GuiCommand& Record(GuiState& s, GuiCommand::Kind kind, const Rect& r, const Color& c, const Texture* tex, std::string_view text) {
    GuiCommand cmd;
    cmd.kind = kind;
    cmd.rect = r;
    cmd.matrix = s.matrix;
    cmd.color = c;
    cmd.texture = tex;
    cmd.text = std::string(text);
    cmd.corners[0] = Apply(s.matrix, r.x, r.y);
    cmd.corners[1] = Apply(s.matrix, r.xMax(), r.y);
    cmd.corners[2] = Apply(s.matrix, r.xMax(), r.yMax());
    cmd.corners[3] = Apply(s.matrix, r.x, r.yMax());
    s.commands.push_back(std::move(cmd));
    return s.commands.back();
}

void Quad(GuiState& s, const GuiCommand& cmd) {
    if (!s.list) return;
    const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    s.list->AddQuad(cmd.corners, uv, cmd.color, cmd.texture);
}

// Takes the pointer back through the inverse matrix, so a rotated rect is tested in its own
// unrotated frame. Right and bottom edges are excluded, so two rects sharing an edge never both
// claim the pointer.
bool Inside(const GuiState& s, const Rect& r) {
    if (!s.pointerPresent) return false;
    Vector3 local = s.matrix.Inverse().MultiplyPoint3x4({s.pointer.x, s.pointer.y, 0});
    return local.x >= r.x && local.x < r.xMax() && local.y >= r.y && local.y < r.yMax();
}

void Text(GuiState& s, const Rect& r, std::string_view text, TextAnchor align, const Color& c) {
    if (!s.list || text.empty()) return;
    auto font = Font::Default();
    if (!font) return;
    TextSettings ts;
    ts.fontSize = 14;
    ts.alignment = align;
    ts.wrap = true;
    ts.color = c;
    // Lay out y-up in the rect's own frame, then flip into GUI pixels.
    TextLayout l = LayoutText(*font, text, ts, Rect{0, 0, r.width, r.height});
    const Texture* atlas = &Font::atlas();
    for (const LaidOutGlyph& g : l.glyphs) {
        // With r.y 10, height 20 and a glyph top at 15 in y-up layout, the top lands at 10 + 20 -
        // 15 = 15 in GUI pixels.
        const Vector2 p[4] = {Apply(s.matrix, r.x + g.min.x, r.y + r.height - g.max.y),
                              Apply(s.matrix, r.x + g.max.x, r.y + r.height - g.max.y),
                              Apply(s.matrix, r.x + g.max.x, r.y + r.height - g.min.y),
                              Apply(s.matrix, r.x + g.min.x, r.y + r.height - g.min.y)};
        const Vector2 uv[4] = {{g.uv.x, g.uv.y}, {g.uv.xMax(), g.uv.y}, {g.uv.xMax(), g.uv.yMax()}, {g.uv.x, g.uv.yMax()}};
        s.list->AddQuad(p, uv, g.color, atlas);
    }
}

}  // namespace

// ---- pass ---------------------------------------------------------------------------------

void GuiPass::Run(World& world, DrawList2D* list, int width, int height) {
    GuiState& s = S();
    Reset(s, list, static_cast<float>(width), static_cast<float>(height));
    ReadPointer(s);
    s.explicitPass = true;
    world.RunOnGUI();
    s.explicitPass = false;
    // Without this, a GUI call later in the same frame would wipe the record the pass has just
    // made.
    s.implicitFrame = Time::frameCount();  // this frame's record is the explicit one
    // Cleared only after the world has run, because Button still compares against activeControl on
    // the release frame.
    if (s.released || !s.pointerDown) s.activeControl = 0;
    s.list = nullptr;
}

const std::vector<GuiCommand>& GuiPass::commands() { return S().commands; }
bool GuiPass::inPass() { return S().explicitPass; }

// ---- GUI ----------------------------------------------------------------------------------

namespace GUI {

Color color() { return Enter().color; }
void SetColor(Color c) { Enter().color = c; }

void DrawTexture(Rect r, const Texture* texture) {
    GuiState& s = Enter();
    if (!texture) return;
    Quad(s, Record(s, GuiCommand::Kind::Texture, r, s.color, texture, {}));
}

void DrawRect(Rect r, Color c) {
    GuiState& s = Enter();
    Quad(s, Record(s, GuiCommand::Kind::Rect, r, c * s.color, nullptr, {}));
}

bool Button(Rect r, std::string_view label) {
    GuiState& s = Enter();
    // Ids are the call order within the frame, starting at 1 so that 0 can mean no button. A held
    // button keeps its id only while the same number of Button calls come before it each frame.
    const int id = ++s.controlCounter;
    const bool inside = Inside(s, r);
    if (s.pressed && inside) s.activeControl = id;
    const bool held = s.activeControl == id && s.pointerDown;
    // Dragging off and releasing elsewhere gives no click, and neither does releasing here after
    // pressing on another button.
    const bool clicked = s.released && s.activeControl == id && inside;
    // A plain skin: dark panel, lighter under the pointer, darker while held.
    Color face = held ? Color{0.16f, 0.16f, 0.16f, 0.9f} : (inside ? Color{0.36f, 0.36f, 0.36f, 0.9f} : Color{0.26f, 0.26f, 0.26f, 0.9f});
    Quad(s, Record(s, GuiCommand::Kind::Button, r, face * s.color, nullptr, label));
    Text(s, r, label, TextAnchor::MiddleCenter, Color::white() * s.color);
    return clicked;
}

void Label(Rect r, std::string_view text) {
    GuiState& s = Enter();
    Record(s, GuiCommand::Kind::Label, r, s.color, nullptr, text);
    Text(s, r, text, TextAnchor::MiddleLeft, Color::white() * s.color);
}

void RotateAroundPivot(float degrees, Vector2 pivot) {
    GuiState& s = Enter();
    // GUI y runs down, so a positive angle turns clockwise on screen.
    float a = degrees * Mathf::Deg2Rad, c = std::cos(a), sn = std::sin(a);
    Matrix4x4 rot;
    rot(0, 0) = c;
    rot(0, 1) = -sn;
    rot(1, 0) = sn;
    rot(1, 1) = c;
    // The last column is pivot minus the rotated pivot, which keeps the pivot fixed. For 90
    // degrees about (100, 50) it is (150, -50), so (110, 50) goes to (100, 60), directly below the
    // pivot.
    rot(0, 3) = pivot.x - c * pivot.x + sn * pivot.y;
    rot(1, 3) = pivot.y - sn * pivot.x - c * pivot.y;
    // Multiplied on the left, so the rotation acts on points the existing matrix has already
    // moved, and the pivot is in final GUI pixels.
    s.matrix = rot * s.matrix;
}

Matrix4x4 matrix() { return Enter().matrix; }
void SetMatrix(const Matrix4x4& m) { Enter().matrix = m; }

float screenWidth() { return Enter().width; }
float screenHeight() { return Enter().height; }

}  // namespace GUI

}  // namespace hf
