#pragma once
// Handlers for messages sent by name ("Die", "PickUpItem", a platform plug-in's callback).
// They are registered with their component type, on the same builder as its fields:
//
//   Registry::Register<GameController>("GameController")
//       .Field("_loadingController", &GameController::_loadingController)
//       .Method("GameRestart", &GameController::GameRestart);
//
// A type has at most one handler of a name: registering it again replaces the old one, as
// registering a type again replaces its fields. A handler registered for a type also serves
// its subclasses that have no handler of that name of their own.
//
// Handlers take no argument or one of: int, float, std::string (by value or const&),
// GameObject*, Ref<GameObject>, MessageList (a short list of mixed values, by value or const&)
// or const MessageArg& (anything). An int is taken where a float is expected; a message sent
// without an argument gives a typed handler the type's empty value (0, "", null, {}). Any other
// mismatch does not call the handler and is reported once per message and type.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace hf {

using MessageList = std::vector<MessageValue>;

namespace detail {

inline const char* MessageKindName(const MessageArg& a) {
    static const char* const kNames[] = {"no argument", "an int", "a float", "a string", "an object", "a list"};
    return kNames[a.index()];
}

// Converts a message's argument to what a handler takes; false when the kinds do not match.
template <typename P>
bool MessageArgAs(const MessageArg& a, P& out) {
    if (std::holds_alternative<std::monostate>(a)) {
        out = P{};
        return true;
    }
    if constexpr (std::is_same_v<P, float>) {
        if (auto* f = std::get_if<float>(&a)) out = *f;
        else if (auto* i = std::get_if<int>(&a)) out = static_cast<float>(*i);
        else return false;
        return true;
    } else if constexpr (std::is_same_v<P, GameObject*>) {
        auto* r = std::get_if<Ref<GameObject>>(&a);
        if (!r) return false;
        out = r->get();
        return true;
    } else {
        static_assert(std::is_same_v<P, int> || std::is_same_v<P, std::string> || std::is_same_v<P, Ref<GameObject>> ||
                          std::is_same_v<P, MessageList>,
                      "a message handler takes int, float, std::string, GameObject*, Ref<GameObject>, "
                      "MessageList or const MessageArg&");
        auto* v = std::get_if<P>(&a);
        if (!v) return false;
        out = *v;
        return true;
    }
}

template <typename P>
inline constexpr const char* kMessageParamName = std::is_same_v<P, int>           ? "an int"
                                                 : std::is_same_v<P, float>       ? "a float"
                                                 : std::is_same_v<P, std::string> ? "a string"
                                                 : std::is_same_v<P, MessageList> ? "a list"
                                                                                  : "an object";

struct TypedMessageHandler {
    std::type_index type;
    std::function<bool(Component&, const MessageArg&)> call;  // false: not this type
};
// One name's handlers, one per type; the message table holds a single forwarder over it.
struct MessageHandlers {
    std::vector<TypedMessageHandler> byType;
};
inline std::map<std::string, std::shared_ptr<MessageHandlers>, std::less<>>& MessageHandlersByName() {
    static std::map<std::string, std::shared_ptr<MessageHandlers>, std::less<>> table;
    return table;
}

}  // namespace detail

class Messages {
public:
    using Handler = std::function<bool(Component&, const MessageArg&)>;  // false: not this type

    // Appends a raw handler under a name (kept for code that builds its own handlers).
    static void Add(std::string name, Handler handler);

    // T's handler of a message, replacing any set before for T under that name.
    template <typename T>
    static void Set(std::string name, void (T::*method)()) {
        Put(std::move(name), typeid(T), [method](Component& c, const MessageArg&) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            (t->*method)();
            return true;
        });
    }
    template <typename T, typename A>
    static void Set(std::string name, void (T::*method)(A)) {
        using P = std::remove_cvref_t<A>;
        auto warned = std::make_shared<bool>(false);
        Put(name, typeid(T), [method, name, warned](Component& c, const MessageArg& arg) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            if constexpr (std::is_same_v<P, MessageArg>) {
                (t->*method)(arg);
            } else {
                P value{};
                if (!detail::MessageArgAs(arg, value)) {
                    if (!*warned)
                        Log::Warning("Message '" + name + "' to '" + c.gameObject().name() + "': the handler takes " +
                                     detail::kMessageParamName<P> + ", the message carries " +
                                     detail::MessageKindName(arg) + "; not delivered");
                    *warned = true;
                    return true;  // it is this type's message, only the argument is wrong
                }
                (t->*method)(value);
            }
            return true;
        });
    }
    // Removes T's handler of a name (a type registered again drops the handlers it no longer names).
    static void Remove(std::type_index type, std::string_view name) {
        auto& table = detail::MessageHandlersByName();
        if (auto it = table.find(name); it != table.end())
            std::erase_if(it->second->byType, [&](const detail::TypedMessageHandler& h) { return h.type == type; });
    }

    // Older spelling of Set, for handlers registered apart from their type's fields.
    template <typename T, typename M>
    static void Register(std::string name, M method) {
        Set<T>(std::move(name), method);
    }
    template <typename M>
    static void Register(std::string name, M method) {
        Set(std::move(name), method);
    }

    // Delivers to every enabled-or-not live component of obj; returns how many received it.
    static int Deliver(const GameObject& obj, std::string_view name, const MessageArg& arg);
    // Whether any type has a handler of this name (a message sent under another name reaches
    // nobody; the content checks ask this).
    static bool Known(std::string_view name);

private:
    static void Put(std::string name, std::type_index type, Handler call) {
        auto& table = detail::MessageHandlersByName();
        auto it = table.find(name);
        if (it == table.end()) {
            auto handlers = std::make_shared<detail::MessageHandlers>();
            it = table.emplace(name, handlers).first;
            Add(name, [handlers](Component& c, const MessageArg& arg) {
                // The component's own type first, so a subclass's handler wins over its base's.
                const std::type_index exact(typeid(c));
                for (size_t i = 0; i < handlers->byType.size(); ++i)
                    if (handlers->byType[i].type == exact) return handlers->byType[i].call(c, arg);
                for (size_t i = 0; i < handlers->byType.size(); ++i)
                    if (handlers->byType[i].call(c, arg)) return true;
                return false;
            });
        }
        auto& list = it->second->byType;
        for (auto& h : list)
            if (h.type == type) {
                h.call = std::move(call);
                return;
            }
        list.push_back({type, std::move(call)});
    }
};

}  // namespace hf
