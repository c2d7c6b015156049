#pragma once
// A many-producer, one-consumer FIFO: the socket threads put events in, the main thread
// takes them out once per frame without ever waiting for a producer.
#include <deque>
#include <mutex>
#include <optional>

namespace WebSocketServer {

template <typename T>
class ConcurrentQueue {
public:
    void Enqueue(T value) {
        std::lock_guard lock(_mutex);
        _items.push_back(std::move(value));
    }
    std::optional<T> TryDequeue() {
        std::lock_guard lock(_mutex);
        if (_items.empty()) return std::nullopt;
        T v = std::move(_items.front());
        _items.pop_front();
        return v;
    }
    size_t size() const {
        std::lock_guard lock(_mutex);
        return _items.size();
    }

private:
    mutable std::mutex _mutex;
    std::deque<T> _items;
};

}  // namespace WebSocketServer
