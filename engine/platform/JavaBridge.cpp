/*
 * Finds Java methods by reflection, calls them over JNI, and carries Java's messages back to scene
 * objects. A call on a JavaObject or JavaClass goes through Invoke, which picks a method with
 * Resolve, converts the arguments with Marshal, makes the call and turns a Java exception into a
 * failed Result. In the other direction, NativeSendMessage queues text under a mutex and
 * DeliverQueuedMessages hands it to the scene at frame start. Both directions share the
 * process-wide BridgeState, whose VM must be set by CreateEmbeddedVM or Adopt before any call can
 * work. Local references belong to a per-call Locals, so a result that outlives the call has to
 * become a global reference in a JavaObject.
 */
#include "engine/platform/JavaBridge.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"

namespace hf::java {

// ---- the VM and the message queue -----------------------------------------------------------

namespace {

// Written with slashes because JNI's FindClass takes that form. The class must declare SendMessage
// as a static native method with the signature given in RegisterNatives, or registration fails.
constexpr const char* kPlayerClass = "com/holdfast/engine/HoldfastPlayer";

struct QueuedMessage {
    std::string object, method, text;
};

// The mutex guards the queue alone. The VM pointer is written without it, so a VM has to be in
// place before other threads use the bridge.
struct BridgeState {
    JavaVM* vm = nullptr;
    std::mutex mutex;
    std::deque<QueuedMessage> queue;
};
// Built on first use, so it does not depend on the order in which static objects are initialised.
BridgeState& State() {
    static BridgeState s;
    return s;
}

// Java's "UTF" JNI calls speak modified UTF-8 (a character outside the BMP as two 3-byte
// surrogates, NUL as two bytes), which is not the UTF-8 the rest of the game reads: text
// crosses the bridge as UTF-16 instead. A lone surrogate or a malformed byte becomes U+FFFD.
std::string Utf16ToUtf8(const jchar* u, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = u[i];
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = U+1F600. The bounds test comes first, so a high surrogate at the very end is not
        // read past and falls to the U+FFFD case.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each malformed sequence becomes U+FFFD and decoding goes on, so bad text never stops a call.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    for (size_t i = 0; i < s.size();) {
        uint8_t b = byte(i);
        uint32_t c = 0xFFFD;
        // The lead byte's top bits give the sequence length. 0 marks a byte that cannot start a
        // character, such as a stray continuation byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (byte(i + k) & 0xC0) == 0x80;
        if (ok) {
            // Strips the length bits from the lead byte; each continuation byte then adds six
            // bits. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
            c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
            for (size_t k = 1; k < len; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // Bytes with a well-formed shape are consumed together even when their value is
            // refused: C0 80 decodes to 0, below the two-byte minimum of 0x80, and yields one
            // U+FFFD.
            if (c < kMin[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
            i += len;
        } else {
            // Skips just the bad byte, so a valid character right behind it survives: C3 28
            // becomes U+FFFD followed by "(".
            i += 1;
        }
        if (c >= 0x10000) {
            // Above U+FFFF the value less 0x10000 is split into two ten-bit halves: U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// A null Java string and an empty one both come back as "", so callers that must tell them apart
// test the reference first, as AsString does.
std::string ToString(JNIEnv* env, jstring s) {
    if (!s) return "";
    jsize n = env->GetStringLength(s);
    std::u16string units(static_cast<size_t>(n), u'\0');
    env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(units.data()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return "";
    }
    return Utf16ToUtf8(reinterpret_cast<const jchar*>(units.data()), units.size());
}

// Returns a local reference that the caller must delete, normally by passing it to Locals::Keep.
// The length is passed explicitly, so a NUL inside the text survives.
jstring NewJavaString(JNIEnv* env, std::string_view text) {
    std::u16string units = Utf8ToUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// Called by Java on any thread.
void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring message) {
    // The Java strings are valid only during this native call, so they are copied out here.
    // Converting before taking the lock keeps JNI work outside it.
    QueuedMessage m{ToString(env, object), ToString(env, method), ToString(env, message)};
    std::lock_guard lock(State().mutex);
    State().queue.push_back(std::move(m));
}

// Describes, logs and clears a pending Java exception; true when there was one.
bool TakeException(JNIEnv* env, std::string_view during) {
    if (!env->ExceptionCheck()) return false;
    jthrowable t = env->ExceptionOccurred();
    // Most JNI functions must not be called while an exception is pending, so it is cleared before
    // toString is looked up; the local reference keeps the throwable usable.
    env->ExceptionClear();
    std::string what = "a Java exception";
    if (t) {
        jclass cls = env->GetObjectClass(t);
        jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
        if (toString) {
            auto s = static_cast<jstring>(env->CallObjectMethod(t, toString));
            if (!env->ExceptionCheck()) what = ToString(env, s);
            // toString may itself throw. The general wording then stays in the log, and this
            // clears the second exception so that the caller continues with none pending.
            env->ExceptionClear();
            if (s) env->DeleteLocalRef(s);
        }
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(t);
    }
    Log::Error("Java bridge: " + std::string(during) + " failed: " + what);
    return true;
}

// Binds Java's SendMessage to NativeSendMessage. The descriptor stands for three String parameters
// and no result, and must agree with both the Java declaration and the C++ parameter list.
bool RegisterNatives(JNIEnv* env, std::string* error) {
    jclass player = env->FindClass(kPlayerClass);
    if (!player) {
        // A failed FindClass leaves an exception pending, which would upset the next JNI call on
        // this thread.
        env->ExceptionClear();
        if (error) *error = std::string("the engine's Java class ") + kPlayerClass + " is not on the class path";
        return false;
    }
    JNINativeMethod m{const_cast<char*>("SendMessage"),
                      const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
                      reinterpret_cast<void*>(&NativeSendMessage)};
    bool ok = env->RegisterNatives(player, &m, 1) == JNI_OK;
    env->DeleteLocalRef(player);
    if (!ok) {
        env->ExceptionClear();
        if (error) *error = "the native SendMessage could not be registered";
    }
    return ok;
}

// Held as a service of the world, so its destructor ties the queue's contents to that world's
// lifetime. An id of 0 means the frame-start system has not been added yet.
struct DeliverySystem {
    int id = 0;
    // Answers still waiting were meant for this world's objects: they go with it, or the next
    // world would receive them.
    ~DeliverySystem() {
        std::lock_guard lock(State().mutex);
        State().queue.clear();
    }
};

// The current world delivers Java's messages at the start of each frame.
void EnsureDelivered() {
    World* w = World::current();
    if (!w) return;
    auto& sys = w->Service<DeliverySystem>();
    // The id check keeps repeated calls from adding a second system to the same world. Invoke is
    // what calls this, so a world starts receiving messages by itself once a Java method or
    // constructor has been called while it is current.
    if (sys.id == 0) sys.id = w->AddSystem(
            SystemPhase::FrameStart, "java messages", [](const FrameTimes&) { DeliverQueuedMessages(); },
            SystemOrder::PlatformMessages);
}

}  // namespace

bool CreateEmbeddedVM(const std::string& classPath, std::string* error) {
    BridgeState& s = State();
    // A VM that is already known, whether created or adopted, is kept and classPath is ignored;
    // JNI does not support a second VM in the process.
    if (s.vm) return true;
    // The options hold a bare pointer into this string, so it must stay alive and unchanged until
    // JNI_CreateJavaVM returns.
    std::string cp = "-Djava.class.path=" + classPath;
    JavaVMOption options[] = {
        {const_cast<char*>(cp.c_str()), nullptr},
        // A small, quick VM: a stand-in plug-in needs little.
        {const_cast<char*>("-Xmx64m"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
        // Leaves SIGINT, SIGTERM and friends to the host process.
        {const_cast<char*>("-Xrs"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(std::size(options));
    args.options = options;
    // An option the VM does not know makes creation fail instead of being skipped quietly.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        if (error) *error = "JNI_CreateJavaVM failed (" + std::to_string(rc) + ")";
        return false;
    }
    // Creating the VM also attaches the calling thread, so env can be used for the registration
    // without going through Env.
    s.vm = vm;
    return RegisterNatives(env, error);
}

bool Adopt(JavaVM* vm, std::string* error) {
    if (!vm) {
        if (error) *error = "no VM";
        return false;
    }
    // Stored before Env is called, because Env reads the VM from the shared state.
    State().vm = vm;
    JNIEnv* env = Env();
    return env && RegisterNatives(env, error);
}

bool HasVM() { return State().vm != nullptr; }

// A JNIEnv belongs to one thread, so it is looked up per call and must not be cached or handed to
// another thread. GetEnv answers for a thread that is already attached; AttachCurrentThread is
// reached only when it does not.
JNIEnv* Env() {
    JavaVM* vm = State().vm;
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) return env;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    return env;
}

void DeliverQueuedMessages() {
    std::deque<QueuedMessage> batch;
    {
        std::lock_guard lock(State().mutex);
        // Takes the whole queue and releases the lock before any receiver runs. A receiver may
        // call Java, which may call SendMessage on this same thread; with the mutex still held
        // that would deadlock. Messages arriving meanwhile wait for the next delivery.
        batch.swap(State().queue);
    }
    for (QueuedMessage& m : batch) {
        // Looked up afresh for each message, at delivery, so an object created after Java sent the
        // message can still receive it, and an earlier receiver may change the scene.
        GameObject* target = GameObject::Find(m.object);
        if (!target) {
            Log::Warning("Java bridge: a message '" + m.method + "' for the object '" + m.object +
                         "', which is not in the scene, was dropped");
            continue;
        }
        target->SendMessage(m.method, MessageArg(std::move(m.text)));
    }
}

// Counts what still waits in the queue; a batch already taken by DeliverQueuedMessages is not
// included.
size_t QueuedMessageCount() {
    std::lock_guard lock(State().mutex);
    return State().queue.size();
}

// ---- method resolution ----------------------------------------------------------------------

namespace {

// Chooses which family of JNI call functions Invoke uses and which jvalue member holds the result.
enum class Returns { Void, Bool, Int, Object };

// A null id means that no public member fitted.
struct Resolved {
    jmethodID id = nullptr;
    Returns returns = Returns::Void;
};

// Local references made during one call, deleted when it ends.
struct Locals {
    // JNI frees local references when a native method returns to Java. Game code calling into Java
    // from a native thread has no such return, so without this cleanup they would pile up.
    JNIEnv* env;
    std::vector<jobject> refs;
    ~Locals() {
        for (jobject r : refs) env->DeleteLocalRef(r);
    }
    // Passes the reference through, so a JNI call can be wrapped in place. Null is not recorded. A
    // kept reference must not be deleted elsewhere, as the destructor deletes it.
    template <typename T>
    T Keep(T r) {
        if (r) refs.push_back(r);
        return r;
    }
};

// Class.getName gives primitives and void their keywords, such as "int", which is what Fits and
// Resolve compare with.
std::string ClassName(JNIEnv* env, jclass cls, Locals& locals) {
    jclass classClass = locals.Keep(env->FindClass("java/lang/Class"));
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    auto s = locals.Keep(static_cast<jstring>(env->CallObjectMethod(cls, getName)));
    return ToString(env, s);
}

// Decides whether one argument may go to one parameter type. Numbers are not widened or boxed: an
// int fits "int" but neither "long" nor Integer.
bool Fits(JNIEnv* env, const JavaArg& arg, jclass param, Locals& locals) {
    std::string type = ClassName(env, param, locals);
    bool primitive = type == "boolean" || type == "int" || type == "long" || type == "float" || type == "double" ||
                     type == "byte" || type == "short" || type == "char";
    if (std::holds_alternative<Null>(arg)) return !primitive;
    if (std::holds_alternative<std::string>(arg)) {
        jclass str = locals.Keep(env->FindClass("java/lang/String"));
        // The String class comes first because the test asks whether it can be cast to the
        // parameter's class, so a parameter of type Object or CharSequence accepts a string too.
        return !primitive && env->IsAssignableFrom(str, param);
    }
    if (auto* obj = std::get_if<const JavaObject*>(&arg)) {
        // A null pointer and an empty JavaObject both count as Java null, matching what Marshal
        // passes for them.
        if (!*obj || !**obj) return !primitive;
        return !primitive && env->IsInstanceOf((*obj)->get(), param);
    }
    if (std::holds_alternative<bool>(arg)) return type == "boolean";
    return type == "int";
}

// name empty: a constructor. Only public members are reachable, as on Android's bridges.
Resolved Resolve(JNIEnv* env, jclass cls, std::string_view name, bool wantStatic, const std::vector<JavaArg>& args,
                 Locals& locals) {
    jclass classClass = locals.Keep(env->FindClass("java/lang/Class"));
    const bool ctor = name.empty();
    // Both lists hold public members only, and getMethods includes inherited ones, so methods of a
    // superclass are found as well.
    jmethodID list = env->GetMethodID(classClass, ctor ? "getConstructors" : "getMethods",
                                      ctor ? "()[Ljava/lang/reflect/Constructor;" : "()[Ljava/lang/reflect/Method;");
    auto members = locals.Keep(static_cast<jobjectArray>(env->CallObjectMethod(cls, list)));
    if (TakeException(env, "listing methods") || !members) return {};
    // Executable is the common base of Method and Constructor, so the same method IDs serve both
    // kinds of member.
    jclass executable = locals.Keep(env->FindClass("java/lang/reflect/Executable"));
    jmethodID getName = env->GetMethodID(executable, "getName", "()Ljava/lang/String;");
    jmethodID getParams = env->GetMethodID(executable, "getParameterTypes", "()[Ljava/lang/Class;");
    jmethodID getModifiers = env->GetMethodID(executable, "getModifiers", "()I");
    jclass methodClass = locals.Keep(env->FindClass("java/lang/reflect/Method"));
    jmethodID getReturn = env->GetMethodID(methodClass, "getReturnType", "()Ljava/lang/Class;");

    const jsize n = env->GetArrayLength(members);
    for (jsize i = 0; i < n; ++i) {
        // Released at the end of each pass, so a class with hundreds of methods does not fill the
        // local reference table during the search.
        Locals inner{env, {}};
        jobject m = inner.Keep(env->GetObjectArrayElement(members, i));
        if (!ctor) {
            auto mname = inner.Keep(static_cast<jstring>(env->CallObjectMethod(m, getName)));
            if (ToString(env, mname) != name) continue;
            // The bit is Java's Modifier.STATIC. Static and instance methods need different JNI
            // calls, so a candidate of the wrong kind is passed over even when its name matches.
            const bool isStatic = (env->CallIntMethod(m, getModifiers) & 0x0008) != 0;
            if (isStatic != wantStatic) continue;
        }
        auto params = inner.Keep(static_cast<jobjectArray>(env->CallObjectMethod(m, getParams)));
        if (env->GetArrayLength(params) != static_cast<jsize>(args.size())) continue;
        bool fits = true;
        for (size_t a = 0; a < args.size() && fits; ++a) {
            auto p = inner.Keep(static_cast<jclass>(env->GetObjectArrayElement(params, static_cast<jsize>(a))));
            fits = Fits(env, args[a], p, inner);
        }
        if (!fits) continue;
        Resolved r;
        // A method ID is not a reference, so it stays usable after inner deletes the reflected
        // member.
        r.id = env->FromReflectedMethod(m);
        if (!ctor) {
            auto ret = inner.Keep(static_cast<jclass>(env->CallObjectMethod(m, getReturn)));
            std::string rt = ClassName(env, ret, inner);
            r.returns = rt == "void" ? Returns::Void : rt == "boolean" ? Returns::Bool : rt == "int" ? Returns::Int : Returns::Object;
        } else {
            r.returns = Returns::Object;
        }
        // The first fit wins and Java promises no order for the list. A null argument fits both
        // f(String) and f(Object), so either overload may be the one called.
        return r;
    }
    return {};
}

// Fills the union member that matches each parameter type, which is sound because Fits accepted
// the same arguments. New strings belong to locals and must live until the call returns; a
// JavaObject's global reference is lent and stays with its owner.
std::vector<jvalue> Marshal(JNIEnv* env, const std::vector<JavaArg>& args, Locals& locals) {
    std::vector<jvalue> out(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const JavaArg& a = args[i];
        if (auto* s = std::get_if<std::string>(&a)) out[i].l = locals.Keep(NewJavaString(env, *s));
        else if (auto* o = std::get_if<const JavaObject*>(&a)) out[i].l = *o ? (*o)->get() : nullptr;
        else if (auto* b = std::get_if<bool>(&a)) out[i].z = *b ? JNI_TRUE : JNI_FALSE;
        else if (auto* n = std::get_if<int>(&a)) out[i].i = *n;
        else out[i].l = nullptr;
    }
    return out;
}

// An object in value is a local reference owned by the Locals passed to Invoke, so it dies with
// that Locals. With ok false, value means nothing.
struct Result {
    bool ok = false;
    Returns returns = Returns::Void;
    jvalue value{};
};

// One call: obj null for a static method of cls; name empty for a constructor.
Result Invoke(jclass cls, jobject obj, std::string_view name, const std::vector<JavaArg>& args, Locals& locals) {
    JNIEnv* env = locals.env;
    EnsureDelivered();
    // A constructor also arrives without an object, so the empty name is what tells it from a
    // static method.
    const bool isStatic = obj == nullptr && !name.empty();
    if (!cls && obj) cls = locals.Keep(env->GetObjectClass(obj));
    std::string what = name.empty() ? std::string("constructor") : std::string(name);
    Resolved r = Resolve(env, cls, name, isStatic, args, locals);
    // Java lets a static method be called through an instance; so does the bridge.
    bool staticThroughInstance = false;
    // The instance search runs first, so a static method is tried only when no instance method
    // fits.
    if (!r.id && obj && !name.empty()) {
        r = Resolve(env, cls, name, true, args, locals);
        staticThroughInstance = r.id != nullptr;
    }
    if (!r.id) {
        Log::Error("Java bridge: " + ClassName(env, cls, locals) + " has no public " + (isStatic ? "static " : "") +
                   "method " + what + " taking those " + std::to_string(args.size()) + " arguments");
        return {};
    }
    std::vector<jvalue> v = Marshal(env, args, locals);
    const jvalue* a = v.empty() ? nullptr : v.data();
    Result res;
    res.returns = r.returns;
    if (name.empty()) {
        res.value.l = env->NewObjectA(cls, r.id, a);
    } else if (isStatic || staticThroughInstance) {
        switch (r.returns) {
            case Returns::Void: env->CallStaticVoidMethodA(cls, r.id, a); break;
            case Returns::Bool: res.value.z = env->CallStaticBooleanMethodA(cls, r.id, a); break;
            case Returns::Int: res.value.i = env->CallStaticIntMethodA(cls, r.id, a); break;
            case Returns::Object: res.value.l = env->CallStaticObjectMethodA(cls, r.id, a); break;
        }
    } else {
        switch (r.returns) {
            case Returns::Void: env->CallVoidMethodA(obj, r.id, a); break;
            case Returns::Bool: res.value.z = env->CallBooleanMethodA(obj, r.id, a); break;
            case Returns::Int: res.value.i = env->CallIntMethodA(obj, r.id, a); break;
            case Returns::Object: res.value.l = env->CallObjectMethodA(obj, r.id, a); break;
        }
    }
    // Checked before the result is looked at, because a call that threw has no meaningful return
    // value.
    if (TakeException(env, "calling " + what)) return {};
    if (res.returns == Returns::Object) locals.Keep(res.value.l);
    res.ok = true;
    return res;
}

// For the calls that need Java, so that a missing VM shows in the log. JavaObject's own cleanup
// uses Env instead and stays silent.
JNIEnv* EnvOrLog() {
    JNIEnv* env = Env();
    if (!env) Log::Error("Java bridge: no Java VM in this process");
    return env;
}

// Nothing means the call failed or gave something other than a string; a null from Java becomes an
// empty string. The object's actual class is tested, so a method declared to return Object still
// works when it returns a String.
std::optional<std::string> AsString(JNIEnv* env, const Result& r, Locals& locals) {
    if (!r.ok || r.returns != Returns::Object) return std::nullopt;
    if (!r.value.l) return std::string();
    jclass str = locals.Keep(env->FindClass("java/lang/String"));
    if (!env->IsInstanceOf(r.value.l, str)) return std::nullopt;
    return ToString(env, static_cast<jstring>(r.value.l));
}

}  // namespace

// ---- JavaObject -----------------------------------------------------------------------------

JavaObject JavaObject::FromLocal(jobject local) {
    // The local reference is used up here, so the caller must not use or delete it again. Null
    // gives an empty JavaObject.
    JavaObject o;
    JNIEnv* env = Env();
    if (!env || !local) return o;
    o._ref = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return o;
}

JavaObject& JavaObject::operator=(JavaObject&& o) noexcept {
    if (this != &o) {
        // The old reference goes first, or it would leak when overwritten. The self-assignment
        // test keeps an object from releasing the very reference it is about to keep.
        Release();
        _ref = o._ref;
        o._ref = nullptr;
    }
    return *this;
}

void JavaObject::Release() {
    if (!_ref) return;
    // A global reference may be deleted from any thread, and Env attaches this one if needed. The
    // pointer is cleared afterwards, so a second Release does nothing.
    if (JNIEnv* env = Env()) env->DeleteGlobalRef(_ref);
    _ref = nullptr;
}

bool JavaObject::Call(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_ref) return false;
    Locals locals{env, {}};
    // Succeeds whenever the method was found and did not throw, whatever it returned; a Java
    // method returning false still gives true here.
    return Invoke(nullptr, _ref, method, args, locals).ok;
}

std::optional<bool> JavaObject::CallBool(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_ref) return std::nullopt;
    Locals locals{env, {}};
    Result r = Invoke(nullptr, _ref, method, args, locals);
    // Requires a primitive boolean return. A method returning the Boolean class resolves as an
    // object and gives nothing, although it has already run.
    if (!r.ok || r.returns != Returns::Bool) return std::nullopt;
    return r.value.z == JNI_TRUE;
}

std::optional<std::string> JavaObject::CallString(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_ref) return std::nullopt;
    Locals locals{env, {}};
    return AsString(env, Invoke(nullptr, _ref, method, args, locals), locals);
}

JavaObject JavaObject::CallObject(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_ref) return {};
    Locals locals{env, {}};
    Result r = Invoke(nullptr, _ref, method, args, locals);
    // A failed call and a null from Java both give an empty object; a failure inside Invoke is
    // also logged.
    if (!r.ok || r.returns != Returns::Object || !r.value.l) return {};
    // locals will delete the result and FromLocal deletes what it is given, so FromLocal gets a
    // second local reference; passing the original would delete it twice.
    return JavaObject::FromLocal(env->NewLocalRef(r.value.l));
}

// ---- JavaClass ------------------------------------------------------------------------------

JavaClass::JavaClass(std::string_view name) : _name(name) {
    JNIEnv* env = EnvOrLog();
    if (!env) return;
    // FindClass wants slashes, so "a.b.C" is looked up as "a/b/C", while the stored name keeps the
    // caller's spelling, even when the lookup fails.
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '.') c = '/';
    jclass cls = env->FindClass(slashed.c_str());
    if (TakeException(env, "finding the class " + std::string(name)) || !cls) return;
    // Held globally because a local class reference would be valid only on this thread and for a
    // limited time.
    _class = JavaObject::FromLocal(cls);
}

JavaObject JavaClass::New(const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_class) return {};
    Locals locals{env, {}};
    // The empty name makes Resolve search the constructors instead of the methods.
    Result r = Invoke(get(), nullptr, "", args, locals);
    if (!r.ok || !r.value.l) return {};
    return JavaObject::FromLocal(env->NewLocalRef(r.value.l));
}

JavaObject JavaClass::GetStaticObject(std::string_view field) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_class) return {};
    Locals locals{env, {}};
    // The field's type is read by reflection, so any object type is accepted.
    jclass classClass = locals.Keep(env->FindClass("java/lang/Class"));
    // Class.getField finds public fields, inherited ones included. An unknown name throws, which
    // is logged and answered with an empty object.
    jmethodID getField = env->GetMethodID(classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    jobject f = locals.Keep(env->CallObjectMethod(get(), getField, locals.Keep(NewJavaString(env, field))));
    if (TakeException(env, "reading the field " + std::string(field)) || !f) return {};
    jfieldID id = env->FromReflectedField(f);
    jobject value = env->GetStaticObjectField(get(), id);
    if (TakeException(env, "reading the field " + std::string(field))) return {};
    // This reference was not given to locals, so FromLocal may take it directly, without the extra
    // NewLocalRef the method calls need.
    return JavaObject::FromLocal(value);
}

JavaObject JavaClass::CallStaticObject(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_class) return {};
    Locals locals{env, {}};
    // Passing the class with no object makes Invoke look for static methods alone; an instance
    // method of the same name is not considered.
    Result r = Invoke(get(), nullptr, method, args, locals);
    if (!r.ok || r.returns != Returns::Object || !r.value.l) return {};
    return JavaObject::FromLocal(env->NewLocalRef(r.value.l));
}

bool JavaClass::CallStatic(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_class) return false;
    Locals locals{env, {}};
    return Invoke(get(), nullptr, method, args, locals).ok;
}

std::optional<std::string> JavaClass::CallStaticString(std::string_view method, const std::vector<JavaArg>& args) const {
    JNIEnv* env = EnvOrLog();
    if (!env || !_class) return std::nullopt;
    Locals locals{env, {}};
    // AsString copies the text out while locals still holds the Java string, so the answer does
    // not depend on any Java reference.
    return AsString(env, Invoke(get(), nullptr, method, args, locals), locals);
}

}  // namespace hf::java
