#pragma once
// The mobile login back end: every IAuthService operation is forwarded to the platform's
// Android login plug-in through the engine's Java bridge. The plug-in signs the player in
// itself (browser tab, code exchange, token storage, refresh) and answers later by sending a
// message with one string to a method of a named scene object, the AuthManager's callbacks;
// the callbacks therefore travel as their method names.
//
// Built only with a JDK (library hf_account_android); the desktop game does not link it.
#include <functional>
#include <memory>
#include <string>

#include "account/sso/IAuthService.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Platform.h"

namespace Quarlo::SSO {

class AndroidAdapter : public IAuthService {
public:
    // The plug-in's class, and the engine's Android player class with its "currentActivity".
    static inline std::string pluginClassName = "gg.quarlo.sso.SSOManagerJava";
    static inline std::string playerClassName = "com.holdfast.engine.HoldfastPlayer";
    // The application id (package name); empty: the activity's getPackageName().
    static inline std::string applicationId;
    // Whether the network is reachable; the platform's answer unless a test replaces it.
    static inline std::function<hf::NetworkReachability()> reachability = [] { return hf::Platform::internetReachability(); };

    AndroidAdapter(std::string clientId, std::string ssoBaseUrl);

    // The plug-in's configuration as one compact JSON object, members in the plug-in's order.
    // Values are escaped as JSON strings, so a quote in a client id cannot change the document.
    static std::string ConfigJson(const std::string& clientId, const std::string& ssoBaseUrl, const std::string& appId);

    void Init(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void Login(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void LoadUserInfo(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void RegisterEvent(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void GetToken(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void RefreshToken(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) override;
    void LogOutUser(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) override;
    void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthCallback callBack,
                 AuthCallback fallback) override;

    bool initialised() const { return static_cast<bool>(ssoManagerObject); }

    hf::java::JavaClass ssoManager;
    hf::java::JavaObject currentActivity;
    hf::java::JavaObject ssoManagerObject;

private:
    void InitAndriod(const std::string& gameObjectName, const AuthCallback& callback, const AuthCallback& fallback);
    static bool Reachable();
    // The three arguments every plug-in call takes: the object name and the two method names.
    bool Forward(const char* method, const std::string& name, const AuthCallback& cb, const AuthCallback* fb);

    std::string _clientId;
    std::string _ssoBaseUrl;
};

// Makes AuthManager::InitializeAuthObjects create this adapter (the mobile build calls it).
void RegisterAndroidAdapter();

}  // namespace Quarlo::SSO
