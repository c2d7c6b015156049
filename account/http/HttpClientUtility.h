#pragma once
// The one way the account client talks HTTP. Two styles:
//  - callback routines, started by the owning component, that hand the finished request to a
//    callback on the main thread and release it right after (copy what you need);
//  - awaitable tasks that return the response read as a record (nullopt for "no record").
//
//   StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(url, headers,
//       [this](hf::WebRequest& r) { _status = r.result(); }));
//
//   std::optional<UserInfo> info = co_await HttpClientUtility::Get<UserInfo>(url, headers);
//
// Records convert through Quarlo::ToJsonText / FromJsonText (account/http/JsonText.h); the
// record's own .cpp instantiates them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/http/HeaderMap.h"
#include "account/http/JsonText.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "engine/web/WebRequest.h"

namespace Quarlo {

enum class RequestType { GET = 0, POST = 1, PUT = 2 };
// The method string of the request line: "GET", "POST", "PUT".
const char* RequestTypeName(RequestType type);

class HttpClientUtility {
public:
    using Callback = std::function<void(hf::WebRequest&)>;

    // A request not yet sent: the method of `type`, "Content-Type: application/json" on every
    // request, and the JSON text as the body when there is one. Throws std::invalid_argument for
    // a URL that is not http(s) with a host, so a routine building it ends without calling back.
    static std::unique_ptr<hf::WebRequest> CreateRequest(std::string_view path, RequestType type,
                                                         std::optional<std::string> jsonBody = std::nullopt);
    template <typename T>
    static std::unique_ptr<hf::WebRequest> CreateRequest(std::string_view path, RequestType type, const T& data) {
        return CreateRequest(path, type, std::optional<std::string>(ToJsonText(data)));
    }
    template <typename T>
    static std::unique_ptr<hf::WebRequest> CreateRequest(std::string_view path, RequestType type,
                                                         const std::optional<T>& data) {
        return CreateRequest(path, type, data ? std::optional<std::string>(ToJsonText(*data)) : std::nullopt);
    }

    // Sets one header; the same key again replaces the value.
    static void AttachHeader(hf::WebRequest& request, std::string_view key, std::string_view value);

    // Callback style. The callback gets the finished request whatever its outcome.
    static hf::Routine GetRequest(std::string path, Callback callback);
    static hf::Routine GetCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback);
    // POST with no body (null data).
    static hf::Routine PostCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback);
    template <typename T>
    static hf::Routine PostCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback,
                                               const T& data) {
        return PostWithBody(std::move(endpoint), std::move(headers), std::move(callback),
                            std::optional<std::string>(ToJsonText(data)));
    }
    template <typename T>
    static hf::Routine PostCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback,
                                               const std::optional<T>& data) {
        return PostWithBody(std::move(endpoint), std::move(headers), std::move(callback),
                            data ? std::optional<std::string>(ToJsonText(*data)) : std::nullopt);
    }

    // Awaitable style, polled every 5 ms: the response read as T whatever the outcome (an error
    // answer with a JSON body gives a record). Empty or "null" text gives nullopt; text that is
    // not a JSON record is logged (without its content) and gives nullopt too.
    template <typename T>
    static hf::Task<std::optional<T>> Get(std::string endpoint, HeaderMap headers) {
        std::string where = endpoint;
        std::string text = co_await GetText(std::move(endpoint), std::move(headers));
        co_return Parse<T>(text, where);
    }

    // A URL-encoded form post of the map's entries (no JSON type, no other headers), polled every
    // 10 ms; logs "Web Request result <outcome>". Only "Success" is read as T; else nullopt.
    template <typename T>
    static hf::Task<std::optional<T>> PostWithForm(std::string endpoint, HeaderMap headers) {
        std::string where = endpoint;
        std::optional<std::string> text = co_await PostFormText(std::move(endpoint), std::move(headers));
        if (!text) co_return std::nullopt;
        co_return Parse<T>(*text, where);
    }

    // The text-level operations under the typed ones: GetText gives the body whatever the
    // outcome; PostFormText gives the body of a successful answer, else nullopt.
    static hf::Task<std::string> GetText(std::string endpoint, HeaderMap headers);
    static hf::Task<std::optional<std::string>> PostFormText(std::string endpoint, HeaderMap fields);

    // The whole outcome of a form post, for callers that must tell a network failure from a
    // refusal. The request is marked as carrying a secret (see WebRequest::SetCarriesSecret).
    struct FormAnswer {
        hf::WebRequestResult result = hf::WebRequestResult::InProgress;
        long status = 0;
        std::string error;
        std::string body;
    };
    static hf::Task<FormAnswer> PostForm(std::string endpoint, HeaderMap fields);

private:
    static hf::Routine PostWithBody(std::string endpoint, HeaderMap headers, Callback callback,
                                    std::optional<std::string> jsonBody);
    static hf::Routine SendAndCallBack(std::unique_ptr<hf::WebRequest> request, Callback callback);
    static void LogNotJson(std::string_view endpoint, const std::string& why);

    template <typename T>
    static std::optional<T> Parse(const std::string& body, const std::string& endpoint) {
        std::string why;
        std::optional<T> record = FromJsonText<T>(body, &why);
        if (!record && !why.empty()) LogNotJson(endpoint, why);
        return record;
    }
};

}  // namespace Quarlo
