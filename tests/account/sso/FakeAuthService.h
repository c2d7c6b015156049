/*
 * Takes the place of a login back end without contacting one: each operation appends a Call with
 * its name, the receiving object's name and both callbacks, then returns without invoking either.
 * A test finds a record through Last or Count and invokes the stored callback itself, so it
 * decides when and with what text the manager is answered.
 */
#pragma once
// A login back end that records every call and keeps the callbacks for the test to answer.
#include <string>
#include <vector>

#include "account/sso/IAuthService.h"

struct FakeAuthService : Quarlo::SSO::IAuthService {
    struct Call {
        std::string op;
        std::string objectName;
        Quarlo::SSO::AuthCallback callback;
        Quarlo::SSO::AuthCallback fallback;
        std::string url;
    };
    std::vector<Call> calls;

    // Searches from the newest call backwards, so a repeated operation yields its latest record,
    // or null if there is none. The pointer goes into calls and may dangle after another operation
    // is recorded.
    const Call* Last(const std::string& op) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op) return &*it;
        return nullptr;
    }
    int Count(const std::string& op) const {
        int n = 0;
        for (auto& c : calls) n += c.op == op;
        return n;
    }

    using CB = Quarlo::SSO::AuthCallback;
    void Init(const std::string& n, CB c, CB f) override { calls.push_back({"Init", n, c, f, ""}); }
    void Login(const std::string& n, CB c, CB f) override { calls.push_back({"Login", n, c, f, ""}); }
    void LoadUserInfo(const std::string& n, CB c, CB f) override { calls.push_back({"LoadUserInfo", n, c, f, ""}); }
    void RegisterEvent(const std::string& n, CB c, CB f) override { calls.push_back({"RegisterEvent", n, c, f, ""}); }
    void GetToken(const std::string& n, CB c, CB f) override { calls.push_back({"GetToken", n, c, f, ""}); }
    void RefreshToken(const std::string& n, CB c, CB f) override { calls.push_back({"RefreshToken", n, c, f, ""}); }
    void LogOutUser(const std::string& n, CB c, CB f) override { calls.push_back({"LogOutUser", n, c, f, ""}); }
    void OpenUrl(const std::string& u, const std::string& n, CB c, CB f) override {
        calls.push_back({"OpenUrl", n, c, f, u});
    }
};
