// The account screen built from its template, with the real account client behind it and a
// local server for the gaming API and the profile picture: which buttons show when, what is
// kept across starts, the claim popup after a win, XP, the picture cache and the analytics.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "account/gaming_api/GamingAPIController.h"
#include "account/screen/AccountComponents.h"
#include "account/screen/SSOManager.h"
#include "account/sso/AuthManager.h"
#include "account/sso/StandAloneAdapter.h"
#include "account/sso/TokenStore.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/platform/Analytics.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiComponents.h"
#include "engine/web/Image.h"
#include "engine/web/WebRequest.h"
#include "mission/Seams.h"
#include "tests/account/sso/AccountTestSupport.h"
#include "tests/account/sso/TestJwt.h"
#include "tests/web/TestHttpServer.h"

using namespace Quarlo;
using hf::test::StepUntil;

namespace {

// A 3x2 picture whose every pixel differs, so a copy can be told from the original's shape.
hf::PixelImage Avatar() {
    hf::PixelImage img;
    img.width = 3;
    img.height = 2;
    // Red rises from 0 to 200 and green falls from 200 to 50 over the six pixels, so every value
    // fits a byte and a swapped or shifted pixel is noticed.
    for (int i = 0; i < 6; ++i) img.pixels.insert(img.pixels.end(), {uint8_t(40 * i), uint8_t(200 - 30 * i), 77, 255});
    return img;
}

// Each test calls StartClient first and OpenScreen second, then acts on the screen's public
// methods and looks at its objects, the settings store, the recorded events and the server's
// requests.
class AccountScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The account client keeps its state in statics, so a sign-in from an earlier test would
        // otherwise still be there.
        accounttest::ResetAccountState();
        // Component types are registered before any test loads a template that is built from them.
        hf::RegisterUiComponents();
        RegisterAccountComponents();
        hf::Analytics::ClearRecorded();
        hf::Platform::SetProductName("Holdfast");
        config = accounttest::LocalConfig(api.Url(""));
        // The "browser" writes the address it was asked to open into a file.
        opened = data.path / "opened.txt";
        // The address is added as the argument after the script, which the shell sees as $0. It is
        // appended without a line break, so one opened page leaves exactly its address and a
        // second would make the text longer.
        config.browserCommand = "sh -c 'printf %s \"$0\" >> " + opened.string() + "'";
        AccountConfig::SetCurrent(config);
        // Comes after the browser command is set, so that the engine receives the finished config.
        config.ApplyToEngine();
        api.OnStatus("/api/initial-call", 200, "{}");
        // The game id that the XP test waits for comes from this answer.
        api.OnStatus("/api/info", 200, R"({"payload":{"id":"g-1","xp_generated_type":"XP"}})");
        api.OnStatus("/api/v3/events", 200, "{}");
        api.OnStatus("/profile/delete-account", 200, "{}");
        // PNG keeps pixels exactly, so the tests can compare them for equality after the download.
        std::vector<uint8_t> png = hf::EncodePng(Avatar());
        api.OnStatus("/avatar.png", 200, std::string(png.begin(), png.end()), "image/png");
    }
    void TearDown() override {
        // Requests still in flight would hold the server's stop until its read timeout.
        StepUntil(world, [] { return hf::WebRequest::inFlightCount() == 0; });
        accounttest::ResetAccountState();
    }

    // The account client as the screen's template would make it, ready for logins.
    void StartClient() {
        hf::Prefab client = hf::Prefabs::Load("AccountClient");
        ASSERT_TRUE(client);
        hf::GameObject* root = hf::Instantiate(client);
        controller = root->GetComponent<GamingAPIController>();
        auth = root->GetComponentInChildren<SSO::AuthManager>(true);
        ASSERT_TRUE(controller && auth);
        // The stand-alone adapter is not there right after instantiation; the world has to be
        // stepped until the manager has made it.
        ASSERT_TRUE(StepUntil(world, [&] { return auth->Standalone() != nullptr; }));
    }
    // Uses EXPECT because gtest's ASSERT macros can only be used in functions returning void. The
    // caller gets null if no object was made.
    SSOManager* OpenScreen() {
        hf::Prefab screen = hf::Prefabs::Load("AccountScreen");
        EXPECT_TRUE(screen);
        hf::GameObject* obj = hf::Instantiate(screen);
        return obj ? obj->GetComponent<SSOManager>() : nullptr;
    }
    // A reference that is unset, or whose object is gone, counts as not shown.
    static bool Shown(const hf::Ref<hf::GameObject>& g) { return g && g->activeSelf(); }
    // Hands a token straight to the callback that ends a login, so no browser or login page takes
    // part.
    void SignIn(const std::string& user) { auth->TokenCallBack(testjwt::WithClaims(user, 2000000000)); }
    // Adds one for each recorded request whose path matches exactly.
    size_t Requests(const std::string& path) const {
        size_t n = 0;
        for (auto& r : api.requests()) n += r.path == path;
        return n;
    }
    // Gives an empty string while the file does not exist yet, which lets the tests poll it until
    // the browser command has written.
    std::string Opened() const {
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts 60 steps to the second and rounds to the nearest: 1.9 gives 114 steps and 0.2 gives
    // 12. The added half guards against a product that lands just under a whole number.
    void StepSeconds(double s) {
        for (int i = 0, n = int(s * 60 + 0.5); i < n; ++i) world.Step();
    }

    hf::World world;
    // Declared before the tests' other stores are touched: its constructor opens the settings
    // store that SetUp and the screen rely on.
    accounttest::DataDir data;
    hf::test::TestHttpServer api;
    AccountConfig config;
    std::filesystem::path opened;
    // Both pointers stay null until StartClient has found the components on the new object.
    GamingAPIController* controller = nullptr;
    SSO::AuthManager* auth = nullptr;
};

}  // namespace

TEST_F(AccountScreen, FreshInstallShowsLoginAndALoginIsRememberedForTheNextStart) {
    StartClient();
    SSOManager* screen = OpenScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(SSOManager::instance(), screen);
    EXPECT_TRUE(Shown(screen->LoginButton));
    EXPECT_FALSE(Shown(screen->ProfileButton));
    EXPECT_FALSE(Shown(screen->Deletebutton));
    EXPECT_FALSE(hf::Prefs::HasKey(SSOManager::kLoginSuccessKey));

    // The menu's button opens the prompt; its login button starts the back end's login.
    screen->OpenAccount();
    EXPECT_TRUE(Shown(screen->LoginScreen));
    screen->LoginToQuarlo();
    EXPECT_NE(auth->Standalone()->lastLoginUrl().find("/protocol/openid-connect/auth?"), std::string::npos);

    SignIn("rosa");
    EXPECT_FALSE(Shown(screen->LoginButton));
    EXPECT_FALSE(Shown(screen->LoginScreen));
    EXPECT_TRUE(Shown(screen->ProfileButton));
    EXPECT_TRUE(Shown(screen->Deletebutton));
    EXPECT_EQ(screen->ProfileName->text, "rosa");
    EXPECT_EQ(screen->ProfileNameMenu->text, "rosa");
    EXPECT_EQ(hf::Analytics::RecordedEvents(), (std::vector<std::string>{"User_Clicked_Login", "User_LoggedIn"}));

    // Next start: the store is read back from disk and a new screen shows the profile side.
    hf::Destroy(&screen->gameObject());
    world.Step();
    hf::Prefs::Close();
    ASSERT_TRUE(hf::Prefs::Open(data.path));
    EXPECT_EQ(hf::Prefs::GetInt(SSOManager::kLoginSuccessKey), 1);
    SSOManager* again = OpenScreen();
    EXPECT_FALSE(Shown(again->LoginButton));
    EXPECT_TRUE(Shown(again->ProfileButton));
    EXPECT_TRUE(Shown(again->Deletebutton));
    again->OpenAccount();
    EXPECT_TRUE(Shown(again->ProfileScreen));

    // Logout brings the login button back and forgets the sign-in.
    hf::Analytics::ClearRecorded();
    again->Logout();
    EXPECT_TRUE(Shown(again->LoginButton));
    EXPECT_FALSE(Shown(again->ProfileButton));
    EXPECT_FALSE(Shown(again->ProfileScreen));
    EXPECT_FALSE(Shown(again->Deletebutton));
    EXPECT_EQ(hf::Prefs::GetInt(SSOManager::kLoginSuccessKey), 0);
    ASSERT_FALSE(hf::Analytics::RecordedEvents().empty());
    EXPECT_EQ(hf::Analytics::RecordedEvents().front(), "User_LoggedOut");
}

// Without a system keyring the login sits in the settings store; the player is told beside
// the profile, not only in the log.
TEST_F(AccountScreen, ANoteBesideTheProfileSaysWhereTheLoginIsKeptAndWhenSignOutFailed) {
    SSO::TokenStore::SetSecretServiceDisabled(true);
    hf::LogCapture log;
    StartClient();
    SSOManager* screen = OpenScreen();
    ASSERT_TRUE(screen && screen->StorageNote);
    world.Step();
    EXPECT_TRUE(screen->StorageNote->gameObject().activeInHierarchy());
    EXPECT_EQ(screen->StorageNote->text, SSO::TokenStore::notice());
    EXPECT_NE(screen->StorageNote->text.find("No system keyring"), std::string::npos) << screen->StorageNote->text;
    EXPECT_EQ(log.Count("no Secret Service is available"), 1);
    SignIn("rosa");
    world.Step();
    EXPECT_TRUE(screen->StorageNote->gameObject().activeInHierarchy());

    // A sign-out that cannot remove the saved login (another program holds the settings
    // locked) leaves the player signed in, and the note says so.
    ASSERT_TRUE(SSO::TokenStore::Save(R"({"access_token":"a","refresh_token":"r"})"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((data.path / "settings.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 0, 1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    screen->Logout();
    sqlite3_close(other);
    world.Step();
    EXPECT_TRUE(Shown(screen->ProfileButton));
    EXPECT_FALSE(Shown(screen->LoginButton));
    EXPECT_TRUE(SSO::TokenStore::Has());
    EXPECT_NE(screen->StorageNote->text.find("Sign-out failed"), std::string::npos) << screen->StorageNote->text;
    SSO::TokenStore::SetSecretServiceDisabled(false);
}

// The last run was signed in, but this start cannot read the saved login (its keyring is not
// reachable): the screen offers the login, not an empty profile, and says why; the saved login
// itself stays for the next start.
TEST_F(AccountScreen, AStartThatCannotReadTheSavedLoginShowsTheLoginButton) {
    hf::Prefs::SetInt(SSOManager::kLoginSuccessKey, 1);
    hf::Prefs::SetString(SSO::TokenStore::kKey, SSO::TokenStore::kMarker);
    SSO::TokenStore::SetSecretServiceDisabled(true);
    StartClient();
    SSOManager* screen = OpenScreen();
    ASSERT_TRUE(screen);
    world.Step();
    EXPECT_TRUE(Shown(screen->LoginButton));
    EXPECT_FALSE(Shown(screen->ProfileButton));
    EXPECT_FALSE(Shown(screen->Deletebutton));
    EXPECT_TRUE(screen->StorageNote->gameObject().activeInHierarchy());
    EXPECT_EQ(hf::Prefs::GetString(SSO::TokenStore::kKey), SSO::TokenStore::kMarker);
    SSO::TokenStore::SetSecretServiceDisabled(false);
}

TEST_F(AccountScreen, AWonMissionOffersTheClaimOnlyToASignedInPlayer) {
    StartClient();
    SSOManager* screen = OpenScreen();
    // GameController reaches the screen through this seam after a win.
    hf::IRewardClaimScreen* claim = hf::FindObjectOfType<hf::IRewardClaimScreen>();
    // The search is by interface, so this shows that the screen itself is what the game finds.
    ASSERT_EQ(claim, screen);

    // Nobody is signed in yet, so the claim request is turned into the login prompt.
    claim->OpenClaimReward();
    EXPECT_TRUE(Shown(screen->LoginScreen));
    EXPECT_FALSE(Shown(screen->ClaimRewards));
    // Playing as a guest closes the prompt without signing in.
    screen->PlayGuest();
    EXPECT_FALSE(Shown(screen->LoginScreen));

    SignIn("rosa");
    claim->OpenClaimReward();
    EXPECT_TRUE(Shown(screen->ClaimRewards));
    EXPECT_FALSE(Shown(screen->LoginScreen));

    // Claiming opens the dashboard's claim page in the browser.
    hf::Analytics::ClearRecorded();
    screen->ClaimNow();
    // The browser command runs as a process of its own, so its file has to be waited for.
    ASSERT_TRUE(StepUntil(world, [&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), config.dashboardHost + "/claim");
    EXPECT_EQ(hf::Analytics::RecordedEvents(), (std::vector<std::string>{"User_Clicked_ClaimReward"}));
}

TEST_F(AccountScreen, XpIsSubmittedOnlyWhenSignedIn) {
    StartClient();
    SSOManager* screen = OpenScreen();
    // Waits for the game id first; otherwise the missing request below could be put down to the id
    // and not to the missing sign-in.
    ASSERT_TRUE(StepUntil(world, [&] { return GameApiDataManager::GameId() == "g-1"; }));
    screen->SubmitXp(120);
    StepSeconds(1);
    EXPECT_EQ(Requests("/api/v3/events"), 0u);

    SignIn("rosa");
    // The same amount as before, so the sign-in is the only difference between the two calls.
    screen->SubmitXp(120);
    ASSERT_TRUE(StepUntil(world, [&] { return Requests("/api/v3/events") == 1; }));
}

TEST_F(AccountScreen, DeletionPromptAsksThePlatformAndThePrivacyPolicyOpens) {
    StartClient();
    SSOManager* screen = OpenScreen();
    SignIn("rosa");
    screen->OpenDeletePopup();
    EXPECT_TRUE(Shown(screen->DeletePopup));
    // Drops the login's events, leaving only what the deletion records.
    hf::Analytics::ClearRecorded();
    screen->DeleteQuarloAccount();
    ASSERT_TRUE(StepUntil(world, [&] { return Requests("/profile/delete-account") == 1; }));
    for (auto& r : api.requests())
        if (r.path == "/profile/delete-account") {
            EXPECT_EQ(r.Header("Authorization"), "Bearer " + SSO::SSODataManager::AuthToken());
            // Compared as parsed JSON, so spacing does not matter. The identifier is the product
            // name given in SetUp.
            EXPECT_EQ(nlohmann::json::parse(r.body), (nlohmann::json{{"Identifier", "Holdfast"}}));
        }
    EXPECT_EQ(hf::Analytics::RecordedEvents(), (std::vector<std::string>{"User_ClickedAccountDelete"}));
    // The player stays signed in.
    EXPECT_TRUE(Shown(screen->ProfileButton));

    screen->Privacypolicy();
    ASSERT_TRUE(StepUntil(world, [&] { return !Opened().empty(); }));
    // The file is only appended to, so an exact match also shows that the deletion opened no page.
    EXPECT_EQ(Opened(), config.publicWebHost + "/privacy-policy");
}

TEST_F(AccountScreen, TheCachedPictureIsLookedForTwoSecondsAfterTheScreenIsEnabled) {
    StartClient();
    // Sets the flag by hand, so the screen starts on the signed-in side without a login.
    hf::Prefs::SetInt(SSOManager::kLoginSuccessKey, 1);
    hf::Prefs::SetInt(SSOManager::kProfileSetKey, 0);
    hf::LogCapture log;
    SSOManager* screen = OpenScreen();
    // 114 steps, just short of the 120 that make two seconds. The 12 after that bring the total to
    // 126, so the lookup must fall in between.
    StepSeconds(1.9);
    EXPECT_FALSE(log.Contains("ProfileImage Not Found"));
    StepSeconds(0.2);
    // One message means the lookup runs once and is not repeated on each step.
    EXPECT_EQ(log.Count("ProfileImage Not Found"), 1);
    EXPECT_FALSE(screen->ProfileScreenImage->texture);

    // With a cached picture both images show it after the same delay, whatever the time scale.
    ASSERT_TRUE(WriteFileAtomically(screen->SavedTexturePath(), hf::EncodePng(Avatar()), nullptr));
    // The file alone is not enough: this flag is what tells the screen that a picture has been
    // saved.
    hf::Prefs::SetInt(SSOManager::kProfileSetKey, 1);
    hf::Destroy(&screen->gameObject());
    world.Step();
    // Scaled time stands still at 0, so the delay passes only if it is measured in unscaled time.
    hf::Time::SetTimeScale(0);
    SSOManager* again = OpenScreen();
    StepSeconds(2.1);
    // The scale is global and would slow the tests that follow if it were left at 0.
    hf::Time::SetTimeScale(1);
    ASSERT_TRUE(again->ProfileScreenImage->texture);
    EXPECT_EQ(again->ProfileScreenImage->texture->pixels(), Avatar().pixels);
    // Both images share one texture, so the file is not decoded separately for each.
    EXPECT_EQ(again->ProfileMenu->texture, again->ProfileScreenImage->texture);
}

TEST_F(AccountScreen, ADownloadedPictureIsSavedAndShownFromTheFileJustWritten) {
    StartClient();
    SSOManager* screen = OpenScreen();
    // A stale picture from an earlier player must be replaced, not shown.
    hf::PixelImage old;
    // A single pixel, so both the size and the colours differ from the 3x2 picture that is to
    // replace it.
    old.width = old.height = 1;
    old.pixels = {1, 2, 3, 255};
    ASSERT_TRUE(WriteFileAtomically(screen->SavedTexturePath(), hf::EncodePng(old), nullptr));

    hf::LogCapture log;
    SignIn("rosa");
    // The profile (with the picture's address) arrives after the login.
    auth->UserInfoCallback(nlohmann::json{{"username", "rosa"}, {"picture", api.Url("/avatar.png")}}.dump());
    // The checks below run without another step, so the saved file and the shown texture must be
    // ready by the end of the step that sets this key.
    ASSERT_TRUE(StepUntil(world, [&] { return hf::Prefs::GetInt(SSOManager::kProfileSetKey) == 1; }));
    EXPECT_TRUE(log.Contains("Downlading_ProfileImage"));
    EXPECT_TRUE(log.Contains("Texture saved to: " + screen->SavedTexturePath().string()));
    EXPECT_TRUE(log.Contains("Texture loaded from: " + screen->SavedTexturePath().string()));

    std::ifstream in(screen->SavedTexturePath(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Compares decoded pixels and not file bytes, since another encoding of the same picture would
    // be just as right.
    auto onDisk = hf::DecodeImage(bytes);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->pixels, Avatar().pixels);
    ASSERT_TRUE(screen->ProfileScreenImage->texture);
    EXPECT_EQ(screen->ProfileScreenImage->texture->pixels(), Avatar().pixels);
    EXPECT_EQ(screen->ProfileScreenImage->texture->width(), 3);
    // Only the picture is left in the folder: no temporary file behind.
    for (auto& e : std::filesystem::directory_iterator(data.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // The mask keeps the nine read, write and execute bits. What remains must be 0600: the owner
    // may read and write, others nothing.
    EXPECT_EQ(std::filesystem::status(screen->SavedTexturePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AccountScreen, PictureFailuresAreLoggedAndChangeNothing) {
    StartClient();
    SSOManager* screen = OpenScreen();
    // Answers 200, so the download itself succeeds and the failure comes from decoding.
    api.OnStatus("/not-a-picture", 200, "hello", "text/plain");
    SignIn("rosa");
    hf::LogCapture log;
    auth->UserInfoCallback(nlohmann::json{{"username", "rosa"}, {"picture", api.Url("/not-a-picture")}}.dump());
    ASSERT_TRUE(StepUntil(world, [&] { return Requests("/not-a-picture") == 1; }));
    // The server has recorded the request, but the answer still has to come back and be handled;
    // 30 more steps leave room for that.
    StepSeconds(0.5);
    // The key must be absent, not just 0: a failed picture writes nothing to the store.
    EXPECT_FALSE(hf::Prefs::HasKey(SSOManager::kProfileSetKey));
    EXPECT_FALSE(std::filesystem::exists(screen->SavedTexturePath()));

    // A file that is no picture is reported, not shown.
    std::ofstream(screen->SavedTexturePath()) << "garbage";
    screen->LoadTextureFromDevice();
    EXPECT_TRUE(log.Contains("Failed to load texture from file: " + screen->SavedTexturePath().string()));
    // With the file gone the same call must take its other path, which has a message of its own.
    std::filesystem::remove(screen->SavedTexturePath());
    screen->LoadTextureFromDevice();
    EXPECT_TRUE(log.Contains("File not found at path: " + screen->SavedTexturePath().string()));
    // With no texture held, saving stops at a log message.
    screen->textureToSave.reset();
    screen->SaveTextureToDevice();
    EXPECT_TRUE(log.Contains("Texture to save is not assigned."));
    EXPECT_FALSE(screen->ProfileScreenImage->texture);
    // No picture address: the name is still shown.
    SSO::SSODataManager::SetUserInfo(SSO::UserInfo{});
    screen->GetProfile();
    EXPECT_TRUE(log.Contains("No image url available in system."));
    EXPECT_EQ(screen->ProfileName->text, "rosa");
}

TEST(AnalyticsLogger, RecordsEventNamesOnlyAndRefusesFreeText) {
    // The event file is written to the data folder, so the test needs a private one although it
    // uses no fixture.
    accounttest::DataDir data;
    hf::Analytics::ClearRecorded();
    EXPECT_TRUE(hf::Analytics::LogEvent("User_LoggedIn"));
    // A refused name returns false, and the two checks below show that it reaches neither the
    // recorded list nor the file.
    EXPECT_FALSE(hf::Analytics::LogEvent("rosa@example.com"));
    EXPECT_FALSE(hf::Analytics::LogEvent(""));
    EXPECT_EQ(hf::Analytics::RecordedEvents(), (std::vector<std::string>{"User_LoggedIn"}));
    std::ifstream in(data.path / hf::Analytics::kFileName);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Each accepted name takes one line, with no time or user beside it.
    EXPECT_EQ(text, "User_LoggedIn\n");
}

TEST(AtomicFileWrite, ReplacesTheFileWholeOrLeavesItAlone) {
    accounttest::DataDir data;
    auto target = data.path / "SavedTexture.png";
    ASSERT_TRUE(WriteFileAtomically(target, {1, 2, 3}, nullptr));
    // Shorter than the first write on purpose: writing over the old bytes without replacing the
    // file would leave 4, 5, 3.
    ASSERT_TRUE(WriteFileAtomically(target, {4, 5}, nullptr));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x04\x05"));
    // A target that cannot be replaced (a folder) fails with a reason and leaves no temporary.
    std::filesystem::create_directory(data.path / "busy");
    // The reason is optional: the calls above pass nullptr when they have no use for it.
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(data.path / "busy", {9}, &error));
    // The message has to name the target, so that a log line tells which file could not be
    // written.
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    for (auto& e : std::filesystem::directory_iterator(data.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
