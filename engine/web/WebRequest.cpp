/*
 * Runs HTTP(S) exchanges on one shared libcurl multi handle, driven by polling from the main
 * thread. Send checks the URL and headers, StartTransfer builds an easy handle, and PollAll
 * advances the transfers while libcurl's callbacks fill in the owning request's headers and body.
 * A completed transfer goes from PollAll to Finish, which either hands over to FollowRedirect for
 * another hop or records the result and drops the handle. The transfer object ties both sides
 * together: libcurl holds a raw pointer to it, and it points back to its request. Failures found
 * inside Send are recorded at once, so awaiting such a request does not suspend.
 */
#include "engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"

namespace hf {

namespace {

WebTimeouts g_defaultTimeouts;

// One multi handle for the process; only the main thread touches it.
class WebService {
public:
    static WebService& Instance() {
        static WebService s;
        return s;
    }
    CURLM* multi() const { return _multi; }
    // Number of easy handles now in the multi handle: StartTransfer raises it, the transfer's
    // destructor lowers it, and PollAll returns early while it is 0.
    size_t inFlight = 0;

private:
    // The global set-up has to come before the first handle; the destructor undoes the two in
    // reverse order.
    WebService() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        _multi = curl_multi_init();
    }
    ~WebService() {
        curl_multi_cleanup(_multi);
        curl_global_cleanup();
    }
    CURLM* _multi = nullptr;
};

// Marks that the current world polls the transfers at the start of each frame.
struct WebPollSystem {
    // 0 stands for "no system added yet", so repeated sends in one world share a single polling
    // system.
    int id = 0;
};

void EnsurePolledByWorld() {
    World* w = World::current();
    if (!w) return;  // no loop: the owner calls WebRequest::PollAll itself
    auto& sys = w->Service<WebPollSystem>();
    if (sys.id == 0) sys.id = w->AddSystem(
            SystemPhase::FrameStart, "web requests", [](const FrameTimes&) { WebRequest::PollAll(); },
            SystemOrder::WebRequests);
}

// The size check comes first because std::equal is given no end for b and would read past a
// shorter one. The casts to unsigned char matter too: std::tolower is undefined for negative char
// values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the same memory, so the result lives no longer than the text passed in. Line
// ends are stripped at the back only, where libcurl leaves the CR LF of a header line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Prefers the detailed text from the transfer's error buffer and falls back to libcurl's generic
// one when the buffer is null or empty. The text is copied, so the buffer may go away afterwards.
std::string ConnectionErrorText(CURLcode code, const char* detail) {
    std::string d = (detail && *detail) ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "Request timeout (" + d + ")";
        case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host (" + d + ")";
        case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host (" + d + ")";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE: return "Unable to complete SSL connection (" + d + ")";
        case CURLE_URL_MALFORMAT: return "Malformed URL (" + d + ")";
        default: return d;
    }
}

// Rounds to the nearest millisecond: 2.5 s becomes 2500.5 and is cut to 2500. Zero or negative
// input gives 0, which libcurl takes as no limit for the whole transfer and as its built-in
// default for connecting.
long Millis(double seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0 + 0.5) : 0; }

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string UrlOrigin::ToString() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::optional<UrlOrigin> OriginOfUrl(std::string_view url) {
    if (url.empty()) return std::nullopt;
    CURLU* u = curl_url();
    // libcurl needs a terminated string, which a string_view does not promise.
    std::string text(url);
    std::optional<UrlOrigin> out;
    // The flag lets schemes libcurl cannot transfer be parsed as well, so the caller can judge the
    // scheme itself.
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        // A scheme without a known default port yields no port string; the origin then carries
        // port 0.
        if (scheme && host && *host) out = UrlOrigin{ToLower(scheme), ToLower(host), port ? std::atoi(port) : 0};
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

bool IsLoopbackHost(std::string_view host) {
    if (EqualsIgnoreCase(host, "localhost") || host == "[::1]" || host == "::1") return true;
    // A dotted IPv4 address in 127.0.0.0/8, written out in full.
    if (!host.starts_with("127.")) return false;
    int parts = 0, digits = 0, value = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255) return false;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

// ---- one libcurl transfer -----------------------------------------------------------------

struct WebRequestTransfer {
    // Not owned. The request owns this object through _transfer, so the pointer holds for as long
    // as the transfer exists.
    WebRequest* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set once the multi handle has accepted the easy handle, so that a transfer which never got
    // that far is neither removed nor counted down.
    bool inMulti = false;

    // The easy handle leaves the multi handle before it is cleaned up, and the header list is
    // freed last because libcurl uses it in place rather than copying it.
    ~WebRequestTransfer() {
        if (inMulti) {
            curl_multi_remove_handle(WebService::Instance().multi(), easy);
            --WebService::Instance().inFlight;
        }
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    // Called by libcurl from within PollAll, once per chunk. Returning any count other than the
    // one received would make libcurl fail the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WebRequestTransfer*>(user);
        t->owner->_download._body.append(data, size * count);
        return size * count;
    }

    // libcurl passes one complete header line per call, not null-terminated. The blank line that
    // ends the headers has no colon and is ignored.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WebRequestTransfer*>(user);
        std::string_view line(data, size * count);
        line = Trim(line);
        if (line.starts_with("HTTP/")) {
            // A new answer (after a redirect or "100 Continue"): only the last one counts.
            t->owner->_statusLine = std::string(line);
            t->owner->_responseHeaders.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->owner->_responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                                    std::string(Trim(line.substr(colon + 1))));
        }
        return size * count;
    }
};

// ---- WebRequest ---------------------------------------------------------------------------

const char* WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "InProgress";
}

// An operation without a request counts as done, which also keeps await_suspend from seeing a null
// pointer.
bool WebRequestAsyncOperation::isDone() const { return !_request || _request->isDone(); }

// The coroutine handle is not used: the routine is parked on a condition that asks the request
// whether it is done. The condition holds a raw pointer, so the request must outlive the wait.
void WebRequestAsyncOperation::await_suspend(std::coroutine_handle<>) {
    WebRequest* r = _request;
    detail::SetWait(detail::WaitKind::Until, 0, [r] { return r->isDone(); });
}

WebRequest::WebRequest(std::string url, std::string method)
    : _url(std::move(url)), _method(std::move(method)), _timeouts(g_defaultTimeouts) {}

// Defined here because the header knows WebRequestTransfer only by name, and the unique_ptr needs
// the full type to destroy it. Destroying it is also what takes a running exchange out of the
// multi handle.
WebRequest::~WebRequest() = default;

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) { return std::make_unique<WebRequest>(std::move(url), "GET"); }

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    auto r = std::make_unique<WebRequest>(std::move(url), "POST");
    r->SetUploadData(std::move(body));
    if (!contentType.empty()) r->SetRequestHeader("Content-Type", contentType);
    return r;
}

// Post marks a body as present even when it is empty, so StartTransfer takes its upload branch and
// only the method word differs.
std::unique_ptr<WebRequest> WebRequest::Put(std::string url, std::string body, std::string contentType) {
    auto r = Post(std::move(url), std::move(body), std::move(contentType));
    r->SetMethod("PUT");
    return r;
}

std::unique_ptr<WebRequest> WebRequest::PostForm(std::string url, const HeaderList& fields) {
    return Post(std::move(url), EncodeForm(fields), "application/x-www-form-urlencoded");
}

// Only sets a flag; the decoding happens in Finish, after a 2xx answer.
std::unique_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    auto r = Get(std::move(url));
    r->SetDecodeTexture(true);
    return r;
}

std::string WebRequest::EncodeForm(const HeaderList& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view s) {
        // Bytes are read as unsigned so that the shift below yields an index from 0 to 15. "/" is
        // 0x2F: 0x2F >> 4 is 2 and 0x2F & 15 is 15, giving "%2F".
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
    };
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back('&');
        encode(out, fields[i].first);
        out.push_back('=');
        encode(out, fields[i].second);
    }
    return out;
}

bool WebRequest::IsValidUrl(std::string_view url, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (url.empty()) return fail("empty URL");
    CURLU* u = curl_url();
    std::string text(url);
    // With no flags a URL lacking a scheme is an error instead of being guessed. Other schemes
    // libcurl knows still parse, hence the separate check below.
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, text.c_str(), 0);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(u);
        return fail("malformed URL '" + text + "': " + curl_url_strerror(rc));
    }
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    bool okScheme = scheme && (EqualsIgnoreCase(scheme, "http") || EqualsIgnoreCase(scheme, "https"));
    bool okHost = host && *host;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    if (!okScheme) return fail("unsupported URL scheme in '" + text + "' (http or https only)");
    if (!okHost) return fail("no host in URL '" + text + "'");
    return true;
}

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    for (auto& [n, v] : _headers)
        if (EqualsIgnoreCase(n, name)) {
            v = std::string(value);
            return;
        }
    _headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    for (auto& [n, v] : _headers)
        if (EqualsIgnoreCase(n, name)) return v;
    return std::nullopt;
}

void WebRequest::SetUploadData(std::string body) {
    if (_started) {
        Log::Warning("WebRequest to " + _url + ": the body cannot change after Send");
        return;
    }
    _body = std::move(body);
    _hasBody = true;
}

void WebRequest::SetDefaultTimeouts(WebTimeouts t) { g_defaultTimeouts = t; }
WebTimeouts WebRequest::defaultTimeouts() { return g_defaultTimeouts; }

// When a name occurs more than once this gives the first value; responseHeaders() has them all.
std::string WebRequest::GetResponseHeader(std::string_view name) const {
    for (auto& [n, v] : _responseHeaders)
        if (EqualsIgnoreCase(n, name)) return v;
    return {};
}

WebRequestAsyncOperation WebRequest::Send() {
    if (_started) {
        Log::Warning("WebRequest to " + _url + " was already sent; a request is sent once");
        return WebRequestAsyncOperation(this);
    }
    // Set before the checks, so a request that fails them is spent as well and cannot be sent
    // again.
    _started = true;
    std::string why;
    if (!IsValidUrl(_url, &why)) {
        _result = WebRequestResult::ConnectionError;
        _error = "Malformed URL (" + why + ")";
        return WebRequestAsyncOperation(this);
    }
    for (auto& [n, v] : _headers)
        if (n.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) {
            // A line break in a header would let a value add headers of its own.
            _result = WebRequestResult::ConnectionError;
            _error = "Invalid request header '" + n + "'";
            return WebRequestAsyncOperation(this);
        }
    _currentUrl = _url;
    // Polling is only needed when a transfer really started; otherwise StartTransfer has already
    // recorded the failure.
    if (StartTransfer()) EnsurePolledByWorld();
    return WebRequestAsyncOperation(this);
}

// Worked out from the current headers on each call, so an Authorization header counts even if
// nobody called SetCarriesSecret.
bool WebRequest::carriesSecret() const {
    return _carriesSecret || GetRequestHeader("Authorization") || GetRequestHeader("Proxy-Authorization");
}

// Used for the first send and again for each redirect followed, building a fresh easy handle from
// the request's current address, method, headers and body. Returns false with the outcome recorded
// when libcurl does not accept the handle.
bool WebRequest::StartTransfer() {
    auto t = std::make_unique<WebRequestTransfer>();
    t->owner = this;
    CURLM* multi = WebService::Instance().multi();
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, _currentUrl.c_str());
    // Lets PollAll get from a finished easy handle back to its transfer. The address stays valid
    // when t is moved into _transfer, as only the pointer's ownership moves.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequestTransfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebRequestTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Redirects are followed in FollowRedirect, where the secret and scheme rules are applied.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Loopback peers (the local login provider, test servers) never go through a proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(_timeouts.connectSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(_timeouts.totalSeconds));
    std::string agent = Platform::productName() + "/" + Platform::version();
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());

    const bool isGet = _method == "GET";
    if (_hasBody || !isGet) {
        // CURLOPT_POST brings the word "POST" with it; this replaces the word while the body is
        // still sent the same way. A GET with a body therefore goes out as "GET".
        if (_method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, _method.c_str());
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size is given explicitly because libcurl would otherwise measure the body with
        // strlen and stop at the first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_body.size()));
        // libcurl keeps this pointer without copying, so _body must not change while the transfer
        // exists. SetUploadData refuses after Send, and FollowRedirect drops the transfer before
        // it clears the body.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, _body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    bool hasContentType = false;
    for (auto& [n, v] : _headers) {
        if (EqualsIgnoreCase(n, "Content-Type")) hasContentType = true;
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        std::string line = v.empty() ? n + ";" : n + ": " + v;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    // libcurl would label a bare body as a form; send what the caller said, or nothing.
    if (!hasContentType && (_hasBody || !isGet)) t->headers = curl_slist_append(t->headers, "Content-Type:");
    // No "Expect: 100-continue" round trip before larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    // On failure t is destroyed on return with inMulti still false, so it frees its handle without
    // touching the multi handle or the count.
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        _result = WebRequestResult::ConnectionError;
        _error = "Could not start the request";
        return false;
    }
    t->inMulti = true;
    ++WebService::Instance().inFlight;
    _transfer = std::move(t);
    return true;
}

std::string WebRequest::RedirectRefusal(std::string_view fromUrl, std::string_view toUrl, bool carriesSecret) {
    std::optional<UrlOrigin> from = OriginOfUrl(fromUrl);
    std::optional<UrlOrigin> to = OriginOfUrl(toUrl);
    if (!to || (to->scheme != "http" && to->scheme != "https"))
        return "Redirect to an address that is not http(s) was not followed";
    if (from && from->scheme == "https" && to->scheme == "http")
        return "Redirect from https to http was not followed (" + to->ToString() + ")";
    if (carriesSecret && (!from || !(*from == *to)))
        return "Redirect to another origin was not followed, as the request carries a secret (" + to->ToString() + ")";
    return "";
}

// True means the answer has been dealt with, either by moving on to the new address or by
// recording a refusal as the outcome, and Finish must leave the result alone. False means the
// answer is final and Finish judges it.
bool WebRequest::FollowRedirect(long status) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    char* location = nullptr;
    // libcurl resolves a relative Location against the current URL, so this is an absolute
    // address.
    if (_transfer) curl_easy_getinfo(_transfer->easy, CURLINFO_REDIRECT_URL, &location);
    if (!location || !*location) return false;  // no Location: the 3xx is the answer
    // Copied because the string belongs to the easy handle, which is destroyed by the reset below.
    const std::string target = location;
    std::string refusal = RedirectRefusal(_currentUrl, target, carriesSecret());
    // _redirects counts the hops already taken, so with a limit of 10 the tenth redirect is
    // followed and the eleventh refused.
    if (refusal.empty() && _redirects >= kMaxRedirects)
        refusal = "Too many redirects (more than " + std::to_string(kMaxRedirects) + ")";
    // Goes before any change to _body, which the old handle may still point into.
    _transfer.reset();
    if (!refusal.empty()) {
        _responseCode = status;
        _result = WebRequestResult::ProtocolError;
        _error = refusal;
        Log::Warning("WebRequest: " + refusal);
        return true;
    }
    ++_redirects;
    // 303, and 301/302 after a POST, continue as a GET without the body (as browsers and
    // libcurl do); 307 and 308 repeat the request as it was.
    if (status == 303 || ((status == 301 || status == 302) && _method == "POST")) {
        _method = "GET";
        _hasBody = false;
        _body.clear();
    }
    _currentUrl = target;
    // Drops the body of the redirect answer, so that the next answer is not appended to it. The
    // old headers are cleared by OnHeader at the next status line.
    _download._body.clear();
    StartTransfer();  // a failure to start is recorded as the request's outcome
    return true;
}

void WebRequest::Abort() {
    // Does nothing before Send or after the end, so an outcome already recorded is kept.
    if (!_transfer || isDone()) return;
    _transfer.reset();
    _result = WebRequestResult::ConnectionError;
    _error = "Request aborted";
}

// Takes libcurl's code as an int because the header does not include curl. Redirects are tried
// first, and only after a clean transfer; if FollowRedirect handled the answer, a new transfer may
// already sit in _transfer and must not be reset here.
void WebRequest::Finish(int curlCode, long status) {
    auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK && FollowRedirect(status)) return;
    _responseCode = status;
    if (code != CURLE_OK) {
        _result = WebRequestResult::ConnectionError;
        // Reads the error buffer inside the transfer, which is why the reset waits until the end.
        _error = ConnectionErrorText(code, _transfer ? _transfer->errorBuffer : nullptr);
    } else if (status >= 200 && status < 300) {
        _result = WebRequestResult::Success;
        if (_decodeTexture) {
            std::string why;
            // A body that cannot be decoded turns the success into a DataProcessingError, but
            // responseCode and the raw body stay available.
            _download._texture = DecodeImage(_download.data(), &why);
            if (!_download._texture) {
                _result = WebRequestResult::DataProcessingError;
                _error = why;
            }
        }
    } else {
        // Any other status lands here, including a 3xx without a Location. The server's own status
        // line serves as the error text when there is one.
        _result = WebRequestResult::ProtocolError;
        _error = _statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : _statusLine;
    }
    _transfer.reset();
}

void WebRequest::PollAll() {
    auto& svc = WebService::Instance();
    if (svc.inFlight == 0) return;
    int running = 0;
    // Does not block: it moves each transfer as far as its sockets allow, and the header and body
    // callbacks run inside this call.
    curl_multi_perform(svc.multi(), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(svc.multi(), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequestTransfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        long status = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        // Read before Finish, because removing the easy handle from the multi handle invalidates
        // msg. A redirect started by Finish joins the multi handle and moves on with a later poll.
        CURLcode result = msg->data.result;
        if (t && t->owner) t->owner->Finish(result, status);
    }
}

size_t WebRequest::inFlightCount() { return WebService::Instance().inFlight; }

}  // namespace hf
