#pragma once
// The first thing in every frame: the Pump phase's one system ("window events"), which drains
// the SDL event queue of the world's window and hands each event on. Modules above listen here
// instead of the window calling into them; input takes its per-frame snapshot in the Input
// phase that follows, so every reader of a frame sees one state.
//
// Without a window the system still runs (posted events go out), and input turns over
// headless exactly as in a window.
#include <memory>

#include "engine/core/Event.h"

union SDL_Event;

namespace hf {

class World;

class EventPump {
public:
    // The world's pump, installed (the Pump phase's system) on first use.
    static EventPump& Of(World& world);

    Event<const SDL_Event&> sdlEvent;   // every event of the window's queue, in arrival order
    Event<int, int> drawableResized;    // drawable size in pixels, when it changes and at opening

    EventPump();
    ~EventPump();

    // Puts an event in the queue as the OS would: it goes out with the next pump, before the
    // window's own events (tests, tools and replays feed input this way).
    void Post(const SDL_Event& event);

    // Runs the pump once (its system calls it).
    void Pump(World& world);

private:
    struct Queue;
    std::unique_ptr<Queue> _posted;
    int _systemId = 0;
};

}  // namespace hf
