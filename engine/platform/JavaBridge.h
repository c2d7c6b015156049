#pragma once
// The Java bridge: calls from game code into Java (Android plug-ins) over JNI, and messages
// from Java back to named scene objects.
//
// Built only where a JDK is found, into its own library (hf_java_bridge) that the desktop
// game does not link, so the desktop game neither needs nor loads a JVM. On Android the
// activity's VM is adopted (Adopt); desktop tests create one in-process (CreateEmbeddedVM).
//
// Methods are found by name and argument count through reflection, the arguments checked
// against the parameter types (a string fits a String parameter, null any object, an object
// any type it is an instance of), as the plug-in's exact Java signatures are its own.
// A Java exception fails the call: it is described in the log, cleared, and the call answers
// false / nothing.
//
// Java answers through com.holdfast.engine.HoldfastPlayer.SendMessage(object, method, text),
// from any thread: the message is queued and delivered on the main thread at the start of the
// next frame, as GameObject::Find(object)->SendMessage(method, text).
#include <jni.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hf::java {

class JavaObject;

// One argument of a call: a string, a null string (an absent callback's name), an object,
// a boolean or an int.
struct Null {};
using JavaArg = std::variant<Null, std::string, const JavaObject*, bool, int>;

// The process's VM. CreateEmbeddedVM starts one with the given class path (desktop tests);
// Adopt takes the one Android gives JNI_OnLoad. Both register the native SendMessage.
bool CreateEmbeddedVM(const std::string& classPath, std::string* error);
bool Adopt(JavaVM* vm, std::string* error);
bool HasVM();
// The calling thread's JNIEnv, attaching the thread when needed; null without a VM.
JNIEnv* Env();

// A global reference to a Java object; null when empty.
class JavaObject {
public:
    JavaObject() = default;
    // Takes a local reference and holds it globally (the local one is deleted).
    static JavaObject FromLocal(jobject local);
    JavaObject(const JavaObject&) = delete;
    JavaObject& operator=(const JavaObject&) = delete;
    JavaObject(JavaObject&& o) noexcept : _ref(o._ref) { o._ref = nullptr; }
    JavaObject& operator=(JavaObject&& o) noexcept;
    ~JavaObject() { Release(); }

    jobject get() const { return _ref; }
    explicit operator bool() const { return _ref != nullptr; }
    void Release();

    // Instance methods. Call ignores any result; the typed forms fail on another return type.
    bool Call(std::string_view method, const std::vector<JavaArg>& args = {}) const;
    std::optional<bool> CallBool(std::string_view method, const std::vector<JavaArg>& args = {}) const;
    std::optional<std::string> CallString(std::string_view method, const std::vector<JavaArg>& args = {}) const;
    JavaObject CallObject(std::string_view method, const std::vector<JavaArg>& args = {}) const;

private:
    jobject _ref = nullptr;
};

// A class handle (a global reference to the class object).
class JavaClass {
public:
    JavaClass() = default;
    // "gg.quarlo.sso.SSOManagerJava" or with "/"; empty (logged) when the class is not found.
    explicit JavaClass(std::string_view name);
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;
    JavaClass(JavaClass&& o) noexcept : _class(std::move(o._class)), _name(std::move(o._name)) {}
    JavaClass& operator=(JavaClass&& o) noexcept {
        _class = std::move(o._class);
        _name = std::move(o._name);
        return *this;
    }
    ~JavaClass() = default;

    explicit operator bool() const { return static_cast<bool>(_class); }
    jclass get() const { return static_cast<jclass>(_class.get()); }
    const std::string& name() const { return _name; }
    void Release() { _class.Release(); }

    // A new instance through the constructor that fits the arguments.
    JavaObject New(const std::vector<JavaArg>& args = {}) const;
    JavaObject GetStaticObject(std::string_view field) const;
    JavaObject CallStaticObject(std::string_view method, const std::vector<JavaArg>& args = {}) const;
    bool CallStatic(std::string_view method, const std::vector<JavaArg>& args = {}) const;
    std::optional<std::string> CallStaticString(std::string_view method, const std::vector<JavaArg>& args = {}) const;

private:
    JavaObject _class;
    std::string _name;
};

// Delivers the queued messages from Java (the frame-start system does this; tests may too).
void DeliverQueuedMessages();
size_t QueuedMessageCount();

}  // namespace hf::java
