#pragma once
// Handlers for messages sent by name ("Die", "PickUpItem", a button's method, a platform
// plug-in's callback). There is one way to add one: on the component type's builder, next to its
// fields (engine/data/Registry.h), so the type's method list is the table every check reads:
//
//   Registry::Register<GameController>("GameController")
//       .Field("_loadingController", &GameController::_loadingController)
//       .Method("GameRestart", &GameController::GameRestart)
//       .Method("Step", [](GameController& c, const std::string& role) { c.Step(c.SliderFor(role)); });
//
// A type has at most one handler of a name: registering it again replaces the old one, and
// registering the type again replaces all of them, as it replaces its fields. A handler
// registered for a type also serves its subclasses that have no handler of that name of their own.
//
// Handlers take no argument or one of: int, float, std::string (by value or const&),
// GameObject*, Ref<GameObject>, MessageList (a short list of mixed values, by value or const&)
// or const MessageArg& (anything). The argument is converted here, once, for every sender:
// an int is taken where a float is expected and a whole float where an int is; text is read
// as a number where a number is expected ("12", "0.5"), all of it or not at all ("12x" is
// not 12). A message sent without an argument gives a typed handler the type's empty value
// (0, "", null, {}). Any other mismatch does not call the handler and is reported once per
// message and type (bad text once per text).
#include <functional>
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

template <typename T>
class TypeBuilder;
class Registry;

namespace detail {

// How a message's argument fits what a handler takes.
enum class ArgFit { Taken, WrongKind, BadText };

// The whole of text as a number; false on anything else (empty, "12x", "1e99" for an int, "nan").
bool ParseWholeNumber(std::string_view text, int& out);
bool ParseNumber(std::string_view text, float& out);
bool WholeFloat(float f, int& out);
const char* MessageKindName(const MessageArg& a);

template <typename P>
ArgFit MessageArgAs(const MessageArg& a, P& out) {
    if (std::holds_alternative<std::monostate>(a)) {
        out = P{};
        return ArgFit::Taken;
    }
    if constexpr (std::is_same_v<P, float>) {
        if (auto* f = std::get_if<float>(&a)) out = *f;
        else if (auto* i = std::get_if<int>(&a)) out = static_cast<float>(*i);
        else if (auto* s = std::get_if<std::string>(&a)) return ParseNumber(*s, out) ? ArgFit::Taken : ArgFit::BadText;
        else return ArgFit::WrongKind;
        return ArgFit::Taken;
    } else if constexpr (std::is_same_v<P, int>) {
        if (auto* i = std::get_if<int>(&a)) out = *i;
        else if (auto* f = std::get_if<float>(&a)) return WholeFloat(*f, out) ? ArgFit::Taken : ArgFit::WrongKind;
        else if (auto* s = std::get_if<std::string>(&a)) return ParseWholeNumber(*s, out) ? ArgFit::Taken : ArgFit::BadText;
        else return ArgFit::WrongKind;
        return ArgFit::Taken;
    } else if constexpr (std::is_same_v<P, GameObject*>) {
        auto* r = std::get_if<Ref<GameObject>>(&a);
        if (!r) return ArgFit::WrongKind;
        out = r->get();
        return ArgFit::Taken;
    } else {
        static_assert(std::is_same_v<P, std::string> || std::is_same_v<P, Ref<GameObject>> || std::is_same_v<P, MessageList>,
                      "a message handler takes int, float, std::string, GameObject*, Ref<GameObject>, "
                      "MessageList or const MessageArg&");
        auto* v = std::get_if<P>(&a);
        if (!v) return ArgFit::WrongKind;
        out = *v;
        return ArgFit::Taken;
    }
}

template <typename P>
inline constexpr const char* kMessageParamName = std::is_same_v<P, int>           ? "an int"
                                                 : std::is_same_v<P, float>       ? "a float"
                                                 : std::is_same_v<P, std::string> ? "a string"
                                                 : std::is_same_v<P, MessageList> ? "a list"
                                                                                  : "an object";

// Reports an argument a handler cannot take; the handler's state keeps it to once.
struct MessageWarnings;
void ReportMessageArg(MessageWarnings& warned, std::string_view message, const Component& to, ArgFit fit,
                      const char* takes, const MessageArg& arg);
std::shared_ptr<MessageWarnings> NewMessageWarnings();

}  // namespace detail

class Messages {
public:
    using Call = std::function<void(Component&, const MessageArg&)>;

    // Delivers to every enabled-or-not live component of obj; returns how many received it.
    static int Deliver(const GameObject& obj, std::string_view name, const MessageArg& arg);
    // Whether any type has a handler of this name.
    static bool Known(std::string_view name);
    // Whether a live component of obj has a handler of this name (what a send to obj reaches;
    // the content checks ask this of each button's and path's target).
    static bool Reaches(const GameObject& obj, std::string_view name);

private:
    template <typename T>
    friend class TypeBuilder;
    friend class Registry;

    // T's handler of a message: call(T&) or call(T&, A), A one of the argument types above.
    template <typename T, typename A, typename F>
        requires std::is_base_of_v<Component, T>
    static void Set(std::string name, F call) {
        auto accepts = +[](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        if constexpr (std::is_void_v<A>) {
            Put(std::move(name), typeid(T), accepts,
                [call](Component& c, const MessageArg&) { call(static_cast<T&>(c)); });
        } else {
            using P = std::remove_cvref_t<A>;
            if constexpr (std::is_same_v<P, MessageArg>) {
                Put(std::move(name), typeid(T), accepts,
                    [call](Component& c, const MessageArg& arg) { call(static_cast<T&>(c), arg); });
            } else {
                auto warned = detail::NewMessageWarnings();
                Put(name, typeid(T), accepts, [call, name, warned](Component& c, const MessageArg& arg) {
                    P value{};
                    const detail::ArgFit fit = detail::MessageArgAs(arg, value);
                    if (fit != detail::ArgFit::Taken) {
                        detail::ReportMessageArg(*warned, name, c, fit, detail::kMessageParamName<P>, arg);
                        return;
                    }
                    call(static_cast<T&>(c), value);
                });
            }
        }
    }
    static void Put(std::string name, std::type_index type, bool (*accepts)(const Component&), Call call);
    // Drops T's handler of a name (a type registered again drops the ones it no longer names).
    static void Remove(std::type_index type, std::string_view name);
};

}  // namespace hf
