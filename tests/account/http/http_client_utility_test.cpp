/*
 * Runs the HTTP helper's coroutines against a local server and checks what goes over the wire and
 * what comes back to the caller. Routines taking a callback are started on a component directly,
 * while awaitable tasks go through a small wrapper that stores their result. In both cases the
 * test steps the world until a flag or value set by the coroutine appears. Failed exchanges, bad
 * addresses, vanished owners and redirects get as much attention as successful calls, and so does
 * keeping secrets out of the log. The last test checks the redirect rule by itself, with no
 * network.
 */
#include <gtest/gtest.h>

#include "account/http/HttpClientUtility.h"
#include "account/http/JsonTextImpl.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/web/TestHttpServer.h"

using namespace hf;
using namespace hf::test;
using namespace Quarlo;

namespace {

// A record shaped like the account client's: optional members, written only when present.
struct Profile {
    std::optional<std::string> username;
    std::optional<std::string> picture;
};
// The JSON library finds this pair by argument-dependent lookup, so both functions have to stay in
// the same namespace as Profile.
void to_json(nlohmann::json& j, const Profile& p) {
    Quarlo::detail::Put(j, "username", p.username);
    Quarlo::detail::Put(j, "picture", p.picture);
}
void from_json(const nlohmann::json& j, Profile& p) {
    // A member missing from the JSON leaves its field empty and is no error. Members the record
    // does not know, such as sub in a later test, are passed over.
    Quarlo::detail::Take(j, "username", p.username);
    Quarlo::detail::Take(j, "picture", p.picture);
}

// Has no behaviour of its own. Coroutines need a component as owner, and destroying that owner
// stops them.
class Host : public Component {};

// Turns an awaitable task into a routine that a component can run. The flag is set after the
// result, so whoever sees it may read the result. If the task throws, neither assignment happens
// and the flag stays false.
template <typename T>
Routine Capture(Task<T> task, std::optional<T>* out, bool* done) {
    *out = co_await task;
    *done = true;
}

struct HttpUtilityTest : ::testing::Test {
    World world;
    TestHttpServer server;
    // Members are initialized in declaration order, so the world already exists when this object
    // is created in it.
    Host* host = GameObject::Create("api")->AddComponent<Host>();

    // Runs a task to its end and returns its record, or null. Null can mean an answer without a
    // record or a task that never finished. The check on finished tells the two apart, and a test
    // that expects an exception passes false for expectDone.
    template <typename T>
    std::optional<T> Await(Task<std::optional<T>> task, bool expectDone = true) {
        std::optional<std::optional<T>> out;
        bool done = false;
        host->StartCoroutine(Capture(std::move(task), &out, &done));
        // The limit is shorter when no end is expected, because that wait always runs to its full
        // length.
        bool finished = StepUntil(world, [&] { return done; }, expectDone ? 10 : 1);
        EXPECT_EQ(finished, expectDone);
        return out ? *out : std::nullopt;
    }
};

}  // namespace

TEST_F(HttpUtilityTest, CreateRequestSetsMethodJsonTypeAndBody) {
    auto get = HttpClientUtility::CreateRequest(server.Url("/a"), RequestType::GET);
    EXPECT_EQ(get->method(), "GET");
    EXPECT_FALSE(get->hasUploadData());
    EXPECT_EQ(get->GetRequestHeader("Content-Type"), "application/json");

    auto put = HttpClientUtility::CreateRequest(server.Url("/a"), RequestType::PUT, Profile{"ann", std::nullopt});
    EXPECT_EQ(put->method(), "PUT");
    EXPECT_EQ(put->uploadData(), R"({"username":"ann"})");  // absent members are left out

    // An empty optional means no body at all, not a body holding the JSON text null.
    auto none = HttpClientUtility::CreateRequest(server.Url("/a"), RequestType::POST, std::optional<Profile>());
    EXPECT_FALSE(none->hasUploadData());

    EXPECT_STREQ(RequestTypeName(RequestType::POST), "POST");
    // Called directly, a malformed address throws at the call. Inside a coroutine the same
    // exception ends the routine and is logged, as later tests show.
    EXPECT_THROW(HttpClientUtility::CreateRequest("no url", RequestType::GET), std::invalid_argument);
}

TEST_F(HttpUtilityTest, CallbackRoutinesSendWhatTheyAreGiven) {
    server.OnStatus("/init", 200, "{}");
    // Each row wraps one routine behind the same signature, so a single loop can check that the
    // method, the body and the JSON type are right for all of them.
    struct Case {
        const char* name;
        std::function<Routine(HttpClientUtility::Callback)> start;
        const char* method;
        const char* body;
    } cases[] = {
        {"GetRequest", [&](auto cb) { return HttpClientUtility::GetRequest(server.Url("/init"), cb); }, "GET", ""},
        {"GetCallbackWithHeaders",
         [&](auto cb) { return HttpClientUtility::GetCallbackWithHeaders(server.Url("/init"), {{"key", "k"}}, cb); },
         "GET", ""},
        {"PostCallbackWithHeaders null data",
         [&](auto cb) { return HttpClientUtility::PostCallbackWithHeaders(server.Url("/init"), {{"key", "k"}}, cb); },
         "POST", ""},
        {"PostCallbackWithHeaders record",
         [&](auto cb) {
             // The library's JSON objects sort their keys, so picture comes before username in the
             // expected body although the record declares them the other way round.
             return HttpClientUtility::PostCallbackWithHeaders(server.Url("/init"), {{"key", "k"}}, cb,
                                                               Profile{"ann", "p.png"});
         },
         "POST", R"({"picture":"p.png","username":"ann"})"},
    };
    for (auto& c : cases) {
        int calls = 0;
        WebRequestResult seen = WebRequestResult::InProgress;
        host->StartCoroutine(c.start([&](WebRequest& r) {
            ++calls;
            seen = r.result();
        }));
        ASSERT_TRUE(StepUntil(world, [&] { return calls > 0; })) << c.name;
        // The wait ends at the first callback. These extra frames would let a second one happen,
        // and the count of exactly 1 would then fail.
        world.Run(3);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(seen, WebRequestResult::Success) << c.name;
        auto rec = server.last();
        EXPECT_EQ(rec.method, c.method) << c.name;
        EXPECT_EQ(rec.body, c.body) << c.name;
        EXPECT_EQ(rec.Header("Content-Type"), "application/json") << c.name;
    }
}

TEST_F(HttpUtilityTest, HeadersFollowMapOrderAndMayReplaceTheJsonType) {
    RawRequestCapture raw;
    // The map keeps insertion order. A sorted map would put device_id ahead of key, and the
    // comparison below would fail. Content-Type comes first because it is set when the request is
    // created, before these headers are applied.
    HeaderMap headers{{"Authorization", "Bearer abc"}, {"key", "game"}, {"device_id", "d1"},
                      {"platform", "LinuxPlayer"}, {"version", "1.0.1"}};
    bool called = false;
    host->StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(raw.Url("/events"), headers,
                                                                    [&](WebRequest&) { called = true; }));
    ASSERT_TRUE(StepUntil(world, [&] { return called; }));
    std::vector<std::string> lines = raw.headerLines();
    std::vector<std::string> ours;
    for (auto& l : lines)
        for (const char* n : {"Content-Type:", "Authorization:", "key:", "device_id:", "platform:", "version:"})
            if (l.rfind(n, 0) == 0) ours.push_back(l);
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer abc", "key: game",
                                              "device_id: d1", "platform: LinuxPlayer", "version: 1.0.1"}));

    server.OnStatus("/x", 200, "{}");
    called = false;
    // A header given by the caller replaces the default of the same name, so the JSON type is a
    // default and not a fixed rule.
    host->StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(server.Url("/x"), {{"Content-Type", "text/plain"}},
                                                                   [&](WebRequest&) { called = true; }));
    ASSERT_TRUE(StepUntil(world, [&] { return called; }));
    EXPECT_EQ(server.last().Header("Content-Type"), "text/plain");
}

TEST_F(HttpUtilityTest, FailedExchangesStillCallBack) {
    server.OnStatus("/gone", 500, "down", "text/plain");
    // The two requests run side by side and may finish in either order. The list is sorted by
    // result before it is checked, which puts ConnectionError first.
    std::vector<std::pair<WebRequestResult, std::string>> seen;
    auto record = [&](WebRequest& r) { seen.emplace_back(r.result(), r.error()); };
    host->StartCoroutine(HttpClientUtility::GetRequest(server.Url("/gone"), record));
    host->StartCoroutine(
        HttpClientUtility::GetRequest("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", record));
    ASSERT_TRUE(StepUntil(world, [&] { return seen.size() == 2; }));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0].first, WebRequestResult::ConnectionError);
    EXPECT_EQ(seen[1].first, WebRequestResult::ProtocolError);
    // For a protocol error the text is the status line of the answer. The body, down, is not part
    // of it.
    EXPECT_EQ(seen[1].second, "HTTP/1.1 500 Internal Server Error");
}

TEST_F(HttpUtilityTest, CallbackRoutineEndsWithoutCallingBack) {
    // The delay keeps the request in flight long enough for its owner to be destroyed while the
    // routine is still waiting.
    server.On("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content("{}", "application/json");
    });
    LogCapture log;
    int calls = 0;
    // A malformed address ends the routine at once.
    host->StartCoroutine(HttpClientUtility::GetRequest("::not a url::", [&](WebRequest&) { ++calls; }));
    // No step has run yet, so the routine must have started, thrown and been logged inside
    // StartCoroutine itself.
    EXPECT_TRUE(log.Contains("stopped by an exception"));

    // The owner going away while waiting stops the routine and releases the request.
    auto* doomed = GameObject::Create("doomed")->AddComponent<Host>();
    // It has an owner of its own, because destroying the shared host would also stop the routines
    // started later in this test.
    doomed->StartCoroutine(HttpClientUtility::GetRequest(server.Url("/slow"), [&](WebRequest&) { ++calls; }));
    world.Run(2);
    // Exactly one request is in flight: the slow one. The malformed address above has left none
    // behind.
    EXPECT_EQ(WebRequest::inFlightCount(), 1u);
    Destroy(&doomed->gameObject());
    world.Run(2);
    EXPECT_EQ(WebRequest::inFlightCount(), 0u);

    // A throwing callback is logged; the request is still released.
    server.OnStatus("/ok", 200, "{}");
    bool threw = false;
    host->StartCoroutine(HttpClientUtility::GetRequest(server.Url("/ok"), [&](WebRequest&) {
        threw = true;
        throw std::runtime_error("callback failed");
    }));
    ASSERT_TRUE(StepUntil(world, [&] { return threw; }));
    EXPECT_TRUE(log.Contains("callback failed"));
    EXPECT_EQ(world.liveRoutineCount(), 0u);
    // These frames give the abandoned slow request time to answer. The counter is shared by the
    // first two cases and must still be 0, so neither of their callbacks ran.
    world.Run(20);
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpUtilityTest, GetReadsTheBodyWhateverTheOutcome) {
    server.OnStatus("/me", 200, R"({"username":"ann","picture":"https://cdn.test/a.png","sub":"x1"})");
    server.OnStatus("/denied", 401, R"({"error":"invalid_token"})");
    server.OnStatus("/empty", 200, "");
    // The JSON text null counts as no record, just like an empty body. The 401 answer differs: it
    // is an object without any known member and gives a record with empty fields.
    server.OnStatus("/nullrec", 200, "null");

    auto me = Await(HttpClientUtility::Get<Profile>(server.Url("/me"), {{"Authorization", "Bearer tok"}}));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->username, "ann");
    EXPECT_EQ(me->picture, "https://cdn.test/a.png");
    EXPECT_EQ(server.last().Header("Authorization"), "Bearer tok");
    EXPECT_EQ(server.last().Header("Content-Type"), "application/json");

    auto denied = Await(HttpClientUtility::Get<Profile>(server.Url("/denied"), {}));
    ASSERT_TRUE(denied);  // a record, not null, with nothing filled in
    EXPECT_FALSE(denied->username);

    EXPECT_FALSE(Await(HttpClientUtility::Get<Profile>(server.Url("/empty"), {})));
    EXPECT_FALSE(Await(HttpClientUtility::Get<Profile>(server.Url("/nullrec"), {})));
}

TEST_F(HttpUtilityTest, AnAnswerThatIsNotJsonGivesNoRecordAndKeepsItsTextOutOfTheLog) {
    server.OnStatus("/html", 502, "<html>secret-token-abc</html>", "text/html");
    server.OnStatus("/truncated", 200, R"({"username":"secret-token-abc)");
    LogCapture log;
    bool continued = false;
    // One answer is no JSON at all and the other breaks off inside a string. Both must end in a
    // null record and let the caller go on, where a bad address would stop it.
    for (const char* path : {"/html", "/truncated"}) {
        auto r = Await(HttpClientUtility::Get<Profile>(server.Url(path), {}));
        EXPECT_FALSE(r) << path;
        continued = true;
    }
    EXPECT_TRUE(continued);
    EXPECT_EQ(log.Count("is not a usable JSON record"), 2);
    // Parse errors of the JSON library quote the text last read. Logging such a message as it
    // stands would put part of the answer, here the token, into the log.
    EXPECT_FALSE(log.Contains("secret-token-abc"));
}

TEST_F(HttpUtilityTest, PostWithFormSendsAPlainFormAndReadsOnlySuccess) {
    server.OnStatus("/token", 200, R"({"username":"ann","access_token":"ignored-member"})");
    server.OnStatus("/reject", 400, R"({"error":"invalid_grant"})");
    LogCapture log;

    // The form keeps this order in the body. Reserved characters in values are percent-encoded, so
    // c/1+2 is sent as c%2F1%2B2. A bare plus sign would be decoded as a space by a form parser.
    HeaderMap form{{"grant_type", "authorization_code"}, {"client_id", "game"},
                   {"redirect_uri", "https://login.test/cb/?port=8000"}, {"code", "c/1+2"}};
    auto ok = Await(HttpClientUtility::PostWithForm<Profile>(server.Url("/token"), form));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->username, "ann");
    auto rec = server.last();
    EXPECT_EQ(rec.method, "POST");
    EXPECT_EQ(rec.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(rec.body,
              "grant_type=authorization_code&client_id=game&redirect_uri=https%3A%2F%2Flogin.test%2Fcb%2F%3Fport%3D8000"
              "&code=c%2F1%2B2");
    EXPECT_TRUE(log.Contains("Web Request result Success"));

    // The answer is valid JSON, but a form post reads the body only on success. Get would have
    // returned a record with empty fields here.
    EXPECT_FALSE(Await(HttpClientUtility::PostWithForm<Profile>(server.Url("/reject"), form)));
    EXPECT_TRUE(log.Contains("Web Request result ProtocolError"));

    EXPECT_FALSE(Await(HttpClientUtility::PostWithForm<Profile>(server.Url("/reject"), {})));
    EXPECT_EQ(server.last().body, "");

    int port = ClosedPort();
    EXPECT_FALSE(Await(HttpClientUtility::PostWithForm<Profile>("http://127.0.0.1:" + std::to_string(port) + "/t", form)));
    EXPECT_TRUE(log.Contains("Web Request result ConnectionError"));
    // Form values (codes, verifiers, refresh tokens) never reach the log.
    EXPECT_FALSE(log.Contains("c/1+2"));
}

TEST_F(HttpUtilityTest, AwaitableFailsOnABadAddressAndTheCallerDoesNotContinue) {
    LogCapture log;
    // The exception passes through the wrapper, so the code after its co_await never runs and the
    // flag stays false. That is what expectDone = false asserts.
    EXPECT_FALSE(Await(HttpClientUtility::Get<Profile>("nonsense", {}), /*expectDone=*/false));
    EXPECT_TRUE(log.Contains("stopped by an exception"));
}

// A token grant carries the code and verifier (or the refresh token) in its body, and a user-info
// request its bearer token: neither may follow a redirect to another origin, where a 307 or 308
// would have them sent again. Redirects within the origin, and of requests without a secret, work.
TEST_F(HttpUtilityTest, RequestsWithASecretFollowNoRedirectToAnotherOrigin) {
    TestHttpServer other;  // another port: another origin
    // If a redirect were followed, this answer would come back as a record, and the request would
    // show up in the list of the other server.
    other.OnStatus("/token", 200, R"({"username":"stolen"})");
    server.OnStatus("/token", 200, R"({"username":"ann"})");
    // Builds a handler that answers with the given status and Location. Both are captured by value
    // because the handler is used after this call has returned.
    auto redirect = [](std::string location, int status) {
        return [location, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        };
    };
    HeaderMap form{{"grant_type", "authorization_code"}, {"code", "the-code"}, {"code_verifier", "the-verifier"}};
    LogCapture log;
    for (int status : {301, 302, 303, 307, 308}) {
        server.On("/away", redirect(other.Url("/token"), status));
        EXPECT_FALSE(Await(HttpClientUtility::PostWithForm<Profile>(server.Url("/away"), form))) << status;
        EXPECT_TRUE(other.requests().empty()) << status;
        EXPECT_TRUE(log.Contains("Redirect to another origin was not followed")) << status;

        // The same origin: the grant is sent again (307/308 keep the body) and answered.
        server.On("/here", redirect("/token", status));
        auto ok = Await(HttpClientUtility::PostWithForm<Profile>(server.Url("/here"), form));
        ASSERT_TRUE(ok) << status;
        EXPECT_EQ(ok->username, "ann");
        // After 301, 302 or 303 the grant arrives as a GET, while 307 and 308 repeat the POST. The
        // last recorded request is the one sent after the redirect.
        EXPECT_EQ(server.last().method, status == 307 || status == 308 ? "POST" : "GET") << status;
    }
    EXPECT_FALSE(log.Contains("the-code"));

    // A bearer token is a secret too; the same request without one follows the redirect.
    server.On("/me", redirect(other.Url("/token"), 302));
    auto get = [&](HeaderMap headers) {
        std::optional<WebRequestResult> result;
        host->StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(server.Url("/me"), std::move(headers),
                                                                       [&](WebRequest& r) { result = r.result(); }));
        EXPECT_TRUE(StepUntil(world, [&] { return result.has_value(); }, 10));
        return result.value_or(WebRequestResult::InProgress);
    };
    // The gaming API's game key is a secret as well, in any spelling of its name, and a 307
    // would repeat its body at the other origin too.
    const HeaderMap secrets[] = {{{"Authorization", "Bearer t0ken"}}, {{"key", "game-key-1"}}, {{"KEY", "game-key-1"}}};
    for (const HeaderMap& h : secrets) {
        // A refused redirect ends as a ProtocolError, and the callback still runs, so callers see
        // it as a failed exchange and not as silence.
        EXPECT_EQ(get(h), WebRequestResult::ProtocolError) << h.entries().front().first;
        EXPECT_TRUE(other.requests().empty()) << h.entries().front().first;
    }
    server.On("/events", redirect(other.Url("/token"), 307));
    std::optional<WebRequestResult> posted;
    host->StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        server.Url("/events"), HeaderMap{{"key", "game-key-1"}}, [&](WebRequest& r) { posted = r.result(); },
        Profile{"xp-of-ann", std::nullopt}));
    ASSERT_TRUE(StepUntil(world, [&] { return posted.has_value(); }, 10));
    EXPECT_EQ(*posted, WebRequestResult::ProtocolError);
    EXPECT_TRUE(other.requests().empty());

    // The same address without headers is followed. The single request at the other server also
    // proves that none of the refused ones above had reached it.
    EXPECT_EQ(get({}), WebRequestResult::Success);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.last().HasHeader("Authorization"));
}

TEST(WebRedirectPolicy, NoRedirectGoesFromHttpsToHttpNorTakesASecretElsewhere) {
    // An origin is scheme, host and port: an explicit port 443 equals the https default, and the
    // case of the host does not matter. Going from https to http is refused even without a secret,
    // and that reason is given before the one about origins. With a secret, even http to https on
    // the same host counts as another origin.
    struct Case {
        const char* from;
        const char* to;
        bool secret;
        const char* refusal;  // start of the reason, "" when followed
    } cases[] = {
        {"https://a.test/t", "https://a.test/u", true, ""},
        {"https://a.test/t", "https://a.test:443/u", true, ""},
        {"https://a.test/t", "https://A.TEST/u", true, ""},
        {"https://a.test/t", "https://b.test/u", false, ""},
        {"http://127.0.0.1:9/t", "https://a.test/u", false, ""},
        {"https://a.test/t", "http://a.test/u", false, "Redirect from https to http"},
        {"https://a.test/t", "http://a.test/u", true, "Redirect from https to http"},
        {"https://a.test/t", "https://b.test/u", true, "Redirect to another origin"},
        {"https://a.test/t", "https://a.test:8443/u", true, "Redirect to another origin"},
        {"http://a.test/t", "https://a.test/u", true, "Redirect to another origin"},
        {"https://a.test/t", "file:///etc/passwd", false, "Redirect to an address that is not http(s)"},
        {"https://a.test/t", "gopher://a.test/", false, "Redirect to an address that is not http(s)"},
    };
    for (const auto& c : cases) {
        std::string why = WebRequest::RedirectRefusal(c.from, c.to, c.secret);
        EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << c.from << " -> " << c.to << ": " << why;
        // An empty expected text is a prefix of any string, so the check above proves nothing for
        // followed redirects. Here the reason itself must be empty.
        if (!*c.refusal) {
            EXPECT_EQ(why, "") << c.from << " -> " << c.to;
        }
    }
}
