#pragma once
// Typed multicast events with scoped connections.
// Raising takes a snapshot of the listener list, so listeners may subscribe or unsubscribe
// themselves or others during a raise. A listener removed during a raise is not called
// afterwards in that raise; one added during a raise is first called on the next raise.
#include <functional>
#include <memory>
#include <vector>

namespace hf {

namespace detail {
struct SlotState {
    bool connected = true;
};
struct EventCore {
    virtual ~EventCore() = default;
    virtual void Remove(const SlotState* slot) = 0;
};
}  // namespace detail

// Disconnects when destroyed (or on Disconnect()). Safe to outlive the event.
class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::EventCore> core, std::shared_ptr<detail::SlotState> slot)
        : _core(std::move(core)), _slot(std::move(slot)) {}
    Connection(Connection&& o) noexcept : _core(std::move(o._core)), _slot(std::move(o._slot)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            Disconnect();
            _core = std::move(o._core);
            _slot = std::move(o._slot);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    void Disconnect() {
        if (!_slot) return;
        _slot->connected = false;
        if (auto core = _core.lock()) core->Remove(_slot.get());
        _slot.reset();
        _core.reset();
    }
    bool connected() const { return _slot && _slot->connected && !_core.expired(); }

private:
    std::weak_ptr<detail::EventCore> _core;
    std::shared_ptr<detail::SlotState> _slot;
};

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : _core(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Connection Subscribe(Handler handler) {
        auto slot = std::make_shared<detail::SlotState>();
        auto list = std::make_shared<List>(*_core->list);
        list->push_back({slot, std::move(handler)});
        _core->list = std::move(list);
        return Connection(_core, slot);
    }

    void Raise(Args... args) const {
        std::shared_ptr<const List> snapshot = _core->list;
        for (const auto& entry : *snapshot)
            if (entry.slot->connected) entry.handler(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

    size_t listenerCount() const { return _core->list->size(); }
    void Clear() {
        for (auto& e : *_core->list) e.slot->connected = false;
        _core->list = std::make_shared<List>();
    }

private:
    struct Entry {
        std::shared_ptr<detail::SlotState> slot;
        Handler handler;
    };
    using List = std::vector<Entry>;
    struct Core : detail::EventCore {
        std::shared_ptr<List> list = std::make_shared<List>();
        void Remove(const detail::SlotState* s) override {
            // Copy-on-write: a raise in progress keeps iterating its own snapshot.
            auto next = std::make_shared<List>();
            next->reserve(list->size());
            for (auto& e : *list)
                if (e.slot.get() != s) next->push_back(e);
            list = std::move(next);
        }
    };
    std::shared_ptr<Core> _core;
};

}  // namespace hf
