/*
 * Each frame this code takes whatever text is waiting on standard input, cuts it into command
 * lines, and runs them strictly one after another inside the game's own update. Commands that can
 * be answered at once finish in the frame they start. A click, look or capture becomes the single
 * pending command and is carried on by later updates, which holds back the lines queued behind it.
 * Clicks go out as posted mouse events, while look and capture wait for the renderer to deliver a
 * drawn frame. Replies go through one flushed writer, so a driver can wait for one line before it
 * sends more.
 */
#include "app/TestControl.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/MissionRun.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/window/EventPump.h"

namespace hf::app {

namespace {

using nlohmann::json;

// A capture that has not arrived after this many frames failed (no drawing, no window).
constexpr int kCaptureFrames = 120;

// ForEachObject has no early stop here, so the found check makes the first match win. For "A/B/C"
// the root must be named "A" and Find gets "B/C". When a root of that name lacks the children, the
// next root of the same name is still tried.
GameObject* FindByPath(const std::string& path) {
    World* w = World::current();
    if (!w || path.empty()) return nullptr;
    const size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    GameObject* found = nullptr;
    w->ForEachObject([&](GameObject& g) {
        if (found || g.transform().parent() || g.name() != root) return;
        if (slash == std::string::npos) found = &g;
        else if (Transform* t = g.transform().Find(std::string_view(path).substr(slash + 1))) found = &t->gameObject();
    });
    return found;
}

// Indent -1 keeps the JSON on one line, which the one-line answers depend on. The replace handler
// swaps invalid UTF-8 in an object's text for a replacement character, where the default handler
// would throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The flush matters because standard output to a pipe is block buffered: without it the driver
// could wait for an answer still sitting in the buffer.
void Answer(bool ok, const std::string& verb, const std::string& body) {
    std::string line = std::string("control: ") + (ok ? "ok " : "error ") + verb + " " + body + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Expects tightly packed rows of four bytes a pixel. At width 100, pixel (3, 2) starts at byte (2
// * 100 + 3) * 4 = 812. A point outside the image gives JSON null, not an error.
json Rgba(const std::vector<std::uint8_t>& px, int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
    return json::array({px[i], px[i + 1], px[i + 2], px[i + 3]});
}

// Whether `hit` is `target` or inside it: a click on a button's label is a click on the button.
bool Within(const GameObject* hit, const GameObject* target) {
    return hit && target && hit->transform().IsChildOf(target->transform());
}

class TestControlAgent : public Component {
public:
    double killEvery = 0;
    double nextKill = 0;

    // Input is read first, so a command can start in the frame it arrives. The pending command
    // advances before new ones begin; if it finishes, the next queued line starts in the same
    // frame.
    void Update() override {
        ReadInput();
        if (killEvery > 0 && Time::timeAsDouble() >= nextKill) {
            KillAllEnemies();
            // Stepping from the due time, not from now, stops late frames from shifting the
            // schedule: armed at 2 s with an interval of 5, kills fall due at 7, 12 and 17 even if
            // a frame runs at 7.3.
            nextKill += killEvery;
        }
        if (_current) Continue();
        while (!_current && !_lines.empty()) {
            std::string line = std::move(_lines.front());
            _lines.pop_front();
            Begin(line);
        }
        // End of input alone does not quit: the queue must be empty and the pending command
        // answered. _quitting makes the request go out once.
        if (_closed && !_current && _lines.empty() && !_quitting) {
            _quitting = true;
            Log::Info("Test control: standard input closed; quitting");
            Platform::Quit();
        }
    }

private:
    struct Pending {
        std::string verb, arg;
        int step = 0;
        int frames = 0;
        Ref<GameObject> target;
        SDL_Event at{};  // the click's position in window coordinates, as SDL gives them
    };

    // The zero timeout keeps poll from blocking the frame; the loop drains the input until nothing
    // is waiting.
    void ReadInput() {
        if (_closed) return;
        for (;;) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
            char buf[4096];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Whoever drove the game is gone (a game left running would outlive its test):
                // the commands already sent still run, then the game quits.
                _closed = true;
                return;
            }
            _partial.append(buf, static_cast<size_t>(n));
            // A read can end in the middle of a line. "query A\ncli" queues "query A" and leaves
            // "cli" in _partial until the rest comes, so a command runs only once its newline has
            // arrived.
            for (size_t nl; (nl = _partial.find('\n')) != std::string::npos;) {
                std::string line = _partial.substr(0, nl);
                _partial.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) _lines.push_back(std::move(line));
            }
        }
    }

    // Only the first space separates verb from argument, so paths and file names may contain
    // spaces. A branch that leaves _current empty has already answered, and Update goes straight
    // on to the next line.
    void Begin(const std::string& line) {
        Pending p;
        const size_t space = line.find(' ');
        p.verb = line.substr(0, space);
        p.arg = space == std::string::npos ? "" : line.substr(space + 1);
        if (p.verb == "quit") {
            Answer(true, "quit", "{}");
            Platform::Quit();
        } else if (p.verb == "query") {
            Answer(true, "query", Dump(Query(p.arg)));
        } else if (p.verb == "click") {
            StartClick(p);
        } else if (p.verb == "look" || p.verb == "capture") {
            if (p.arg.empty()) return Answer(false, p.verb, "needs an argument");
            World* w = World::current();
            if (!w) return Answer(false, p.verb, "no world");
            RenderPipeline::Of(*w).RequestCapture();
            _current = std::move(p);
        } else {
            Answer(false, p.verb, "unknown command (click, query, look, capture, quit)");
        }
    }

    // Keys depend on the components present: no "rect" or "text" key means no such component,
    // while a null "texture" means a RawImage with nothing assigned.
    static json Query(const std::string& path) {
        GameObject* g = FindByPath(path);
        if (!g) return {{"found", false}};
        json j = {{"found", true}, {"active", g->activeInHierarchy()}};
        if (auto* rt = g->GetComponent<RectTransform>()) {
            Rect r = rt->screenRect();
            j["rect"] = {r.x, r.y, r.width, r.height};
        }
        if (auto* t = g->GetComponent<Text>()) j["text"] = t->text;
        if (auto* img = g->GetComponent<RawImage>()) {
            if (const Texture* tex = img->texture.get())
                j["texture"] = {{"width", tex->width()},
                                {"height", tex->height()},
                                {"centre", Rgba(tex->pixels(), tex->width(), tex->height(), tex->width() / 2, tex->height() / 2)}};
            else
                j["texture"] = nullptr;
        }
        return j;
    }

    // Every refusal answers before _current is set, so a failed click posts no events and does not
    // hold up the queue. On success p is moved from and must not be used afterwards.
    void StartClick(Pending& p) {
        GameObject* g = FindByPath(p.arg);
        if (!g) return Answer(false, "click", "no object at " + p.arg);
        if (!g->activeInHierarchy()) return Answer(false, "click", p.arg + " is not shown");
        auto* rt = g->GetComponent<RectTransform>();
        if (!rt) return Answer(false, "click", p.arg + " is not a UI element");
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        if (!window) return Answer(false, "click", "no game window");
        // In play the mouse turns the view and reaches no UI, as for a player.
        if (Input::mouseCaptured())
            return Answer(false, "click", "the mouse is captured by play (pause first, or use the element's key)");
        const Vector2 px = rt->screenRect().center();  // screen pixels, origin bottom-left
        // Whatever is drawn on top there takes the click, as it would take a player's.
        if (EventSystem* es = EventSystem::current()) {
            GameObject* top = es->RaycastTop(px);
            if (!Within(top, g))
                return Answer(false, "click", p.arg + " is covered by " + (top ? "'" + top->name() + "'" : "nothing clickable"));
        }
        int ww = 0, wh = 0;
        // Window size and screen pixels can differ, and SDL counts y from the top. With a
        // 1920x1080 screen in a 960x540 window, the point (480, 270) becomes x = 240 and y = (1080
        // - 270) * 540 / 1080 = 405.
        SDL_GetWindowSize(window, &ww, &wh);
        const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
        if (ww <= 0 || wh <= 0 || sw <= 0 || sh <= 0) return Answer(false, "click", "the window has no size");
        SDL_Event e{};
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = static_cast<Sint32>(px.x * static_cast<float>(ww) / sw);
        e.motion.y = static_cast<Sint32>((sh - px.y) * static_cast<float>(wh) / sh);
        p.at = e;
        p.target = Ref<GameObject>(g);
        _current = std::move(p);
        Continue();
    }

    // Reads the position from _current, so a click must be pending. All three events share that
    // one position, even if the element moves in the meantime.
    void PostMouse(Uint32 type) {
        World* w = World::current();
        if (!w) return;
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion = _current->at.motion;
            e.motion.type = type;
            e.motion.timestamp = SDL_GetTicks();
        } else {
            e.button.type = type;
            e.button.timestamp = SDL_GetTicks();
            e.button.windowID = _current->at.motion.windowID;
            e.button.which = 0;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = _current->at.motion.x;
            e.button.y = _current->at.motion.y;
        }
        EventPump::Of(*w).Post(e);
    }

    // Call only with a command pending. p refers into _current, so nothing may touch it after a
    // reset.
    void Continue() {
        Pending& p = *_current;
        if (p.verb == "click") {
            // One step a frame: the pointer arrives, presses, releases; the answer waits for the
            // frame whose UI pass handled the release.
            switch (p.step++) {
                // StartClick makes the first call itself: motion in frame N, press in N+1, release
                // in N+2, a wait in N+3, the answer in N+4.
                case 0: PostMouse(SDL_MOUSEMOTION); return;
                case 1: PostMouse(SDL_MOUSEBUTTONDOWN); return;
                case 2: PostMouse(SDL_MOUSEBUTTONUP); return;
                case 3: return;
                default: {
                    const SDL_MouseMotionEvent& m = p.at.motion;
                    Answer(true, "click", Dump({{"x", m.x}, {"y", m.y}}));
                    _current.reset();
                    return;
                }
            }
        }
        // look / capture: the frame asked for has been drawn once a capture is there.
        World* w = World::current();
        RenderPipeline* pipeline = w ? &RenderPipeline::Of(*w) : nullptr;
        if (!pipeline || !pipeline->hasCapture()) {
            // A missing world counts as waiting too, so a look or capture gets an error at the
            // 121st check instead of blocking later commands forever.
            if (++p.frames > kCaptureFrames) {
                Answer(false, p.verb, "no frame was drawn");
                _current.reset();
            }
            return;
        }
        std::vector<std::uint8_t> rgba;
        int cw = 0, ch = 0;
        pipeline->TakeCapture(rgba, cw, ch);
        if (p.verb == "capture") {
            if (WritePng(p.arg, cw, ch, rgba)) Answer(true, "capture", Dump({{"file", p.arg}, {"width", cw}, {"height", ch}}));
            else Answer(false, "capture", "cannot write " + p.arg);
        } else {
            // The path is looked up after the frame was drawn, so an unknown path is reported only
            // then.
            GameObject* g = FindByPath(p.arg);
            auto* rt = g ? g->GetComponent<RectTransform>() : nullptr;
            if (!rt) {
                Answer(false, "look", "no UI element at " + p.arg);
            } else {
                // The capture's rows run top to bottom; screen pixels count from the bottom.
                const Vector2 c = rt->screenRect().center();
                const float sh = static_cast<float>(Screen::height());
                const int x = static_cast<int>(c.x * static_cast<float>(cw) / static_cast<float>(Screen::width()));
                // The -1 turns a height into a last row index: with capture and screen both 1080
                // high, a centre at 270 reads row 1080 - 1 - 270 = 809.
                const int y = ch - 1 - static_cast<int>(c.y * static_cast<float>(ch) / sh);
                Answer(true, "look", Dump({{"rgba", Rgba(rgba, cw, ch, x, y)}}));
            }
        }
        _current.reset();
    }

    std::string _partial;
    std::deque<std::string> _lines;
    // Empty means ready for the next line; at most one command is in progress.
    std::optional<Pending> _current;
    bool _closed = false;
    bool _quitting = false;
};

}  // namespace

void InstallTestControl(const Options& options) {
    GameObject* host = GameObject::Create("Test control");
    DontDestroyOnLoad(host);
    auto* agent = host->AddComponent<TestControlAgent>();
    agent->killEvery = options.killAllAfter;
    // The first kill comes one full interval after installation. An interval of 0 leaves the kills
    // off, since Update tests killEvery first.
    agent->nextKill = Time::timeAsDouble() + options.killAllAfter;
    Log::Info("Test control: reading commands from standard input");
}

}  // namespace hf::app
