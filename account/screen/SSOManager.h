#pragma once
// The game's account screen: a login prompt while signed out, the player's name and picture
// while signed in, sign-out, account deletion, the reward-claim page, the privacy policy, and
// the reward-claim popup offered after a won mission.
//
// Remembers across runs whether the player was signed in ("Login_Success") and whether a
// profile picture was cached ("ProfileSet"); the picture itself is kept as a PNG in the data
// folder (saveFileName), written to a temporary file and renamed into place, so a crash never
// leaves half a picture for the next start to show.
//
// Every scene reference may be absent; each use tests it first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/data/Registry.h"
#include "mission/Seams.h"

namespace hf {
class RawImage;
class Text;
class Texture;
}  // namespace hf

namespace Quarlo {

class SSOManager : public hf::Component, public hf::IRewardClaimScreen {
public:
    static constexpr const char* kLoginSuccessKey = "Login_Success";
    static constexpr const char* kProfileSetKey = "ProfileSet";

    hf::Ref<hf::GameObject> LoginScreen;
    hf::Ref<hf::GameObject> ProfileScreen;
    hf::Ref<hf::GameObject> DeletePopup;
    hf::Ref<hf::GameObject> ClaimRewards;
    hf::Ref<hf::RawImage> ProfileMenu;
    hf::Ref<hf::RawImage> ProfileScreenImage;
    hf::Ref<hf::Text> ProfileNameMenu;
    hf::Ref<hf::Text> ProfileName;
    hf::Ref<hf::GameObject> LoginButton;
    hf::Ref<hf::GameObject> ClaimRewardbutton;
    hf::Ref<hf::GameObject> ProfileButton;
    hf::Ref<hf::GameObject> Deletebutton;
    // A small note beside the profile: where the desktop login is kept when that is not the
    // system keyring (the player does not read the log). Hidden when there is nothing to say.
    hf::Ref<hf::Text> StorageNote;

    // The account client's template, made (and kept across scenes) when no client exists yet.
    // Left empty where a scene must not start one (the gameplay scene's popups).
    hf::Prefab accountClientPref;

    // The current world's live screen; GameController reaches it when a mission is won.
    static SSOManager* instance();

    std::shared_ptr<hf::Texture> textureToSave;
    std::string saveFileName = "SavedTexture.png";

    // ---- buttons and events ----
    void LoginToQuarlo();
    void Logout();
    void DeleteQuarloAccount();
    void ClaimNow();
    void OpenClaimReward() override;
    void OpenLoginScreen();
    void OpenProfileScreen();
    void OpenDeletePopup();
    // The main menu's account button: the login prompt while signed out, else the profile.
    void OpenAccount();
    void CloseProfileScreen();
    void CloseDeletePopup();
    void CloseClaimRewards();
    void PlayGuest();
    void SubmitXp(int XP);
    void GetResouceDate();
    void Privacypolicy();
    void Exit();
    void quit();
    void LoginSuccess();
    void LogOutSuccess();

    // ---- profile and picture cache ----
    void GetProfile();
    hf::Routine GetTexture(std::string url, std::function<void(std::shared_ptr<hf::Texture>)> callback);
    void SaveTextureToDevice();
    void LoadTextureFromDevice();
    hf::Routine DelayProfile();

    std::filesystem::path SavedTexturePath() const;
    static std::string PrivacyPolicyUrl();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void SetPicture(const std::shared_ptr<hf::Texture>& texture, bool onProfileScreen);
    void OnProfileFetched();
    hf::Connection _onLogin, _onLogout, _onProfile;
};

// Writes bytes to path through a temporary file in the same folder that is flushed and then
// renamed over the target: readers see the old file or the new one, never a part. The file is
// its owner's only. False with *error on failure (the old file is then left as it was).
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error);

void RegisterSSOManager();

}  // namespace Quarlo
