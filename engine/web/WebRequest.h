#pragma once
// HTTP(S) requests that never block the main thread. Transfers run on libcurl's multi
// interface, which the loop polls once per frame (a frame-start system is added to the
// current world on the first Send). A request belongs to whoever created it; destroying it
// while in flight aborts the exchange.
//
//   auto req = WebRequest::Get("https://api.example/info");
//   req->SetRequestHeader("key", gameKey);
//   co_await req->Send();                 // inside a routine; resumes in a later frame
//   if (req->result() == WebRequestResult::Success) Use(req->downloadHandler().text());
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web/Image.h"

namespace hf {

enum class WebRequestResult { InProgress = 0, Success = 1, ConnectionError = 2, ProtocolError = 3, DataProcessingError = 4 };
const char* WebRequestResultName(WebRequestResult result);

// Connect and whole-exchange limits; an exchange that runs past either fails as a
// ConnectionError whose error text starts with "Request timeout".
struct WebTimeouts {
    double connectSeconds = 10;
    double totalSeconds = 30;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class WebRequest;
struct WebRequestTransfer;

// Scheme, host and port of an absolute URL, lower-cased, the port filled in from the scheme.
// Two URLs have the same origin when all three agree.
struct UrlOrigin {
    std::string scheme;
    std::string host;  // an IPv6 address keeps its brackets: "[::1]"
    int port = 0;
    bool operator==(const UrlOrigin&) const = default;
    std::string ToString() const;  // "scheme://host:port"
};
// nullopt for text that is no absolute URL with a host.
std::optional<UrlOrigin> OriginOfUrl(std::string_view url);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(std::string_view host);

// The body of the answer, collected in memory.
class DownloadHandler {
public:
    const std::string& text() const { return _body; }
    std::span<const uint8_t> data() const { return {reinterpret_cast<const uint8_t*>(_body.data()), _body.size()}; }
    // The decoded picture of a texture request that succeeded; null otherwise.
    const PixelImage* texture() const { return _texture ? &*_texture : nullptr; }

private:
    friend class WebRequest;
    friend struct WebRequestTransfer;
    std::string _body;
    std::optional<PixelImage> _texture;
};

// co_await-able inside a routine: resumes once the request is done.
class WebRequestAsyncOperation {
public:
    explicit WebRequestAsyncOperation(WebRequest* request) : _request(request) {}
    bool isDone() const;
    bool await_ready() const { return isDone(); }
    void await_suspend(std::coroutine_handle<>);
    void await_resume() const {}

private:
    WebRequest* _request;
};

class WebRequest {
public:
    explicit WebRequest(std::string url, std::string method = "GET");
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::unique_ptr<WebRequest> Get(std::string url);
    // Raw body; an empty contentType sends no Content-Type header.
    static std::unique_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);
    static std::unique_ptr<WebRequest> Put(std::string url, std::string body, std::string contentType);
    // A standard URL-encoded form ("application/x-www-form-urlencoded"), fields in the given order.
    static std::unique_ptr<WebRequest> PostForm(std::string url, const HeaderList& fields);
    // Downloads a picture and decodes it; a body that is no picture is a DataProcessingError.
    static std::unique_ptr<WebRequest> GetTexture(std::string url);

    // "a=1&b=x+y": letters, digits and "*-._" stay, space is "+", everything else %XX.
    static std::string EncodeForm(const HeaderList& fields);
    // http or https with a host; false and *error otherwise.
    static bool IsValidUrl(std::string_view url, std::string* error = nullptr);

    const std::string& url() const { return _url; }
    const std::string& method() const { return _method; }
    void SetMethod(std::string method) { _method = std::move(method); }

    // Sets one header; setting a name again (any letter case) replaces the value in place.
    void SetRequestHeader(std::string_view name, std::string_view value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    const HeaderList& requestHeaders() const { return _headers; }

    // The body to send; ignored (logged) once the request was sent, as libcurl reads it in place.
    void SetUploadData(std::string body);
    bool hasUploadData() const { return _hasBody; }
    const std::string& uploadData() const { return _body; }
    void SetDecodeTexture(bool decode) { _decodeTexture = decode; }

    // Redirects are followed by hand, so that a request carrying a secret (an Authorization
    // header, or a body marked secret such as a token grant) never takes it to another origin,
    // and no request goes from https down to http. A redirect that is refused ends the request
    // as a ProtocolError that names it.
    void SetCarriesSecret(bool secret) { _carriesSecret = secret; }
    bool carriesSecret() const;
    static constexpr int kMaxRedirects = 10;
    // Why a redirect from one address to another is not followed; "" when it may be.
    static std::string RedirectRefusal(std::string_view fromUrl, std::string_view toUrl, bool carriesSecret);

    void SetTimeouts(WebTimeouts t) { _timeouts = t; }
    const WebTimeouts& timeouts() const { return _timeouts; }
    // Used by requests created afterwards (the settings file sets these at start-up).
    static void SetDefaultTimeouts(WebTimeouts t);
    static WebTimeouts defaultTimeouts();

    // Starts the exchange. A second Send is ignored (logged).
    WebRequestAsyncOperation Send();
    // Stops an exchange in flight; it ends as a ConnectionError "Request aborted".
    void Abort();

    bool isStarted() const { return _started; }
    bool isDone() const { return _result != WebRequestResult::InProgress; }
    WebRequestResult result() const { return _result; }
    long responseCode() const { return _responseCode; }
    const std::string& error() const { return _error; }
    const DownloadHandler& downloadHandler() const { return _download; }
    // Case-insensitive; the headers of the final answer after redirects. "" when absent.
    std::string GetResponseHeader(std::string_view name) const;
    const HeaderList& responseHeaders() const { return _responseHeaders; }

    // Advances every transfer in flight once; the per-frame system calls this.
    static void PollAll();
    static size_t inFlightCount();

private:
    friend struct WebRequestTransfer;
    void Finish(int curlCode, long status);
    bool StartTransfer();
    // After a 3xx answer: true when the request was sent again to the new address.
    bool FollowRedirect(long status);

    std::string _url;
    std::string _method;
    HeaderList _headers;
    std::string _body;
    bool _hasBody = false;
    bool _decodeTexture = false;
    bool _carriesSecret = false;
    int _redirects = 0;
    std::string _currentUrl;  // where the request goes now, after the redirects followed
    WebTimeouts _timeouts;

    bool _started = false;
    WebRequestResult _result = WebRequestResult::InProgress;
    long _responseCode = 0;
    std::string _error;
    std::string _statusLine;
    HeaderList _responseHeaders;
    DownloadHandler _download;
    std::unique_ptr<struct WebRequestTransfer> _transfer;
};

}  // namespace hf
