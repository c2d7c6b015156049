/*
 * Checks, builds and sends the account client's web requests and hands over their outcome. In the
 * callback style a routine builds the request, attaches the headers and gives ownership to
 * SendAndCallBack, which waits for the end and calls back. In the awaitable style GetText and
 * PostForm keep the request in their own frame, start it, poll until it is done and return text
 * taken from it. Headers and the secret mark are set before sending in both styles.
 */
#include "account/http/HttpClientUtility.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "engine/core/Log.h"

namespace Quarlo {

namespace {
constexpr double kGetPollSeconds = 0.005;
constexpr std::string_view kGameKeyHeader = "key";

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
constexpr double kFormPollSeconds = 0.010;
}  // namespace

// A value outside the enum, such as 7, matches no case and falls through to GET.
const char* RequestTypeName(RequestType type) {
    switch (type) {
        case RequestType::GET: return "GET";
        case RequestType::POST: return "POST";
        case RequestType::PUT: return "PUT";
    }
    return "GET";
}

// The URL is checked before the request exists, so a bad one throws with nothing sent. No jsonBody
// means no upload data at all, which differs from a body of {}.
std::unique_ptr<hf::WebRequest> HttpClientUtility::CreateRequest(std::string_view path, RequestType type,
                                                                 std::optional<std::string> jsonBody) {
    std::string why;
    if (!hf::WebRequest::IsValidUrl(path, &why)) throw std::invalid_argument(why);
    auto request = std::make_unique<hf::WebRequest>(std::string(path), RequestTypeName(type));
    if (jsonBody) request->SetUploadData(std::move(*jsonBody));
    request->SetRequestHeader("Content-Type", "application/json");
    return request;
}

void HttpClientUtility::AttachHeader(hf::WebRequest& request, std::string_view key, std::string_view value) {
    request.SetRequestHeader(key, value);
    // The gaming API's game key is a credential: like a bearer token it never follows a
    // redirect to another origin, nor does the body sent with it.
    if (EqualsIgnoreCase(key, kGameKeyHeader)) request.SetCarriesSecret(true);
}

hf::Routine HttpClientUtility::SendAndCallBack(std::unique_ptr<hf::WebRequest> request, Callback callback) {
    // The request lives in this frame: it goes when the routine ends, also when the callback
    // throws or the owning component is destroyed while waiting.
    co_await request->Send();
    // An empty callback is allowed: the request is still sent and awaited, and its outcome is
    // dropped. The reference passed here is valid only during the call.
    if (callback) callback(*request);
}

// Parameters are taken by value because a coroutine keeps its own copies across suspensions; a
// reference could outlive the caller's string.
hf::Routine HttpClientUtility::GetRequest(std::string path, Callback callback) {
    auto request = CreateRequest(path, RequestType::GET);
    co_await SendAndCallBack(std::move(request), std::move(callback));
}

hf::Routine HttpClientUtility::GetCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback) {
    auto request = CreateRequest(endpoint, RequestType::GET);
    for (auto& [key, value] : headers) AttachHeader(*request, key, value);
    co_await SendAndCallBack(std::move(request), std::move(callback));
}

// Not a coroutine itself: it returns the routine of PostWithBody, which owns the moved arguments.
hf::Routine HttpClientUtility::PostCallbackWithHeaders(std::string endpoint, HeaderMap headers, Callback callback) {
    return PostWithBody(std::move(endpoint), std::move(headers), std::move(callback), std::nullopt);
}

hf::Routine HttpClientUtility::PostWithBody(std::string endpoint, HeaderMap headers, Callback callback,
                                            std::optional<std::string> jsonBody) {
    auto request = CreateRequest(endpoint, RequestType::POST, std::move(jsonBody));
    for (auto& [key, value] : headers) AttachHeader(*request, key, value);
    co_await SendAndCallBack(std::move(request), std::move(callback));
}

hf::Task<std::string> HttpClientUtility::GetText(std::string endpoint, HeaderMap headers) {
    auto request = CreateRequest(endpoint, RequestType::GET);
    for (auto& [key, value] : headers) AttachHeader(*request, key, value);
    // Send() is not awaited here; the loop below watches isDone() instead, and the result is not
    // checked, so a failed request also returns its text.
    request->Send();
    while (!request->isDone()) co_await hf::WaitRealtime(kGetPollSeconds);
    co_return request->downloadHandler().text();
}

hf::Task<HttpClientUtility::FormAnswer> HttpClientUtility::PostForm(std::string endpoint, HeaderMap fields) {
    // Form posts don't go through CreateRequest, so the URL check is repeated here and no JSON
    // content type is set.
    std::string why;
    if (!hf::WebRequest::IsValidUrl(endpoint, &why)) throw std::invalid_argument(why);
    auto request = hf::WebRequest::PostForm(endpoint, fields.entries());
    // Form posts here are token grants: the code, verifier or refresh token never follows a
    // redirect to another origin.
    request->SetCarriesSecret(true);
    request->Send();
    while (!request->isDone()) co_await hf::WaitRealtime(kFormPollSeconds);
    hf::Log::Info(std::string("Web Request result ") + hf::WebRequestResultName(request->result()));
    // The answer owns its strings, so it stays usable after the request is destroyed with this
    // frame.
    co_return FormAnswer{request->result(), request->responseCode(), request->error(), request->downloadHandler().text()};
}

hf::Task<std::optional<std::string>> HttpClientUtility::PostFormText(std::string endpoint, HeaderMap fields) {
    FormAnswer answer = co_await PostForm(std::move(endpoint), std::move(fields));
    if (answer.result != hf::WebRequestResult::Success) co_return std::nullopt;
    // A success with an empty body returns an empty string and not nullopt, so the two stay
    // distinct here.
    co_return std::move(answer.body);
}

// Parse calls this only when FromJsonText gave a reason, so empty text and a JSON null are not
// logged.
void HttpClientUtility::LogNotJson(std::string_view endpoint, const std::string& why) {
    // The body itself may hold tokens, so only the reason is logged.
    hf::Log::Error("Web Request: the answer from " + std::string(endpoint) + " is not a usable JSON record (" + why +
                   ")");
}

}  // namespace Quarlo
