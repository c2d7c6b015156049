/*
 * These tests drive WebRequest against a local HTTP server and check both what the caller sees and
 * what went over the wire. Most of them register handlers by path, build a request, then send it
 * and step the World until it reports done, because completion is observed through frames rather
 * than by blocking. The server's record of the last request then shows the method, headers and
 * body that arrived. Failures come in three kinds: no usable answer, an error status, and a body
 * that could not be decoded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/web/WebRequest.h"
#include "tests/web/TestHttpServer.h"

using namespace hf;
using namespace hf::test;
using namespace std::chrono_literals;

namespace {

// A tiny valid 2x1 PNG, made by the encoder under test so the decode path sees real bytes.
std::vector<uint8_t> TwoPixelPng() {
    PixelImage img;
    img.width = 2;
    img.height = 1;
    // Four bytes per pixel, red then blue, so 2 x 1 x 4 = 8 values. The alpha of 128 on the second
    // pixel would expose a round trip that dropped or flattened transparency.
    img.pixels = {255, 0, 0, 255, 0, 0, 255, 128};
    return EncodePng(img);
}

// Members are destroyed in reverse order, so the server goes away before the world does.
struct WebTest : ::testing::Test {
    World world;
    TestHttpServer server;

    // Takes a reference so that it serves requests held by pointer and ones on the stack. A failed
    // ASSERT returns from this helper only: the calling test carries on to its own checks, and the
    // URL in the message tells which request got stuck.
    void Run(WebRequest& req) {
        req.Send();
        ASSERT_TRUE(StepUntil(world, [&] { return req.isDone(); })) << req.url();
    }
};

}  // namespace

TEST_F(WebTest, GetCollectsBodyStatusAndResponseHeaders) {
    server.On("/info", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Game", "holdfast");
        res.set_content(R"({"payload":{"id":"g1"}})", "application/json");
    });
    auto req = WebRequest::Get(server.Url("/info"));
    // InProgress is also the state of a request that has not been sent yet, so it does not prove
    // that anything is under way.
    EXPECT_EQ(req->result(), WebRequestResult::InProgress);
    Run(*req);
    EXPECT_EQ(req->result(), WebRequestResult::Success);
    EXPECT_EQ(req->responseCode(), 200);
    EXPECT_EQ(req->error(), "");
    EXPECT_EQ(req->downloadHandler().text(), R"({"payload":{"id":"g1"}})");
    // The handler set "X-Game"; looking it up in lower case checks that the case of the name is
    // ignored.
    EXPECT_EQ(req->GetResponseHeader("x-game"), "holdfast");
    auto rec = server.last();
    EXPECT_EQ(rec.method, "GET");
    EXPECT_EQ(rec.body, "");
    EXPECT_FALSE(rec.HasHeader("Content-Type"));
    // rfind with position 0 can only match at the very start, so a result of 0 means "begins
    // with". The same idiom is used on the error texts below.
    EXPECT_EQ(rec.Header("User-Agent").rfind("Holdfast/", 0), 0u);
    // The count falls when the exchange finishes, even though req itself is still alive here.
    EXPECT_EQ(WebRequest::inFlightCount(), 0u);
}

TEST_F(WebTest, OutcomeFollowsTheStatusCode) {
    server.OnStatus("/ok", 200, "{}");
    server.OnStatus("/created", 201, "{}");
    server.OnStatus("/empty", 204, "");
    // The redirect is followed inside the one request, so the table expects /moved to report the
    // 200 of /ok rather than the redirect's own status.
    server.On("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    server.OnStatus("/bad", 400, R"({"error":"invalid_grant"})");
    server.OnStatus("/denied", 401, R"({"error":"unauthorized"})");
    server.OnStatus("/broken", 500, "oops", "text/plain");
    struct Case {
        const char* path;
        WebRequestResult result;
        long code;
        const char* error;
    } cases[] = {
        {"/ok", WebRequestResult::Success, 200, ""},
        {"/created", WebRequestResult::Success, 201, ""},
        {"/empty", WebRequestResult::Success, 204, ""},
        {"/moved", WebRequestResult::Success, 200, ""},
        {"/bad", WebRequestResult::ProtocolError, 400, "HTTP/1.1 400 Bad Request"},
        {"/denied", WebRequestResult::ProtocolError, 401, "HTTP/1.1 401 Unauthorized"},
        {"/broken", WebRequestResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error"},
        {"/missing", WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found"},
    };
    // "/missing" has no handler registered, so its 404 is the server's own answer. An error status
    // gives ProtocolError with the status line as text; a 2xx gives Success and an empty error,
    // even when the body is empty as for 204.
    for (const Case& c : cases) {
        auto req = WebRequest::Get(server.Url(c.path));
        Run(*req);
        EXPECT_EQ(req->result(), c.result) << c.path;
        EXPECT_EQ(req->responseCode(), c.code) << c.path;
        EXPECT_EQ(req->error(), c.error) << c.path;
    }
    // The body of an error answer is still there for the caller to read.
    auto req = WebRequest::Get(server.Url("/denied"));
    Run(*req);
    EXPECT_EQ(req->downloadHandler().text(), R"({"error":"unauthorized"})");
}

TEST_F(WebTest, RefusedConnectionIsAConnectionError) {
    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
    Run(*req);
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
    // No HTTP answer ever arrived, so there is no status to report and the code stays 0.
    EXPECT_EQ(req->responseCode(), 0);
    EXPECT_EQ(req->error().rfind("Cannot connect to destination host", 0), 0u) << req->error();
}

TEST_F(WebTest, TimeoutIsAConnectionErrorWithText) {
    server.On("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(700ms);
        res.set_content("late", "text/plain");
    });
    auto req = WebRequest::Get(server.Url("/slow"));
    // The second value is the limit on the whole exchange. The connection itself succeeds, but the
    // handler sleeps 0.7 s against a limit of 0.2 s, so the total is what ends it.
    req->SetTimeouts({1.0, 0.2});
    Run(*req);
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(req->error().rfind("Request timeout", 0), 0u) << req->error();
}

TEST_F(WebTest, DefaultTimeoutsComeFromTheSetting) {
    WebTimeouts saved = WebRequest::defaultTimeouts();
    WebRequest::SetDefaultTimeouts({2.0, 0.2});
    server.On("/slow", [](const httplib::Request&, httplib::Response&) { std::this_thread::sleep_for(700ms); });
    auto req = WebRequest::Get(server.Url("/slow"));
    // Restoring the setting before the request is sent shows that the timeouts were taken when it
    // was created. It also keeps this static setting from leaking into other tests.
    WebRequest::SetDefaultTimeouts(saved);
    EXPECT_DOUBLE_EQ(req->timeouts().totalSeconds, 0.2);
    Run(*req);
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
}

TEST_F(WebTest, MethodsAndRawBodies) {
    server.OnStatus("/e", 200, "{}");
    {
        auto req = WebRequest::Post(server.Url("/e"), R"({"score":5})", "application/json");
        Run(*req);
        auto rec = server.last();
        EXPECT_EQ(rec.method, "POST");
        EXPECT_EQ(rec.body, R"({"score":5})");
        EXPECT_EQ(rec.Header("Content-Type"), "application/json");
    }
    {
        auto req = WebRequest::Put(server.Url("/e"), "v=1", "text/plain");
        Run(*req);
        EXPECT_EQ(server.last().method, "PUT");
        EXPECT_EQ(server.last().body, "v=1");
    }
    {
        // A bare body is not silently labelled a form.
        auto req = WebRequest::Post(server.Url("/e"), "raw", "");
        Run(*req);
        EXPECT_FALSE(server.last().HasHeader("Content-Type"));
        EXPECT_EQ(server.last().body, "raw");
    }
    {
        // A POST with nothing to send still goes out as a POST with an empty body.
        WebRequest req(server.Url("/e"), "POST");
        req.SetRequestHeader("Content-Type", "application/json");
        Run(req);
        EXPECT_EQ(server.last().method, "POST");
        EXPECT_EQ(server.last().body, "");
        // An explicit length of 0 tells the server that the body is empty rather than absent or
        // still to come.
        EXPECT_EQ(server.last().Header("Content-Length"), "0");
    }
    {
        // Large bodies go out without waiting for "100 Continue".
        std::string big(200000, 'x');
        auto req = WebRequest::Post(server.Url("/e"), big, "application/octet-stream");
        Run(*req);
        EXPECT_EQ(server.last().body.size(), big.size());
        EXPECT_FALSE(server.last().HasHeader("Expect"));
    }
}

TEST_F(WebTest, FormPostIsUrlEncodedInOrder) {
    EXPECT_EQ(WebRequest::EncodeForm({{"grant_type", "authorization_code"}, {"redirect_uri", "https://x.test/cb/?port=8000"}}),
              "grant_type=authorization_code&redirect_uri=https%3A%2F%2Fx.test%2Fcb%2F%3Fport%3D8000");
    // A space becomes "+", while "&" and "=" inside names or values are escaped so they cannot
    // pass for separators. The two UTF-8 bytes C3 A9 are escaped one by one; "*", "-", "." and "_"
    // stay as they are, but "~" becomes %7E.
    EXPECT_EQ(WebRequest::EncodeForm({{"a b", "c&d=e"}, {"u", "\xC3\xA9*-._~"}}), "a+b=c%26d%3De&u=%C3%A9*-._%7E");
    EXPECT_EQ(WebRequest::EncodeForm({}), "");

    server.OnStatus("/token", 200, "{}");
    // The literal "+" in the code has to travel as %2B, since a bare "+" would be read back as a
    // space.
    auto req = WebRequest::PostForm(server.Url("/token"), {{"code", "a+b/c="}, {"scope", "openid profile"}});
    Run(*req);
    auto rec = server.last();
    EXPECT_EQ(rec.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(rec.body, "code=a%2Bb%2Fc%3D&scope=openid+profile");
    // The server reads back exactly the values that were sent.
    EXPECT_EQ(rec.params.find("code")->second, "a+b/c=");
    EXPECT_EQ(rec.params.find("scope")->second, "openid profile");

    auto empty = WebRequest::PostForm(server.Url("/token"), {});
    Run(*empty);
    EXPECT_EQ(server.last().body, "");
    EXPECT_EQ(server.last().Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(WebTest, HeadersGoOutInOrderAndReplaceInPlace) {
    // The raw header lines are needed here because the order and the exact spelling of the names
    // are what is being checked.
    RawRequestCapture raw;
    auto req = WebRequest::Post(raw.Url("/events"), "{}", "application/json");
    req->SetRequestHeader("Authorization", "Bearer t");
    req->SetRequestHeader("key", "k");
    req->SetRequestHeader("device_id", "d");
    req->SetRequestHeader("Key", "k2");  // same header, new value, same place
    req->SetRequestHeader("platform", "LinuxPlayer");
    req->SetRequestHeader("content-type", "text/plain");
    Run(*req);
    EXPECT_EQ(req->result(), WebRequestResult::Success);
    std::vector<std::string> ours;
    for (auto& line : raw.headerLines()) {
        // Both spellings of the replaced headers are listed, so a replacement sent as an extra
        // line would make the result longer than the five expected.
        for (const char* name : {"Content-Type:", "Authorization:", "key:", "device_id:", "platform:", "Key:", "content-type:"})
            if (line.rfind(name, 0) == 0) ours.push_back(line);
    }
    // Replacing keeps the first position and the first spelling and changes only the value: "Key"
    // set to "k2" goes out as "key: k2", between Authorization and device_id, and Content-Type
    // stays first.
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: text/plain", "Authorization: Bearer t", "key: k2",
                                              "device_id: d", "platform: LinuxPlayer"}));
}

TEST_F(WebTest, BadRequestsFailWithoutSending) {
    struct Case {
        const char* url;
        bool valid;
    } urls[] = {
        {"http://127.0.0.1:8000/x?y=z", true}, {"https://accounts.example.test/realms/quarlo", true},
        {"not a url", false},                  {"ftp://example.test/file", false},
        {"file:///etc/passwd", false},         {"http://", false},
        {"", false},
    };
    for (auto& c : urls) EXPECT_EQ(WebRequest::IsValidUrl(c.url), c.valid) << c.url;

    auto bad = WebRequest::Get("not a url");
    bad->Send();
    // No frame has been stepped since Send, so the failure must be settled inside Send itself.
    EXPECT_TRUE(bad->isDone());
    EXPECT_EQ(bad->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(bad->error().rfind("Malformed URL", 0), 0u);

    // A line break in a value would smuggle in headers of its own.
    auto injected = WebRequest::Get(server.Url("/x"));
    injected->SetRequestHeader("key", "k\r\nAuthorization: Bearer stolen");
    injected->Send();
    EXPECT_TRUE(injected->isDone());
    EXPECT_EQ(injected->result(), WebRequestResult::ConnectionError);
    // A few frames give anything wrongly queued the chance to reach the server before its record
    // is checked.
    world.Run(3);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebTest, TextureDownloadsDecodeOrFailAsDataProcessing) {
    auto png = TwoPixelPng();
    server.OnStatus("/pic.png", 200, std::string(png.begin(), png.end()), "image/png");
    // Answered with 200 so that only the decoding can fail; the request then reports
    // DataProcessingError yet keeps the response code.
    server.OnStatus("/notpic.png", 200, "<html>", "text/html");
    auto req = WebRequest::GetTexture(server.Url("/pic.png"));
    Run(*req);
    ASSERT_EQ(req->result(), WebRequestResult::Success);
    ASSERT_NE(req->downloadHandler().texture(), nullptr);
    const PixelImage& img = *req->downloadHandler().texture();
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 1);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

    auto notPic = WebRequest::GetTexture(server.Url("/notpic.png"));
    Run(*notPic);
    EXPECT_EQ(notPic->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(notPic->responseCode(), 200);
    EXPECT_EQ(notPic->downloadHandler().texture(), nullptr);
    EXPECT_FALSE(notPic->error().empty());
}

namespace {
class Fetcher : public Component {
public:
    std::string url;
    std::string text;
    int framesWaited = 0;
    bool finished = false;
    // The request is a local of the coroutine, so it stays alive across the co_await. The results
    // are copied into fields before finished is set, which lets a test read them once it sees the
    // flag, after the request is gone.
    Routine Fetch() {
        auto req = WebRequest::Get(url);
        int start = Time::frameCount();
        co_await req->Send();
        framesWaited = Time::frameCount() - start;
        text = req->downloadHandler().text();
        finished = true;
    }
};
}  // namespace

TEST_F(WebTest, AwaitingInARoutineKeepsTheLoopRunning) {
    // The server holds its reply until the test lets it go: a frame that waited for the network
    // would find the reply already sent (or wait out the gate's long limit), whatever the speed
    // of the machine.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Written on the server's thread and read by the test, hence atomic.
    std::atomic<bool> replied{false};
    server.On("/slow", [gate, &replied](const httplib::Request&, httplib::Response& res) {
        gate.wait_for(30s);
        res.set_content("done", "text/plain");
        replied = true;
    });
    auto* f = GameObject::Create("fetcher")->AddComponent<Fetcher>();
    f->url = server.Url("/slow");
    f->StartCoroutine(f->Fetch());
    EXPECT_FALSE(f->finished);
    world.Run(10);
    EXPECT_FALSE(replied) << "a frame waited for the network";
    EXPECT_FALSE(f->finished);
    release.set_value();
    ASSERT_TRUE(StepUntil(world, [&] { return f->finished; }));
    EXPECT_EQ(f->text, "done");
    // A lower bound only: ten frames ran with the gate shut, and more may pass between its opening
    // and the reply being noticed.
    EXPECT_GE(f->framesWaited, 10);
}

TEST_F(WebTest, DestroyingOrAbortingAnExchangeInFlightIsClean) {
    server.On("/slow", [](const httplib::Request&, httplib::Response&) { std::this_thread::sleep_for(300ms); });
    {
        auto req = WebRequest::Get(server.Url("/slow"));
        req->Send();
        world.Run(2);
        EXPECT_EQ(WebRequest::inFlightCount(), 1u);
    }
    // No frame runs between the end of the block and this check, so destroying the request must
    // itself take the exchange off the count.
    EXPECT_EQ(WebRequest::inFlightCount(), 0u);
    auto req = WebRequest::Get(server.Url("/slow"));
    req->Send();
    world.Step();
    req->Abort();
    // Abort settles the outcome at once, without waiting for a frame or for the sleeping handler.
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(req->error(), "Request aborted");
    LogCapture log;
    req->Send();  // once only
    EXPECT_TRUE(log.Contains("already sent"));
    // Frames after the abort, to show that a late end of the exchange disturbs nothing.
    world.Run(3);
}
