/*
 * Passes sign-in requests on to a Java login plug-in. Init looks up the plug-in class and the
 * current activity, hands over the addresses as JSON and keeps the plug-in's instance; login,
 * profile, token, logout and page requests are then calls on that instance. Until it exists they
 * do nothing beyond a log entry. Results do not come back through return values: the plug-in is
 * given the name of a game object and of the methods to call on it.
 */
#include "account/sso/AndroidAdapter.h"

#include <nlohmann/json.hpp>

#include "account/sso/AuthManager.h"
#include "engine/core/Log.h"

namespace Quarlo::SSO {

using hf::java::JavaArg;
using hf::java::Null;

namespace {
// An absent callback travels as a null method name.
JavaArg MethodName(const AuthCallback& cb) {
    if (cb.methodName.empty()) return Null{};
    return cb.methodName;
}
}  // namespace

// Only stores the values; no Java call is made before Init.
AndroidAdapter::AndroidAdapter(std::string clientId, std::string ssoBaseUrl)
    : _clientId(std::move(clientId)), _ssoBaseUrl(std::move(ssoBaseUrl)) {}

// Derives every endpoint from the one base address, which must not end in "/" because the realm
// path brings its own. The application id serves as the scheme of both redirect addresses: "a.b"
// gives "a.b:/oauth2redirect".
std::string AndroidAdapter::ConfigJson(const std::string& clientId, const std::string& ssoBaseUrl, const std::string& appId) {
    const std::string realm = ssoBaseUrl + "/realms/quarlo";
    nlohmann::ordered_json config;
    config["client_id"] = clientId;
    config["redirect_uri"] = appId + ":/oauth2redirect";
    config["end_session_redirect_uri"] = appId + ":/oauth2redirect";
    config["authorization_scope"] = "openid email profile";
    config["discovery_uri"] = "";
    config["authorization_endpoint_uri"] = realm + "/protocol/openid-connect/auth";
    config["token_endpoint_uri"] = realm + "/protocol/openid-connect/token";
    config["end_session_endpoint"] = realm + "/protocol/openid-connect/logout";
    config["registration_endpoint_uri"] = realm + "/clients-registrations/openid-connect";
    config["user_info_endpoint_uri"] = realm + "/protocol/openid-connect/userinfo";
    config["https_required"] = true;
    // Invalid UTF-8 is replaced rather than thrown on: the text stays a valid document.
    return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A reachability function, when set, takes the place of the platform's answer. Anything other than
// NotReachable counts as online.
bool AndroidAdapter::Reachable() {
    return (reachability ? reachability() : hf::Platform::internetReachability()) != hf::NetworkReachability::NotReachable;
}

// ---- initialisation -------------------------------------------------------------------------

void AndroidAdapter::Init(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) {
    InitAndriod(gameObjectName, callback, fallback);
}

// Each early return here is only logged; neither callback is told. The order matters: the activity
// supplies the application id, the id goes into the configuration, and the plug-in must be
// configured before it is asked whether it is valid.
void AndroidAdapter::InitAndriod(const std::string& name, const AuthCallback& callback, const AuthCallback& fallback) {
    if (!Reachable()) {
        hf::Log::Info("No Internet Accesss");
        return;
    }
    // The class handle is only needed here; it goes whatever happens below.
    struct ReleaseClass {
        // Held by reference, so the guard releases the handle that is assigned to ssoManager after
        // the guard is made.
        hf::java::JavaClass& c;
        ~ReleaseClass() { c.Release(); }
    } release{ssoManager};

    ssoManager = hf::java::JavaClass(pluginClassName);
    hf::java::JavaClass player(playerClassName);
    if (!ssoManager || !player) {
        hf::Log::Error("AndroidAdapter: the login plug-in or the player class is missing; no Android login");
        return;
    }
    currentActivity = player.GetStaticObject("currentActivity");
    std::string appId = applicationId;
    // A preset id wins; the activity is asked for its package name only when there is none, and a
    // failed call leaves the id empty.
    if (appId.empty() && currentActivity) appId = currentActivity.CallString("getPackageName").value_or("");
    if (appId.empty()) hf::Log::Warning("AndroidAdapter: no application id; the redirect addresses will be wrong");
    const std::string config = ConfigJson(_clientId, _ssoBaseUrl, appId);

    // The plug-in is a per-activity singleton, reached through an instance of its class.
    hf::java::JavaObject probe = ssoManager.New();
    // The probe serves only to reach getInstance; the object that call returns is the one kept for
    // all later requests.
    ssoManagerObject = probe ? probe.CallObject("getInstance", {&currentActivity}) : hf::java::JavaObject{};
    if (!ssoManagerObject) {
        hf::Log::Error("AndroidAdapter: the login plug-in gave no instance");
        return;
    }
    // The configuration goes in first, and if that call fails init is not attempted.
    if (!ssoManagerObject.Call("setConfigValues", {config}) || !ssoManagerObject.Call("init", {&currentActivity})) {
        hf::Log::Error("AndroidAdapter: the login plug-in could not be configured");
        return;
    }
    // The first answer may describe a state the plug-in is still settling; the second counts.
    (void)ssoManagerObject.CallBool("isValid");
    // A call that fails yields no value and is taken as not valid.
    if (ssoManagerObject.CallBool("isValid").value_or(false)) {
        // State kept under an earlier configuration has to go before the sign-in library starts,
        // or it would be used with the new addresses.
        if (ssoManagerObject.CallBool("hasConfigurationChanged").value_or(false)) ssoManagerObject.Call("discardOldState");
        ssoManagerObject.Call("initAppAuth", {name, MethodName(callback), MethodName(fallback)});
        hf::Log::Info(callback.methodName + "\nandroid `apdater");
    } else {
        hf::Log::Info("App is not valid");
    }
}

// ---- forwarded operations -------------------------------------------------------------------

bool AndroidAdapter::Forward(const char* method, const std::string& name, const AuthCallback& cb, const AuthCallback* fb) {
    // Arguments go in a fixed order: object name, callback, then the fallback if fb is given. A
    // null fb leaves the argument out, while a fallback with an empty name is still sent, as a
    // Java null. So getToken receives two arguments and login always three, which matters because
    // Java picks a method by its parameters.
    if (!ssoManagerObject) {
        hf::Log::Warning(std::string("AndroidAdapter: ") + method + " before the login plug-in was initialised");
        return false;
    }
    std::vector<JavaArg> args{name, MethodName(cb)};
    if (fb) args.push_back(MethodName(*fb));
    return ssoManagerObject.Call(method, args);
}

void AndroidAdapter::Login(const std::string& name, AuthCallback callback, AuthCallback fallback) {
    Forward("login", name, callback, &fallback);
}

// The plug-in's method names differ from those used here; the string must match the Java side
// exactly.
void AndroidAdapter::LoadUserInfo(const std::string& name, AuthCallback callback, AuthCallback fallback) {
    Forward("getUserProfile", name, callback, &fallback);
}

void AndroidAdapter::GetToken(const std::string& name, AuthCallback callback, AuthCallback) {
    // The plug-in's getToken takes no fallback.
    Forward("getToken", name, callback, nullptr);
}

void AndroidAdapter::RefreshToken(const std::string& name, AuthCallback callBack, AuthCallback fallback) {
    Forward("refreshAccessToken", name, callBack, &fallback);
}

void AndroidAdapter::LogOutUser(const std::string& name, AuthCallback callBack, AuthCallback fallback) {
    hf::Log::Info("AndroidAdapter: logout call gamobject name " + name + " callback function name " + callBack.methodName);
    Forward("endUserSession", name, callBack, &fallback);
}

void AndroidAdapter::RegisterEvent(const std::string&, AuthCallback, AuthCallback) {}

// Bypasses Forward because openWebURL takes only the address, with no object or callback names.
// While offline the request is dropped without a message.
void AndroidAdapter::OpenUrl(const std::string& url, const std::string&, AuthCallback, AuthCallback) {
    if (!Reachable()) return;
    if (!ssoManagerObject) {
        hf::Log::Warning("AndroidAdapter: openWebURL before the login plug-in was initialised");
        return;
    }
    ssoManagerObject.Call("openWebURL", {url});
    ssoManager.Release();
}

// Gives AuthManager a way to make this adapter without naming its class. An adapter made this way
// still needs Init before it can forward requests.
void RegisterAndroidAdapter() {
    AuthManager::SetAndroidAdapterFactory([](const std::string& clientId, const std::string& ssoBaseUrl) {
        return std::make_shared<AndroidAdapter>(clientId, ssoBaseUrl);
    });
}

}  // namespace Quarlo::SSO
