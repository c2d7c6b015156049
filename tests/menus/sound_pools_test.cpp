/*
 * Checks how the gameplay and menu sound controllers pick clips, hold back repeated cues and
 * follow the volume settings. The fixture opens a store in a scratch directory, creates the
 * DataController that announces volume changes and builds a gameplay controller from the pools
 * each test supplies. Time passes only when a test runs the world, so the intervals can be counted
 * in frames. A request returns the index of the variant it played, or -1 if it was dropped.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/settings/Prefs.h"
#include "menus/SoundPools.h"
#include "mission/DataController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// A silent one-channel clip at 8000 samples per second: 0.2 s gives 1600 samples. Only its name
// and length matter to the tests.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
    return AudioClip::FromSamples(name, std::vector<float>(static_cast<size_t>(seconds * 8000), 0.0f), 1, 8000);
}

class SoundPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        // The store must be open before the DataController is created, since that controller works
        // on the stored volumes.
        ASSERT_TRUE(Prefs::Open(dir));
        data = GameObject::Create("Data")->AddComponent<DataController>();
    }
    void TearDown() override {
        // Closed before its directory is removed, so that the store is not still in use when its
        // files go.
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    GameplaySoundController* Gameplay(std::vector<GameAudioPool> pools, std::vector<std::shared_ptr<AudioClip>> chatter = {}) {
        GameObject* g = GameObject::Create("GameplaySound");
        // The object stays inactive while its sources, pools and clips are filled in, then is
        // switched on, so the controller starts with everything in place rather than with empty
        // pools.
        g->SetActive(false);
        auto* c = g->AddComponent<GameplaySoundController>();
        auto* music = GameObject::Create("Music", &g->transform())->AddComponent<AudioSource>();
        music->playOnAwake = false;
        c->audioMusic = Ref<AudioSource>(music);
        c->GenericMusic = Ref<AudioSource>(GameObject::Create("Generic", &g->transform())->AddComponent<AudioSource>());
        c->musicSounds = {Clip("track", 2.0f)};
        c->pool = std::move(pools);
        c->chatterSounds = std::move(chatter);
        g->SetActive(true);
        world.Step();
        return c;
    }
    // Clips are named after the cue and their number, such as "FireShot1"; a source's object takes
    // the same name, which a test relies on.
    static GameAudioPool Pool(AudioLibrary type, int clips, float minInterval) {
        GameAudioPool p;
        p.type = type;
        p.minInterval = minInterval;
        for (int i = 0; i < clips; ++i) p.clips.push_back(Clip(std::string(AudioLibraryName(type)) + std::to_string(i), 0.2f));
        return p;
    }

    hf::test::TempDir scratch{"hf_sound"};
    std::filesystem::path dir;
    World world;  // 60 frames per second
    // The object belongs to the world; this pointer is only borrowed.
    DataController* data = nullptr;
};

}  // namespace

TEST_F(SoundPoolTest, ARequestWithinTheIntervalIsDroppedAndVariantsTakeTurns) {
    auto* sound = Gameplay({Pool(AudioLibrary::FireShot, 3, 0.1f)});
    // Each clip of a pool has a source of its own.
    ASSERT_EQ(sound->pool[0].sources.size(), 3u);
    EXPECT_EQ(sound->pool[0].sources[1]->gameObject().name(), "FireShot1");

    EXPECT_EQ(sound->playFromPool(AudioLibrary::FireShot), 0) << "the first request plays even at scene start";
    world.Run(3);  // 0.05 s
    EXPECT_EQ(sound->playFromPool(AudioLibrary::FireShot), -1);
    world.Run(9);  // 0.2 s after the first
    // The dropped request did not use up a turn: after variant 0 comes 1, not 2.
    EXPECT_EQ(sound->playFromPool(AudioLibrary::FireShot), 1);
    std::vector<int> played;
    for (int i = 0; i < 4; ++i) {
        // 30 frames are 0.5 s, well beyond the 0.1 s interval, so no request is dropped and the
        // turn wraps from 2 to 0.
        world.Run(30);
        played.push_back(sound->playFromPool(AudioLibrary::FireShot));
    }
    EXPECT_EQ(played, (std::vector<int>{2, 0, 1, 2}));
}

// Buttons of a frozen game (pause panel, hint cards) click on every press that is far enough apart.
TEST_F(SoundPoolTest, TheIntervalRunsWhileTheGameIsFrozen) {
    auto* sound = Gameplay({Pool(AudioLibrary::ButtonClick, 2, 0.05f)});
    world.Run(6);
    Time::SetTimeScale(0);
    EXPECT_EQ(sound->playFromPool(AudioLibrary::ButtonClick), 0);
    // One frame, about 0.017 s, is inside the 0.05 s interval; 13 frames, about 0.22 s, are past
    // it. With the time scale at 0, only unscaled time can tell them apart.
    world.Run(1);
    EXPECT_EQ(sound->playFromPool(AudioLibrary::ButtonClick), -1);
    world.Run(12);
    EXPECT_EQ(sound->playFromPool(AudioLibrary::ButtonClick), 1);
    // The time scale is global, so it is put back for the tests that follow.
    Time::SetTimeScale(1);
}

TEST_F(SoundPoolTest, AMissingPoolIsSilentAndNamedOnce) {
    auto* sound = Gameplay({Pool(AudioLibrary::FireShot, 1, 0.0f)});
    LogCapture log;
    sound->playFromPool("DeathSolider");
    sound->playFromPool("DeathSolider");
    sound->playFromPool(AudioLibrary::ReadyPlayer);
    EXPECT_EQ(log.Count("no sound pool for the cue DeathSolider"), 1);
    EXPECT_EQ(log.Count("ReadyPlayer"), 1);
    sound->playFromPool("NoSuchCue");
    // A name that is no cue at all gets a different message from a known cue that has no pool.
    EXPECT_TRUE(log.Contains("unknown cue 'NoSuchCue'"));
}

TEST_F(SoundPoolTest, ChatterTakesItsClipsInTurnAtAShareOfTheEffectsVolume) {
    data->SetSfxVolume(0.5f);
    std::vector<std::shared_ptr<AudioClip>> chatter = {Clip("a", 0.5f), Clip("b", 0.5f), Clip("c", 0.5f)};
    auto* sound = Gameplay({}, chatter);
    AudioSource* voice = sound->chatterMusic.get();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->gameObject().name(), "Chatter Voice");
    std::vector<std::string> order;
    std::shared_ptr<AudioClip> last;
    for (int f = 0; f < 60 * 40; ++f) {
        // A changed clip pointer marks a new line. Neighbouring lines use different clips, so none
        // is missed, and a source still without a clip equals the empty last and is skipped.
        if (voice->clip != last) {
            last = voice->clip;
            order.push_back(last->name());
            // The share lies between 0.15 and 0.3 of the effects volume: at 0.5 that is 0.075 to
            // 0.15.
            EXPECT_GE(voice->volume, 0.075f - 1e-6f);
            EXPECT_LE(voice->volume, 0.15f + 1e-6f);
        }
        world.Step();
    }
    // 0.5 s clips with 2-4 s between them: 40 s hold 9 to 16 lines, in order.
    ASSERT_GE(order.size(), 9u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], chatter[i % 3]->name()) << i;
}

TEST_F(SoundPoolTest, VolumeChangesReachTheRunningSoundsAtOnce) {
    auto* sound = Gameplay({Pool(AudioLibrary::FireShot, 2, 0.0f)});
    auto* rifle = GameObject::Create("Rifle")->AddComponent<AudioSource>();
    // A source outside the pools has to be registered to follow the effects volume.
    sound->AddSfxSource(rifle);
    data->SetMusicVolume(0.3f);
    EXPECT_FLOAT_EQ(sound->audioMusic->volume, 0.3f) << "no frame needed";
    EXPECT_FLOAT_EQ(sound->GenericMusic->volume, 0.3f);
    data->SetSfxVolume(0.4f);
    for (auto& s : sound->pool[0].sources) EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_FLOAT_EQ(rifle->volume, 0.4f);
    EXPECT_FLOAT_EQ(sound->chatterMusic->volume, 0.4f);

    GameObject* m = GameObject::Create("MenuSound");
    m->SetActive(false);
    auto* menu = m->AddComponent<MenuSoundController>();
    auto* menuMusic = m->AddComponent<AudioSource>();
    menuMusic->playOnAwake = false;
    menu->menuMusicSource = Ref<AudioSource>(menuMusic);
    menu->pool = {Pool(AudioLibrary::ButtonClick, 1, 0.0f)};
    m->SetActive(true);
    world.Step();
    // The 0.3 was set before this controller existed, so no event could have delivered it; it has
    // to be read at start.
    EXPECT_FLOAT_EQ(menuMusic->volume, 0.3f) << "the stored volume applies at start";
    data->SetMusicVolume(0.8f);
    EXPECT_FLOAT_EQ(menuMusic->volume, 0.8f);
    data->SetSfxVolume(0.1f);
    EXPECT_FLOAT_EQ(menu->pool[0].sources[0]->volume, 0.1f);
    // The step lets the destruction take effect. The next volume change must then reach the menu
    // controller without touching the destroyed one's sources.
    Destroy(&sound->gameObject());
    world.Step();
    data->SetMusicVolume(0.2f);  // a destroyed controller no longer listens
    EXPECT_FLOAT_EQ(menuMusic->volume, 0.2f);
}
