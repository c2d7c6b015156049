#pragma once
// A login back end (the desktop browser flow, the Android plug-in). Every operation answers
// later through one of two callbacks taking one string: the callback on success, the
// fallback on failure. A callback carries the name of the AuthManager method it stands for,
// because the Android plug-in answers by sending a message with that name to the object
// named gameObjectName.
#include <functional>
#include <string>
#include <utility>

namespace Quarlo::SSO {

struct AuthCallback {
    AuthCallback() = default;
    AuthCallback(std::string method, std::function<void(const std::string&)> fn)
        : methodName(std::move(method)), invoke(std::move(fn)) {}

    std::string methodName;
    std::function<void(const std::string&)> invoke;

    explicit operator bool() const { return static_cast<bool>(invoke); }
    void operator()(const std::string& info) const {
        if (invoke) invoke(info);
    }
};

class IAuthService {
public:
    virtual ~IAuthService() = default;

    virtual void Init(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) = 0;
    virtual void Login(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) = 0;
    virtual void LoadUserInfo(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) = 0;
    virtual void RegisterEvent(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) = 0;
    virtual void GetToken(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) = 0;
    virtual void RefreshToken(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) = 0;
    virtual void LogOutUser(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) = 0;
    virtual void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthCallback callBack,
                         AuthCallback fallback) = 0;
};

}  // namespace Quarlo::SSO
