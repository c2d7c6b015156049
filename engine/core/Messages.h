#pragma once
// Handlers for messages sent by name ("Die", or a platform plug-in's callback method).
// A handler registered for a type also serves its subclasses.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace hf {

class Messages {
public:
    using Handler = std::function<bool(Component&, const MessageArg&)>;  // false: not this type

    static void Add(std::string name, Handler handler);

    template <typename T>
    static void Register(std::string name, void (T::*method)()) {
        Add(std::move(name), [method](Component& c, const MessageArg&) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*method)();
            return true;
        });
    }
    template <typename T>
    static void Register(std::string name, void (T::*method)(const std::string&)) {
        Add(std::move(name), [method](Component& c, const MessageArg& arg) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            const std::string* s = std::get_if<std::string>(&arg);
            (t->*method)(s ? *s : std::string());
            return true;
        });
    }
    template <typename T>
    static void Register(std::string name, void (T::*method)(float)) {
        Add(std::move(name), [method](Component& c, const MessageArg& arg) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            float v = 0;
            if (auto* f = std::get_if<float>(&arg)) v = *f;
            else if (auto* i = std::get_if<int>(&arg)) v = static_cast<float>(*i);
            (t->*method)(v);
            return true;
        });
    }

    // Delivers to every enabled-or-not live component of obj; returns how many received it.
    static int Deliver(const GameObject& obj, std::string_view name, const MessageArg& arg);
};

}  // namespace hf
