/*
 * Plays the sounds of missions and menus from pools, each of which maps one cue to a set of audio
 * sources used in turn. A controller builds its pools in Start and only then applies the stored
 * volumes, since these are written into the sources the build creates. A play request goes from
 * cue to pool index to source, and comes back as the source's index or -1 for silence; callers
 * count a sound in the journal only on 0 or more. Later volume changes arrive through events the
 * controllers follow while enabled.
 */
#include "menus/SoundPools.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/LoadContext.h"
#include "engine/data/Registry.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/ui/Selectable.h"
#include "mission/DataController.h"
#include "mission/PlayJournal.h"

namespace hf {

namespace {
// The position in this list is the cue's number, because both lookups below cast between index and
// enum. The order must therefore match AudioLibrary; FireShot, for example, has to be 5 in both.
constexpr const char* kCueNames[] = {"ButtonClick",  "PlayClick",     "WeaponClick",          "LevelClick",
                                     "EnviromentClick", "FireShot",   "ReadyPlayer",          "DeathSolider",
                                     "FireMissile",  "PlayerHitByMissile", "PlayerHitByMissileRadio",
                                     "DroneDestroyed", "DroneDestroyedRadio"};
constexpr int kCueCount = static_cast<int>(sizeof kCueNames / sizeof kCueNames[0]);

void SetVolume(const Ref<AudioSource>& s, float v) {
    if (AudioSource* a = s.get()) a->volume = v;
}
}  // namespace

const char* AudioLibraryName(AudioLibrary cue) {
    int i = static_cast<int>(cue);
    return i >= 0 && i < kCueCount ? kCueNames[i] : "?";
}

// Leaves out untouched when the name is unknown, so a caller must check the result before using
// it. The match is exact, including case.
bool AudioLibraryFromName(std::string_view name, AudioLibrary& out) {
    for (int i = 0; i < kCueCount; ++i)
        if (name == kCueNames[i]) {
            out = static_cast<AudioLibrary>(i);
            return true;
        }
    return false;
}

// Pools name their cue in data by name ("FireShot") or number.
void ReadValue(const Json& j, AudioLibrary& out, LoadContext& ctx) {
    if (j.is_string()) {
        if (!AudioLibraryFromName(j.get<std::string>(), out)) ctx.Fail("unknown cue '" + j.get<std::string>() + "'");
        return;
    }
    int v = 0;
    ReadValue(j, v, ctx);
    // With 13 names, 0 to 12 are accepted and 13 is reported as out of range.
    if (v < 0 || v >= kCueCount) ctx.Fail("cue number " + std::to_string(v) + " is out of range");
    out = static_cast<AudioLibrary>(v);
}

// ---- pools --------------------------------------------------------------------------------

int GameAudioPool::play() {
    // No sources exist until CreateSources has run, so an early call ends here.
    if (length <= 0 || sources.empty()) return -1;
    // Real seconds, not scaled ones: the pause panel and the hint cards freeze the game, and
    // their buttons must still click every time.
    const float now = Time::unscaledTime();
    // The gap must be strictly longer than minInterval, so even with an interval of 0 a second
    // call at the same clock reading is refused. A refused call leaves lastPlay alone, so rapid
    // requests can't push the next accepted sound further away.
    if (!(now - lastPlay > minInterval)) return -1;
    lastPlay = now;
    const int played = index;
    if (AudioSource* s = sources[static_cast<size_t>(index) % sources.size()].get()) s->Play();
    // Taking the sources in turn lets one sound ring out while the next starts on another source.
    // With 3 sources the order is 0, 1, 2, 0.
    index = (index + 1) % length;
    return played;
}

void GameAudioPool::setVolume(float volume) {
    for (auto& s : sources) SetVolume(s, volume);
}

// Gives each usable clip its own child object and source under parent. Play relies on the length,
// index and sources set up here.
void GameAudioPool::CreateSources(Transform& parent) {
    length = 0;
    sources.clear();
    for (auto& clip : clips) {
        if (!clip) continue;  // a clip name that did not resolve was logged by the clip library
        GameObject* child = GameObject::Create(clip->name(), &parent);
        auto* src = child->AddComponent<AudioSource>();
        src->playOnAwake = false;
        src->clip = clip;
        sources.emplace_back(src);
    }
    // Counts the sources made, not the clips listed: 4 clips with one unresolved give 3, so the
    // rotation has no silent slot.
    length = static_cast<int>(sources.size());
    index = 0;
}

// Stores positions in pools rather than pointers, so the same vector, in the same order, must be
// passed to Play afterwards.
void SoundPoolSet::Build(std::vector<GameAudioPool>& pools, GameObject& owner) {
    GameObject* root = GameObject::Create("AudioPool", &owner.transform());
    _byCue.clear();
    for (size_t i = 0; i < pools.size(); ++i) {
        pools[i].CreateSources(root->transform());
        _byCue[pools[i].type] = i;  // a later pool of the same cue replaces an earlier one
    }
}

int SoundPoolSet::Play(std::vector<GameAudioPool>& pools, AudioLibrary cue, const char* controller) {
    auto it = _byCue.find(cue);
    // The size check covers a vector that has become shorter since Build, where the stored
    // position would point past its end.
    if (it == _byCue.end() || it->second >= pools.size()) {
        // Each missing cue is remembered, so a sound requested again and again logs a single
        // warning per pool set.
        if (std::find(_reportedMissing.begin(), _reportedMissing.end(), cue) == _reportedMissing.end()) {
            _reportedMissing.push_back(cue);
            Log::Warning(std::string(controller) + ": no sound pool for the cue " + AudioLibraryName(cue) + "; it stays silent");
        }
        return -1;
    }
    return pools[it->second].play();
}

void SoundPoolSet::SetVolume(std::vector<GameAudioPool>& pools, float volume) {
    for (auto& p : pools) p.setVolume(volume);
}

// ---- gameplay -----------------------------------------------------------------------------

GameplaySoundController* GameplaySoundController::instance() { return SceneSingleton<GameplaySoundController>::Get(); }
void GameplaySoundController::Awake() { SceneSingleton<GameplaySoundController>::Register(this); }
void GameplaySoundController::OnDestroy() { SceneSingleton<GameplaySoundController>::Clear(this); }

void GameplaySoundController::OnEnable() {
    // The handlers capture this, so OnDisable must disconnect them; otherwise an event could call
    // into a controller that is switched off or gone.
    _sfxChanged = DataController::sfxVolumeChanged.Subscribe([this](float v) { OnSfxVolumeChanged(v); });
    _musicChanged = DataController::musicVolumeChanged.Subscribe([this](float v) { OnMusicVolumeChanged(v); });
}
void GameplaySoundController::OnDisable() {
    _sfxChanged.Disconnect();
    _musicChanged.Disconnect();
}

void GameplaySoundController::Start() {
    _pools.Build(pool, gameObject());
    if (!musicSounds.empty()) {
        if (AudioSource* m = audioMusic.get()) {
            m->loop = true;
            // Holds only until the stored music volume is applied further down; without a data
            // controller it stays in force.
            m->volume = kMusicStartVolume;
            m->clip = musicSounds[static_cast<size_t>(Random::Range(0, static_cast<int>(musicSounds.size())))];
            m->Play();
        }
    }
    // The stored volumes go on before the chatter starts, so its first line already plays
    // at its share of the effects volume.
    if (DataController* data = DataController::instance()) {
        OnSfxVolumeChanged(data->sfxVolume());
        OnMusicVolumeChanged(data->musicVolume());
    }
    CreateChatterVoice();
}

// Builds a separate source for the spoken lines, so they play over the music, and routes it to the
// music's mixer group if there is one. chatterMusic has to be set before the coroutine starts,
// because the loop reads it at once and ends if it is empty.
void GameplaySoundController::CreateChatterVoice() {
    GameObject* voice = GameObject::Create("Chatter Voice", &transform());
    auto* src = voice->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->volume = kChatterVolume;
    if (AudioSource* m = audioMusic.get()) src->outputAudioMixerGroup = m->outputAudioMixerGroup;
    chatterMusic = Ref<AudioSource>(src);
    StartCoroutine(Chatter());
}

// Speaks the lines in list order, one at a time, for as long as the list has entries and the voice
// exists. Both are checked again after every wait, since either can change in between.
Routine GameplaySoundController::Chatter() {
    while (!chatterSounds.empty()) {
        AudioSource* src = chatterMusic.get();
        if (!src) co_return;
        // The list may have shrunk during the wait, or the index may have been set from elsewhere;
        // the round then starts over at the first line.
        if (chatterIndex < 0 || chatterIndex >= static_cast<int>(chatterSounds.size())) chatterIndex = 0;
        std::shared_ptr<AudioClip> clip = chatterSounds[static_cast<size_t>(chatterIndex)];
        float length = 0.0f;
        if (clip) {
            DataController* data = DataController::instance();
            float sfx = data ? data->sfxVolume() : sfxVolume;
            // Each line gets its own loudness between one and two times kChatterVolume, scaled by
            // the effects volume. At an effects volume of 0.5 that is half to one times
            // kChatterVolume.
            src->volume = Random::Range(kChatterVolume, 2.0f * kChatterVolume) * sfx;
            src->clip = clip;
            src->Play();
            length = clip->length();
        }
        chatterIndex = (chatterIndex + 1) % static_cast<int>(chatterSounds.size());
        // The clip's length is part of the wait, so lines don't cut each other off: a 3-second
        // line is followed by the next 5 to 7 seconds after it began. An empty entry still waits 2
        // to 4 seconds, which keeps the loop from spinning.
        co_await Wait(length + Random::Range(2.0f, 4.0f));
    }
}

int GameplaySoundController::playFromPool(AudioLibrary audioType) { return _pools.Play(pool, audioType, "GameplaySoundController"); }

// Checked every frame so that a player who appears late, or a changed weapon list, is picked up
// without a separate notice.
void GameplaySoundController::Update() { WirePlayerWeapons(); }

void GameplaySoundController::WirePlayerWeapons() {
    // The player is the one holder of a weapon manager; soldiers fire through their own attack.
    if (!_playerWeapons) _playerWeapons = Ref<WeaponManager>(FindObjectOfType<WeaponManager>());
    WeaponManager* manager = _playerWeapons.get();
    if (!manager) {
        // Forgetting the wired list as well makes the next manager count as changed, so its
        // weapons are subscribed afresh.
        _shotConnections.clear();
        _wiredWeapons.clear();
        return;
    }
    // An unchanged list ends the work here, which keeps the check in Update cheap.
    if (manager->weapons == _wiredWeapons) return;
    // The old subscriptions must go before new ones are made, or a weapon that stays in the list
    // would sound twice per shot. This counts on a Connection unsubscribing when it is destroyed.
    _shotConnections.clear();
    _wiredWeapons = manager->weapons;
    for (const Ref<Weapon>& w : _wiredWeapons) {
        if (!w) continue;
        _shotConnections.push_back(w->fired.Subscribe([this](Weapon&) {
            // Shots refused by the pool's minimum interval return -1 and are not counted, so the
            // journal shows sounds played, not shots fired.
            if (playFromPool(AudioLibrary::FireShot) >= 0) PlayJournal::Count("sound:FireShot");
        }));
    }
}

// Variant for callers that hold the cue as text. A null or unknown name is logged and nothing
// plays.
void GameplaySoundController::playFromPool(const char* cue) {
    AudioLibrary type;
    if (!cue || !AudioLibraryFromName(cue, type)) {
        Log::Warning(std::string("GameplaySoundController: unknown cue '") + (cue ? cue : "") + "'");
        return;
    }
    playFromPool(type);
}

void GameplaySoundController::playFromPool(const std::shared_ptr<AudioClip>& clip) {
    // GenericMusic gets the music volume, so clips played this way follow the music setting, not
    // the effects one.
    if (AudioSource* g = GenericMusic.get(); g && clip) g->PlayOneShot(clip);
}

void GameplaySoundController::AddSfxSource(AudioSource* source) {
    if (!source) return;
    // Set before the duplicate check, so a source that registers again still picks up the current
    // volume.
    source->volume = sfxVolume;
    // A source that registers again (a gun switched off and on) is listed once.
    for (const Ref<AudioSource>& r : sfx_Audio)
        if (r.get() == source) return;
    sfx_Audio.emplace_back(source);
}

void GameplaySoundController::RemoveSfxSource(AudioSource* source) {
    // Also drops entries whose source no longer exists, so the list doesn't collect dead
    // references.
    std::erase_if(sfx_Audio, [source](const Ref<AudioSource>& r) { return !r || r.get() == source; });
}

// Keeps the value as well as passing it on: sources added later start from it, and the chatter
// falls back to it when there is no data controller.
void GameplaySoundController::OnSfxVolumeChanged(float v) {
    sfxVolume = v;
    _pools.SetVolume(pool, v);
    for (auto& s : sfx_Audio) SetVolume(s, v);
    SetVolume(chatterMusic, v);
}

void GameplaySoundController::OnMusicVolumeChanged(float v) {
    musicVolume = v;
    SetVolume(audioMusic, v);
    SetVolume(GenericMusic, v);
}

// ---- menu ---------------------------------------------------------------------------------

MenuSoundController* MenuSoundController::instance() { return SceneSingleton<MenuSoundController>::Get(); }
void MenuSoundController::Awake() { SceneSingleton<MenuSoundController>::Register(this); }
void MenuSoundController::OnDestroy() { SceneSingleton<MenuSoundController>::Clear(this); }

void MenuSoundController::OnEnable() {
    _sfxChanged = DataController::sfxVolumeChanged.Subscribe([this](float v) { OnSfxVolumeChanged(v); });
    _musicChanged = DataController::musicVolumeChanged.Subscribe([this](float v) { OnMusicVolumeChanged(v); });
}
void MenuSoundController::OnDisable() {
    _sfxChanged.Disconnect();
    _musicChanged.Disconnect();
}

void MenuSoundController::Start() {
    if (AudioSource* m = audioMusic.get(); m && !musicSounds.empty()) {
        m->clip = musicSounds[static_cast<size_t>(Random::Range(0, static_cast<int>(musicSounds.size())))];
        m->Play();
    }
    // Must come before the effects volume is applied, which would otherwise find no pool sources
    // to set.
    _pools.Build(pool, gameObject());
    if (DataController* data = DataController::instance()) {
        OnMusicVolumeChanged(data->musicVolume());
        OnSfxVolumeChanged(data->sfxVolume());
    }
}

int MenuSoundController::playFromPool(AudioLibrary audioType) { return _pools.Play(pool, audioType, "MenuSoundController"); }

void MenuSoundController::OnSfxVolumeChanged(float v) {
    sfxVolume = v;
    _pools.SetVolume(pool, v);
}

void MenuSoundController::OnMusicVolumeChanged(float v) {
    musicVolume = v;
    SetVolume(menuMusicSource, v);
}

// ---- buttons ------------------------------------------------------------------------------

void ButtonSound::OnEnable() {
    // With a Button on the same object the cue follows its onClick; without one it follows the raw
    // pointer click. The flag keeps a single click from playing both ways.
    Button* b = GetComponent<Button>();
    _onButton = b != nullptr;
    if (b) _pressed = b->onClick.Subscribe([this] { Play(); });
}

void ButtonSound::OnDisable() { _pressed.Disconnect(); }

void ButtonSound::OnPointerClick(PointerEventData&) {
    // A button's own press (just raised for this click) has played the cue already.
    if (!_onButton) Play();
}

// Sends the cue to the mission's or the menu's controller, as Gameplay says. If that controller is
// absent, played stays -1 and nothing is counted.
void ButtonSound::Play() {
    int played = -1;
    if (Gameplay) {
        if (GameplaySoundController* g = GameplaySoundController::instance()) played = g->playFromPool(Type);
    } else if (MenuSoundController* m = MenuSoundController::instance()) {
        played = m->playFromPool(Type);
    }
    if (played >= 0) PlayJournal::Count(std::string("sound:") + AudioLibraryName(Type));
}

void RegisterSoundComponents() {
    {
        using A = AudioLibrary;
        // A new cue needs an entry here, in kCueNames and in the enum; these names are kept
        // separately from the ones the lookups use.
        Registry::RegisterEnum<A>("AudioLibrary", {{"ButtonClick", A::ButtonClick}, {"PlayClick", A::PlayClick},
                                                   {"WeaponClick", A::WeaponClick}, {"LevelClick", A::LevelClick},
                                                   {"EnviromentClick", A::EnviromentClick}, {"FireShot", A::FireShot},
                                                   {"ReadyPlayer", A::ReadyPlayer}, {"DeathSolider", A::DeathSolider},
                                                   {"FireMissile", A::FireMissile}, {"PlayerHitByMissile", A::PlayerHitByMissile},
                                                   {"PlayerHitByMissileRadio", A::PlayerHitByMissileRadio},
                                                   {"DroneDestroyed", A::DroneDestroyed}, {"DroneDestroyedRadio", A::DroneDestroyedRadio}});
    }
    // Only the authored settings are registered; the sources, length and index come from
    // CreateSources at run time.
    Registry::RegisterStruct<GameAudioPool>("GameAudioPool")
        .Field("type", &GameAudioPool::type)
        .Field("name", &GameAudioPool::name)
        .Field("clips", &GameAudioPool::clips)
        .Field("minInterval", &GameAudioPool::minInterval);
    using G = GameplaySoundController;
    Registry::Register<G>("GameplaySoundController")
        .Field("audioMusic", &G::audioMusic)
        .Field("GenericMusic", &G::GenericMusic)
        .Field("musicSounds", &G::musicSounds)
        .Field("chatterSounds", &G::chatterSounds)
        .Field("sfx_Audio", &G::sfx_Audio)
        .Field("pool", &G::pool);
    using M = MenuSoundController;
    Registry::Register<M>("MenuSoundController")
        .Field("audioMusic", &M::audioMusic)
        .Field("menuMusicSource", &M::menuMusicSource)
        .Field("musicSounds", &M::musicSounds)
        .Field("pool", &M::pool);
    Registry::Register<ButtonSound>("ButtonSound").Field("Type", &ButtonSound::Type).Field("Gameplay", &ButtonSound::Gameplay);
}

}  // namespace hf
