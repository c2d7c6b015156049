/*
 * Holds posted SDL events until the next pump, raises them in posting order, then lets the current
 * window drain its own into the same pump.
 */
#include "engine/window/EventPump.h"

#include <SDL2/SDL.h>

#include <vector>

#include "engine/core/World.h"
#include "engine/window/Window.h"

namespace hf {

EventPump& EventPump::Of(World& world) {
    // Returning early keeps the system from being added twice.
    if (EventPump* p = world.FindService<EventPump>()) return *p;
    EventPump& p = world.Service<EventPump>();
    p._systemId = world.AddSystem(
        SystemPhase::Pump, "window events", [&p, &world](const FrameTimes&) { p.Pump(world); }, SystemOrder::WindowEvents);
    return p;
}

struct EventPump::Queue {
    std::vector<SDL_Event> events;
};

EventPump::EventPump() : _posted(std::make_unique<Queue>()) {}
// Defaulted here, where Queue is complete, as unique_ptr's deleter requires.
EventPump::~EventPump() = default;

void EventPump::Post(const SDL_Event& event) { _posted->events.push_back(event); }

void EventPump::Pump(World& world) {
    // Swapped out first: a listener may post again, for the next pump.
    std::vector<SDL_Event> posted;
    posted.swap(_posted->events);
    for (const SDL_Event& e : posted) sdlEvent.Raise(e);
    Window* w = Window::current();
    // Another world's window keeps its events for that world's pump.
    if (w && w->world() == &world) w->PumpEvents(*this);
}

}  // namespace hf
