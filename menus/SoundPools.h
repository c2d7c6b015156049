#pragma once
// Sound in both scenes: a scene sound controller plays a random music track, owns one pool of
// effect variants per cue (AudioLibrary) and follows the effects and music volumes of the
// data store at once. The gameplay controller adds a radio-chatter voice that plays its
// clips in turn with 2-4 s of silence between them.
//
// A pool plays its variants in order and drops a request that comes within minInterval
// game seconds of its last play (a burst of kills must not stack ten death cries). A cue
// with no pool in the scene is silent and named once in the log.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "enemies/EnemySeams.h"
#include "mission/Seams.h"

namespace hf {

class AudioClip;
class AudioSource;
class Weapon;
class WeaponManager;

enum class AudioLibrary {
    ButtonClick = 0,
    PlayClick = 1,
    WeaponClick = 2,
    LevelClick = 3,
    EnviromentClick = 4,
    FireShot = 5,
    ReadyPlayer = 6,
    DeathSolider = 7,
    FireMissile = 8,
    PlayerHitByMissile = 9,
    PlayerHitByMissileRadio = 10,
    DroneDestroyed = 11,
    DroneDestroyedRadio = 12,
};
const char* AudioLibraryName(AudioLibrary cue);
// The cue of a name as code and data spell it ("DeathSolider"); false when there is none.
bool AudioLibraryFromName(std::string_view name, AudioLibrary& out);

// One cue's variants. The two scenes' pools have the same shape.
struct GameAudioPool {
    AudioLibrary type = AudioLibrary::ButtonClick;
    std::string name;
    std::vector<std::shared_ptr<AudioClip>> clips;
    std::vector<Ref<AudioSource>> sources;  // one per clip, made at start
    int index = 0;
    int length = 0;
    float minInterval = 0.0f;  // game seconds
    // Never played: the first request always sounds.
    float lastPlay = -1.0e9f;

    // Plays the next variant unless the last play is minInterval or less ago. Returns the
    // variant played, or -1 when the request was dropped.
    int play();
    void setVolume(float volume);
    // Makes the sources under parent, one child per clip named after it.
    void CreateSources(Transform& parent);
};
using MenuAudioPool = GameAudioPool;

// Shared by both controllers: the pools by cue.
class SoundPoolSet {
public:
    void Build(std::vector<GameAudioPool>& pools, GameObject& owner);
    // Plays the cue's pool; a missing pool logs once per cue and stays silent.
    int Play(std::vector<GameAudioPool>& pools, AudioLibrary cue, const char* controller);
    void SetVolume(std::vector<GameAudioPool>& pools, float volume);
    bool Has(AudioLibrary cue) const { return _byCue.count(cue) != 0; }

private:
    std::map<AudioLibrary, size_t> _byCue;
    std::vector<AudioLibrary> _reportedMissing;
};

// The battlefield's sound seams: cues by name (IGameplaySound) and the list of effect sources
// whose volume follows the effects setting (IEffectSources).
class GameplaySoundController : public Component, public IGameplaySound, public IEffectSources {
public:
    static GameplaySoundController* instance();
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Returns the variant played, -1 when dropped or silent.
    int playFromPool(AudioLibrary audioType);
    // By cue name, as the battlefield code asks.
    void playFromPool(const char* cue) override;
    // A clip once on the general source (explosions).
    void playFromPool(const std::shared_ptr<AudioClip>& clip);
    // Sources that follow the effects volume (the player, its weapon, rockets, armed enemies).
    void AddSfxSource(AudioSource* source);
    void RemoveSfxSource(AudioSource* source);
    void AddEffectSource(AudioSource& source) override { AddSfxSource(&source); }
    void RemoveEffectSource(AudioSource& source) override { RemoveSfxSource(&source); }

    void OnSfxVolumeChanged(float v);
    void OnMusicVolumeChanged(float v);

    float sfxVolume = 1.0f;
    float musicVolume = 1.0f;
    int chatterIndex = 0;
    Ref<AudioSource> audioMusic;
    Ref<AudioSource> chatterMusic;
    Ref<AudioSource> GenericMusic;
    std::vector<std::shared_ptr<AudioClip>> musicSounds;
    std::vector<std::shared_ptr<AudioClip>> chatterSounds;
    std::vector<Ref<AudioSource>> sfx_Audio;
    std::vector<GameAudioPool> pool;

    static constexpr float kChatterVolume = 0.15f;
    static constexpr float kMusicStartVolume = 0.6f;

private:
    Routine Chatter();
    void CreateChatterVoice();
    // Every shot of the player's weapons plays FireShot; follows the weapon list as it changes.
    void WirePlayerWeapons();
    SoundPoolSet _pools;
    Connection _sfxChanged, _musicChanged;
    Ref<WeaponManager> _playerWeapons;
    std::vector<Ref<Weapon>> _wiredWeapons;
    std::vector<Connection> _shotConnections;
};

class MenuSoundController : public Component {
public:
    static MenuSoundController* instance();
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    int playFromPool(AudioLibrary audioType);
    void OnSfxVolumeChanged(float v);
    void OnMusicVolumeChanged(float v);

    float sfxVolume = 1.0f;
    float musicVolume = 1.0f;
    Ref<AudioSource> audioMusic;
    Ref<AudioSource> menuMusicSource;  // the source whose volume follows the music setting
    std::vector<std::shared_ptr<AudioClip>> musicSounds;
    std::vector<MenuAudioPool> pool;

private:
    SoundPoolSet _pools;
    Connection _sfxChanged, _musicChanged;
};

// Lets a clickable UI element play a cue. On a button it follows the button's presses (mouse,
// keyboard and gamepad alike, and none while it cannot be pressed); elsewhere, pointer clicks.
class ButtonSound : public Component, public IPointerClickHandler {
public:
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;
    // Plays Type on the chosen controller, if the scene has one.
    void Play();
    AudioLibrary Type = AudioLibrary::ButtonClick;
    bool Gameplay = false;

private:
    Connection _pressed;
    bool _onButton = false;
};

void RegisterSoundComponents();

}  // namespace hf
