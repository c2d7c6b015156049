/*
 * Drives the account screen from a stored signed-in flag and from the account client's events.
 * Button handlers pass requests to the GamingAPIController; the answers come back through the
 * three events subscribed in OnEnable, and those handlers switch the buttons and write the flag.
 * The name and picture are then read from the client, the picture is downloaded in a coroutine,
 * saved as PNG, and read back from disk into both image widgets. On a later start the saved file
 * supplies the picture without a download. Awake has to run before OnEnable, because it may create
 * the client that OnEnable subscribes to.
 */
#include "account/screen/SSOManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "account/gaming_api/GamingAPIController.h"
#include "account/sso/AccountConfig.h"
#include "account/sso/TokenStore.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/platform/Analytics.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/web/WebRequest.h"

namespace Quarlo {

namespace {

// An empty or dead reference is skipped, so callers can switch optional scene objects without
// testing them first.
void Show(const hf::Ref<hf::GameObject>& obj, bool on) {
    if (hf::GameObject* g = obj.get()) g->SetActive(on);
}

// Reads the object's own active flag, not its parents', so a button under a hidden panel still
// counts as shown. A missing object counts as hidden.
bool Shown(const hf::Ref<hf::GameObject>& obj) {
    hf::GameObject* g = obj.get();
    return g && g->activeSelf();
}

// Reads the flag kept from the last login or logout event, not the state of the client. After a
// restart it can be 1 before the client has confirmed anything; a key that was never written reads
// as 0, signed out.
bool SignedIn() { return hf::Prefs::GetInt(SSOManager::kLoginSuccessKey, 0) == 1; }

// Callers test the result and skip the request on null. The text passed in completes the warning,
// for example "cannot sign in".
GamingAPIController* Client(const char* forWhat) {
    GamingAPIController* c = GamingAPIController::instance();
    if (!c) hf::Log::Warning(std::string("Account: no account client in the scene; cannot ") + forWhat);
    return c;
}

// Shared by the download and the file load, so both give the widgets the same kind of texture.
std::shared_ptr<hf::Texture> ToTexture(const hf::PixelImage& image) {
    auto texture = std::make_shared<hf::Texture>(image.width, image.height, image.pixels);
    texture->name = "ProfileImage";
    return texture;
}

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

SSOManager* SSOManager::instance() { return hf::SceneSingleton<SSOManager>::Registered(); }

// Registers this screen before anything else, so instance() already finds it while the client's
// template is being instantiated.
void SSOManager::Awake() {
    hf::SceneSingleton<SSOManager>::Register(this);
    // The account client is made once and kept across scenes; a screen that finds none
    // brings it (its template names the controller and its login child).
    if (accountClientPref && !GamingAPIController::instance()) {
        // The browser command and request timeouts of the account settings (and the
        // player's override file) hold for the client's whole life.
        AccountConfig::Current().ApplyToEngine();
        // The settings were applied just above, so a client that starts work while being
        // instantiated already runs with the configured timeouts and browser command.
        if (hf::GameObject* client = hf::Instantiate(accountClientPref)) {
            hf::DontDestroyOnLoad(client);
            // The controller is expected to have registered itself by the time Instantiate
            // returns. If it has not, the error is logged and the created object stays.
            if (!GamingAPIController::instance())
                hf::Log::Error("Account: the template '" + accountClientPref.name() + "' has no GamingAPIController");
        }
    }
}

// Subscribes to the client, then sets the buttons from the stored flag. With no client at this
// moment there are no subscriptions until the next enable. The handlers hold a Ref rather than a
// bare pointer, so an event that outlives the screen does nothing.
void SSOManager::OnEnable() {
    if (GamingAPIController* c = GamingAPIController::instance()) {
        hf::Ref<SSOManager> self(this);
        _onLogin = c->OnLoginSuccess.Subscribe([self] {
            if (SSOManager* m = self.get()) m->LoginSuccess();
        });
        _onLogout = c->OnLogoutSuccess.Subscribe([self] {
            if (SSOManager* m = self.get()) m->LogOutSuccess();
        });
        _onProfile = c->OnProfileSuccess.Subscribe([self] {
            if (SSOManager* m = self.get()) m->OnProfileFetched();
        });
    }
    if (SignedIn()) {
        Show(LoginButton, false);
        Show(ProfileButton, true);
        Show(Deletebutton, true);
        // Shows the cached picture later, from disk; the player's name is not filled in by this
        // path.
        StartCoroutine(DelayProfile());
    } else {
        Show(LoginButton, true);
        Show(ProfileButton, false);
        Show(Deletebutton, false);
    }
}

// The store decides where the login goes at the client's first start and may fall back at a
// later save, so the note follows it.
void SSOManager::Update() {
    // A start that cannot read the saved login (its keyring locked or away) is not signed in,
    // whatever the last run left: the login button, not an empty profile. The login itself is
    // kept for the next start.
    if (SignedIn() && SSO::TokenStore::HeldElsewhereKnown() && Shown(ProfileButton)) {
        // The stored flag is left at 1 and only the buttons change. Hiding the profile button also
        // makes the condition above false, so this block does not repeat each frame.
        Show(LoginButton, true);
        Show(ProfileButton, false);
        Show(Deletebutton, false);
    }
    hf::Text* note = StorageNote.get();
    if (!note) return;
    std::string text = SSO::TokenStore::notice();
    // Leaves the widget alone unless something changed. With an empty notice and a note that is
    // still active, the text may be equal but true differs from false, so the note gets hidden
    // below.
    if (text == note->text && note->gameObject().activeSelf() == !text.empty()) return;
    note->text = text;
    note->gameObject().SetActive(!text.empty());
}

// Drops the subscriptions while the screen is disabled. OnEnable makes new ones, so a disable and
// enable cycle does not leave a handler firing twice.
void SSOManager::OnDisable() {
    _onLogin.Disconnect();
    _onLogout.Disconnect();
    _onProfile.Disconnect();
}

// Disconnects here as well, so no subscription remains whichever way the component ends, then
// gives up the singleton entry.
void SSOManager::OnDestroy() {
    OnDisable();
    hf::SceneSingleton<SSOManager>::Clear(this);
}

// ---- buttons --------------------------------------------------------------------------------

void SSOManager::LoginToQuarlo() {
    // Only starts the login; the screen changes when OnLoginSuccess reaches LoginSuccess. The
    // click is counted even when there is no client.
    if (GamingAPIController* c = Client("sign in")) c->Login();
    hf::Analytics::LogEvent("User_Clicked_Login");
}

// Buttons and flag stay as they are until the client raises OnLogoutSuccess, so a sign-out that
// does not succeed leaves the screen signed in.
void SSOManager::Logout() {
    if (GamingAPIController* c = Client("sign out")) c->Logout();
}

// Sends a request only; neither the stored flag nor the popup is touched here.
void SSOManager::DeleteQuarloAccount() {
    if (GamingAPIController* c = Client("ask for the account's deletion")) c->RequestAccountDeletion();
    hf::Analytics::LogEvent("User_ClickedAccountDelete");
}

void SSOManager::ClaimNow() {
    if (GamingAPIController* c = Client("open the claim page")) c->OpenClaimPortal();
    hf::Analytics::LogEvent("User_Clicked_ClaimReward");
}

// Entry point for the won-mission popup through IRewardClaimScreen. A signed-out player gets the
// login screen instead, and the popup does not open by itself once the login succeeds.
void SSOManager::OpenClaimReward() {
    if (!SignedIn()) {
        OpenLoginScreen();
        return;
    }
    Show(ClaimRewards, true);
}

void SSOManager::OpenLoginScreen() { Show(LoginScreen, true); }
void SSOManager::OpenProfileScreen() { Show(ProfileScreen, true); }
void SSOManager::OpenDeletePopup() { Show(DeletePopup, true); }
void SSOManager::CloseProfileScreen() { Show(ProfileScreen, false); }
void SSOManager::CloseDeletePopup() { Show(DeletePopup, false); }
void SSOManager::CloseClaimRewards() { Show(ClaimRewards, false); }

void SSOManager::OpenAccount() {
    if (SignedIn()) OpenProfileScreen();
    else OpenLoginScreen();
}

// Only closes the login prompt; the player stays signed out, so SubmitXp keeps dropping points.
void SSOManager::PlayGuest() { Show(LoginScreen, false); }

// The signed-in test comes first so that guests cause no missing-client warning.
void SSOManager::SubmitXp(int XP) {
    if (!SignedIn()) return;
    if (GamingAPIController* c = Client("submit XP")) c->LogXPLeaderBoard(XP);
}

// Sends the read for the "Coins" key and discards the answer through an empty callback.
void SSOManager::GetResouceDate() {
    if (GamingAPIController* c = Client("read the resource bucket"))
        c->GetResourceData("Coins", [](std::optional<std::string>) {});
}

// Fills the environment word into the host template and appends the path. The host must not end in
// "/", or the address would contain a double slash. An unset host gives "", which Privacypolicy
// treats as nothing to open.
std::string SSOManager::PrivacyPolicyUrl() {
    const AccountConfig& config = AccountConfig::Current();
    std::string host = AccountConfig::Expand(config.publicWebHost, config.EnvironmentWord(config.environment));
    if (host.empty()) return "";
    return host + "/privacy-policy";
}

void SSOManager::Privacypolicy() {
    std::string url = PrivacyPolicyUrl();
    if (url.empty()) {
        hf::Log::Warning("Account: no public web host is set; the privacy policy cannot be opened");
        return;
    }
    hf::Platform::OpenURL(url);
}

void SSOManager::Exit() { hf::Platform::Quit(); }
void SSOManager::quit() { hf::Platform::Quit(); }

// ---- login events ---------------------------------------------------------------------------

void SSOManager::LoginSuccess() {
    hf::Log::Info("Login_Success");
    Show(LoginScreen, false);
    Show(LoginButton, false);
    Show(ProfileButton, true);
    // OnProfileFetched tests this flag, so it has to be set for a profile arriving later to
    // refresh the name and picture.
    hf::Prefs::SetInt(kLoginSuccessKey, 1);
    Show(Deletebutton, true);
    Show(ClaimRewards, false);
    Show(LoginScreen, false);
    // The client may have no picture address yet. GetProfile then sets just the names, and the
    // profile event calls it again.
    GetProfile();
    hf::Analytics::LogEvent("User_LoggedIn");
}

// Undoes LoginSuccess: buttons swap back, the profile screen closes, and the flag goes to 0 so the
// next start shows the login button.
void SSOManager::LogOutSuccess() {
    hf::Log::Info("LogOutSuccess_Success");
    Show(LoginButton, true);
    Show(ProfileButton, false);
    Show(ProfileScreen, false);
    Show(Deletebutton, false);
    hf::Prefs::SetInt(kLoginSuccessKey, 0);
    hf::Analytics::LogEvent("User_LoggedOut");
}

// A profile answer that arrives after sign-out is ignored, because it would otherwise put the old
// name back on the screen.
void SSOManager::OnProfileFetched() {
    // A profile that arrives while signed in carries the picture address the login lacked.
    if (SignedIn()) GetProfile();
}

// ---- profile and picture --------------------------------------------------------------------

void SSOManager::GetProfile() {
    // Without a client the name is empty, which blanks both labels instead of leaving an old name.
    GamingAPIController* c = GamingAPIController::instance();
    std::string name = c ? c->UserName() : std::string();
    if (hf::Text* t = ProfileName.get()) t->text = name;
    if (hf::Text* t = ProfileNameMenu.get()) t->text = name;
    SSO::OptString picture = c ? c->PictureURL() : SSO::OptString{};
    // With no address the picture on show stays as it is; nothing is cleared.
    if (!picture || picture->empty()) {
        hf::Log::Info("No image url available in system.");
        return;
    }
    // The download finishes in a later frame, so the callback holds a Ref and does nothing if the
    // screen has gone by then.
    hf::Ref<SSOManager> self(this);
    StartCoroutine(GetTexture(*picture, [self](std::shared_ptr<hf::Texture> texture) {
        if (SSOManager* m = self.get()) m->SetPicture(texture, false);
    }));
}

// Both parameters are taken by value because the coroutine outlives the caller's arguments across
// the co_await. On success the callback runs first and the save follows, so the menu shows the
// picture even if writing the file fails.
hf::Routine SSOManager::GetTexture(std::string url, std::function<void(std::shared_ptr<hf::Texture>)> callback) {
    std::unique_ptr<hf::WebRequest> request = hf::WebRequest::GetTexture(url);
    co_await request->Send();
    if (request->result() == hf::WebRequestResult::Success) {
        const hf::PixelImage* image = request->downloadHandler().texture();
        // A successful transfer can still carry data that is not a usable image; stopping here
        // keeps the previously saved file.
        if (!image || image->empty()) {
            hf::Log::Info("Texture not avilable");
            co_return;
        }
        hf::Log::Info("Downlading_ProfileImage");
        std::shared_ptr<hf::Texture> texture = ToTexture(*image);
        if (callback) callback(texture);
        textureToSave = texture;
        SaveTextureToDevice();
    } else {
        hf::Log::Info(request->error());
    }
}

std::filesystem::path SSOManager::SavedTexturePath() const { return hf::Platform::persistentDataPath() / saveFileName; }

// Encodes, writes, reads back, then marks the picture as present. The read-back is also what fills
// the profile screen's image, since the download callback sets just the menu image.
void SSOManager::SaveTextureToDevice() {
    if (!textureToSave) {
        hf::Log::Error("Texture to save is not assigned.");
        return;
    }
    std::vector<std::uint8_t> png = textureToSave->EncodeToPNG();
    std::filesystem::path path = SavedTexturePath();
    std::string error;
    if (png.empty()) error = "the picture could not be encoded as PNG";
    // An encoding error short-circuits the write, so an empty PNG never replaces a good file.
    if (!error.empty() || !WriteFileAtomically(path, png, &error)) {
        // Not marking the picture as set keeps the next start from looking for a file that
        // was never written.
        hf::Log::Error("Failed to save texture to " + path.string() + ": " + error);
        return;
    }
    hf::Log::Info("Texture saved to: " + path.string());
    LoadTextureFromDevice();
    // Set after the write succeeded, so a value of 1 tells DelayProfile that a file was written.
    hf::Prefs::SetInt(kProfileSetKey, 1);
}

void SSOManager::LoadTextureFromDevice() {
    std::filesystem::path path = SavedTexturePath();
    // The error_code overload reports a failed lookup as "not there" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        hf::Log::Error("File not found at path: " + path.string());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<hf::PixelImage> image;
    // A stream that failed to open has neither good nor eof set, so decoding is skipped and the
    // empty image ends in the error below.
    if (in.good() || in.eof()) image = hf::DecodeImage(bytes);
    if (!image || image->empty()) {
        hf::Log::Error("Failed to load texture from file: " + path.string());
        return;
    }
    SetPicture(ToTexture(*image), true);
    hf::Log::Info("Texture loaded from: " + path.string());
}

// The menu image is set in both cases; the flag adds the profile screen's image. Downloads pass
// false and the file load passes true.
void SSOManager::SetPicture(const std::shared_ptr<hf::Texture>& texture, bool onProfileScreen) {
    if (hf::RawImage* img = ProfileMenu.get()) img->texture = texture;
    if (onProfileScreen)
        if (hf::RawImage* img = ProfileScreenImage.get()) img->texture = texture;
}

// Started from OnEnable for a signed-in player. It tests the flag after the wait, so a picture
// saved in the meantime is found too.
hf::Routine SSOManager::DelayProfile() {
    co_await hf::WaitRealtime(2);
    if (hf::Prefs::GetInt(kProfileSetKey, 0) == 1) LoadTextureFromDevice();
    else hf::Log::Info("ProfileImage Not Found");
}

// ---- atomic file write ----------------------------------------------------------------------

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    // The view covers the vector's bytes without copying and carries their length, so zero bytes
    // inside a PNG do not cut it short.
    return hf::Platform::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                             error);
}

// ---- registration ---------------------------------------------------------------------------

void RegisterSSOManager() {
    using M = SSOManager;
    // Scene data and buttons refer to these strings, odd spellings included, so renaming one
    // breaks existing scenes. LoginSuccess and LogOutSuccess are absent because they are reached
    // through event subscriptions.
    hf::Registry::Register<M>("SSOManager")
        .Field("LoginScreen", &M::LoginScreen)
        .Field("ProfileScreen", &M::ProfileScreen)
        .Field("DeletePopup", &M::DeletePopup)
        .Field("ClaimRewards", &M::ClaimRewards)
        .Field("ProfileMenu", &M::ProfileMenu)
        .Field("ProfileScreenImage", &M::ProfileScreenImage)
        .Field("ProfileNameMenu", &M::ProfileNameMenu)
        .Field("ProfileName", &M::ProfileName)
        .Field("LoginButton", &M::LoginButton)
        .Field("ClaimRewardbutton", &M::ClaimRewardbutton)
        .Field("ProfileButton", &M::ProfileButton)
        .Field("Deletebutton", &M::Deletebutton)
        .Field("StorageNote", &M::StorageNote)
        .Field("saveFileName", &M::saveFileName)
        .Field("accountClientPref", &M::accountClientPref)
        // The screen's buttons call these by name.
        .Method("LoginToQuarlo", &M::LoginToQuarlo)
        .Method("Logout", &M::Logout)
        .Method("DeleteQuarloAccount", &M::DeleteQuarloAccount)
        .Method("ClaimNow", &M::ClaimNow)
        .Method("OpenClaimReward", &M::OpenClaimReward)
        .Method("OpenLoginScreen", &M::OpenLoginScreen)
        .Method("OpenProfileScreen", &M::OpenProfileScreen)
        .Method("OpenDeletePopup", &M::OpenDeletePopup)
        .Method("OpenAccount", &M::OpenAccount)
        .Method("CloseProfileScreen", &M::CloseProfileScreen)
        .Method("CloseDeletePopup", &M::CloseDeletePopup)
        .Method("CloseClaimRewards", &M::CloseClaimRewards)
        .Method("PlayGuest", &M::PlayGuest)
        .Method("SubmitXp", &M::SubmitXp)
        .Method("GetResouceDate", &M::GetResouceDate)
        .Method("Privacypolicy", &M::Privacypolicy)
        .Method("Exit", &M::Exit)
        .Method("quit", &M::quit);
}

}  // namespace Quarlo
