// What the device actually mixed, read back from OpenAL Soft's wave-file writer.
//
// The mixer runs in real time on its own thread, so each test waits (in real time, test side
// only) until the device clock has passed the moment it needs, stepping the world meanwhile.
// Sounds are started at known device times and measured in windows well inside them; every
// level is compared with generous tolerance against the value the settings imply.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "AudioTestSupport.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

namespace hf {
namespace {

using test::ChannelRms;
using test::Onset;
using test::Power;
using test::Tone;

// Power of a sine of amplitude a summed over both channels of a 2-D (all-around) sound:
// OpenAL spreads it with equal power, so the sum equals the power of the clip itself.
double SinePower(double amplitude) { return amplitude * amplitude / 2.0; }

class MixTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSystem::SetDeviceName("");
        AudioMixer::ResetVolumes();
        world = std::make_unique<World>();
        audio = &AudioSystem::Of(*world);
        ASSERT_TRUE(audio->OpenDevice()) << "OpenAL Soft's wave writer did not open";
        ASSERT_GT(audio->deviceTime() + 1.0, 0.0);
        listenerObject = GameObject::Create("Camera");
        listenerObject->AddComponent<AudioListener>();
    }
    void TearDown() override { AudioMixer::ResetVolumes(); }

    AudioSource* MakeSource(const std::string& name, Vector3 position = {}) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(position);
        auto* s = go->AddComponent<AudioSource>();
        s->playOnAwake = false;
        return s;
    }

    // Steps frames until the device has mixed up to `seconds`.
    void MixUntil(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (audio->deviceTime() < seconds) {
            world->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped mixing";
        }
    }

    // Closes the device (the writer completes its file) and reads the recording.
    test::Wave Finish() {
        world.reset();
        test::Wave w = test::ReadWave(test::WaveFile());
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 44100);
        return w;
    }

    std::unique_ptr<World> world;
    AudioSystem* audio = nullptr;
    GameObject* listenerObject = nullptr;
};

TEST_F(MixTest, OneShotAtVolumeScaleShowsUpOnTimeAtItsLevel) {
    auto tone = Tone(441, 0.4f, 0.5f);
    AudioSource* s = MakeSource("Speaker");
    MixUntil(0.25);
    const double start = audio->deviceTime();
    s->PlayOneShot(tone, 0.8f);
    EXPECT_TRUE(s->isPlaying());
    MixUntil(start + 0.65);
    EXPECT_FALSE(s->isPlaying());
    test::Wave w = Finish();

    double onset = Onset(w, 0.01);
    ASSERT_GE(onset, 0.0) << "nothing was mixed";
    EXPECT_NEAR(onset, start, 0.05);
    EXPECT_NEAR(Power(w, onset + 0.05, onset + 0.35), SinePower(0.5 * 0.8), SinePower(0.4) * 0.05);
    EXPECT_LT(Power(w, 0.0, onset - 0.005), 1e-9) << "sound before the one-shot";
    EXPECT_NEAR(test::LastSound(w, 0.01), onset + 0.4, 0.03) << "the one-shot did not end with its clip";
}

TEST_F(MixTest, SilencedSourcesMixNothingWhileAControlIsHeard) {
    auto tone = Tone(441, 0.3f, 0.5f);
    auto silentGroup = AudioMixer::CreateGroup("Silenced");
    silentGroup->SetVolume(0.0f);

    AudioSource* zeroVolume = MakeSource("Zero");
    zeroVolume->volume = 0.0f;
    AudioSource* muted = MakeSource("Muted");
    muted->mute = true;
    AudioSource* groupSilenced = MakeSource("Grouped");
    groupSilenced->outputAudioMixerGroup = silentGroup;
    AudioSource* oneShotScaledToZero = MakeSource("ZeroScale");

    MixUntil(0.1);
    const double quietStart = audio->deviceTime();
    for (AudioSource* s : {zeroVolume, muted, groupSilenced}) {
        s->clip = tone;
        s->Play();
    }
    oneShotScaledToZero->PlayOneShot(tone, 0.0f);
    MixUntil(quietStart + 0.4);
    // The control: a recording that stays silent for any reason would pass the check above.
    AudioSource* control = MakeSource("Control");
    const double controlStart = audio->deviceTime();
    control->PlayOneShot(tone, 1.0f);
    MixUntil(controlStart + 0.4);
    test::Wave w = Finish();

    EXPECT_LT(Power(w, 0.0, controlStart - 0.005), 1e-12);
    EXPECT_NEAR(Power(w, controlStart + 0.05, controlStart + 0.25), SinePower(0.5), SinePower(0.5) * 0.05);
}

// Gains relative to a 3-D source inside its min distance. 2-D rows ignore distance and are
// checked against the clip's own power.
TEST_F(MixTest, DistanceAttenuatesThreeDSoundsOnly) {
    struct Case {
        const char* what;
        float blend;
        float distance;
        float minDistance;
        float maxDistance;
        double expectedGain;
    };
    const Case cases[] = {
        {"3-D inside min distance (reference)", 1.0f, 0.5f, 1.0f, 100.0f, 1.0},
        {"3-D near", 1.0f, 2.0f, 1.0f, 100.0f, 0.5},
        {"3-D far", 1.0f, 40.0f, 1.0f, 100.0f, 1.0 / 40.0},
        {"3-D beyond max distance stops falling", 1.0f, 1000.0f, 1.0f, 100.0f, 1.0 / 100.0},
        {"3-D larger min distance", 1.0f, 20.0f, 10.0f, 100.0f, 0.5},
        {"2-D far away", 0.0f, 40.0f, 1.0f, 100.0f, 1.0},
    };
    auto tone = Tone(441, 0.25f, 0.5f);
    std::vector<double> starts;
    MixUntil(0.1);
    for (const Case& c : cases) {
        AudioSource* s = MakeSource(c.what, Vector3(0, 0, c.distance));
        s->spatialBlend = c.blend;
        s->minDistance = c.minDistance;
        s->maxDistance = c.maxDistance;
        starts.push_back(audio->deviceTime());
        s->PlayOneShot(tone);
        MixUntil(starts.back() + 0.35);
    }
    test::Wave w = Finish();

    auto measured = [&](size_t i) { return Power(w, starts[i] + 0.05, starts[i] + 0.2); };
    const double reference = measured(0);
    ASSERT_GT(reference, 1e-4);
    for (size_t i = 1; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        double base = cases[i].blend == 0.0f ? SinePower(0.5) : reference;
        double gain = std::sqrt(measured(i) / base);
        EXPECT_NEAR(gain, cases[i].expectedGain, cases[i].expectedGain * 0.1);
    }
    EXPECT_LT(measured(2), measured(1) / 100.0) << "a far source must be much quieter than a near one";
}

TEST_F(MixTest, ThreeDSoundsPanToTheirSideOfTheListenerAndFollowTheirObject) {
    struct Case {
        const char* what;
        float listenerYaw;
        Vector3 source;
        int louder;  // 0 left, 1 right
    };
    const Case cases[] = {
        {"to the right", 0.0f, {5, 0, 0}, 1},
        {"to the left", 0.0f, {-5, 0, 0}, 0},
        // Turned to face +X, the listener has -Z on its right.
        {"right of a turned listener", 90.0f, {0, 0, -5}, 1},
        {"left of a turned listener", 90.0f, {0, 0, 5}, 0},
    };
    auto tone = Tone(441, 0.25f, 0.5f);
    std::vector<double> starts;
    MixUntil(0.1);
    for (const Case& c : cases) {
        listenerObject->transform().SetRotation(Quaternion::Euler(0, c.listenerYaw, 0));
        world->Step();
        AudioSource* s = MakeSource(c.what, c.source);
        s->spatialBlend = 1.0f;
        s->minDistance = 10.0f;
        starts.push_back(audio->deviceTime());
        s->PlayOneShot(tone);
        MixUntil(starts.back() + 0.35);
    }
    // A looping source moved from the right to the left while it plays.
    listenerObject->transform().SetRotation(Quaternion::identity());
    AudioSource* mover = MakeSource("Mover", {5, 0, 0});
    mover->spatialBlend = 1.0f;
    mover->minDistance = 10.0f;
    mover->loop = true;
    mover->clip = tone;
    const double moveStart = audio->deviceTime();
    mover->Play();
    MixUntil(moveStart + 0.3);
    const double moved = audio->deviceTime();
    mover->transform().SetPosition({-5, 0, 0});
    MixUntil(moved + 0.3);
    mover->Stop();
    // A second listener enabled later takes over (the source is on its left); disabling it
    // hands back to the first (the source is on that one's right).
    auto* second = GameObject::Create("Second camera")->AddComponent<AudioListener>();
    second->transform().SetPosition({10, 0, 0});
    AudioSource* fixed = MakeSource("Fixed", {5, 0, 0});
    fixed->spatialBlend = 1.0f;
    fixed->minDistance = 10.0f;
    const double secondStart = audio->deviceTime();
    fixed->PlayOneShot(tone);
    MixUntil(secondStart + 0.35);
    second->SetEnabled(false);
    const double backStart = audio->deviceTime();
    fixed->PlayOneShot(tone);
    MixUntil(backStart + 0.35);
    test::Wave w = Finish();

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        double l = ChannelRms(w, 0, starts[i] + 0.05, starts[i] + 0.2);
        double r = ChannelRms(w, 1, starts[i] + 0.05, starts[i] + 0.2);
        double louder = cases[i].louder ? r : l, quieter = cases[i].louder ? l : r;
        EXPECT_GT(louder, 0.1);
        EXPECT_LT(quieter, louder * 0.25);
    }
    EXPECT_GT(ChannelRms(w, 1, moveStart + 0.05, moveStart + 0.25),
              4 * ChannelRms(w, 0, moveStart + 0.05, moveStart + 0.25));
    EXPECT_GT(ChannelRms(w, 0, moved + 0.1, moved + 0.28), 4 * ChannelRms(w, 1, moved + 0.1, moved + 0.28));
    EXPECT_GT(ChannelRms(w, 0, secondStart + 0.05, secondStart + 0.2),
              4 * ChannelRms(w, 1, secondStart + 0.05, secondStart + 0.2));
    EXPECT_GT(ChannelRms(w, 1, backStart + 0.05, backStart + 0.2), 4 * ChannelRms(w, 0, backStart + 0.05, backStart + 0.2));
}

TEST_F(MixTest, MixerGroupVolumesMultiplyAndApplyToSoundsAlreadyPlaying) {
    auto tone = Tone(441, 0.3f, 0.5f);
    AudioMixer::Master()->SetVolume(0.8f);
    AudioMixer::FindGroup("SFX")->SetVolume(0.5f);

    AudioSource* sfx = MakeSource("Shot");
    sfx->outputAudioMixerGroup = AudioMixer::FindGroup("SFX");
    AudioSource* music = MakeSource("Music");
    music->outputAudioMixerGroup = AudioMixer::FindGroup("Music");
    music->clip = tone;
    music->loop = true;

    MixUntil(0.1);
    const double sfxStart = audio->deviceTime();
    sfx->PlayOneShot(tone);
    MixUntil(sfxStart + 0.4);
    const double musicStart = audio->deviceTime();
    music->Play();
    MixUntil(musicStart + 0.4);
    // The pause screen's music slider: the running track follows at once.
    const double turnedDown = audio->deviceTime();
    AudioMixer::FindGroup("Music")->SetVolume(0.25f);
    world->Step();
    MixUntil(turnedDown + 0.4);
    music->Stop();
    test::Wave w = Finish();

    EXPECT_NEAR(Power(w, sfxStart + 0.05, sfxStart + 0.25), SinePower(0.5 * 0.8 * 0.5), SinePower(0.2) * 0.05);
    EXPECT_NEAR(Power(w, musicStart + 0.05, musicStart + 0.35), SinePower(0.5 * 0.8), SinePower(0.4) * 0.05);
    EXPECT_NEAR(Power(w, turnedDown + 0.1, turnedDown + 0.35), SinePower(0.5 * 0.8 * 0.25), SinePower(0.1) * 0.05);
}

TEST_F(MixTest, PitchChangesRateAndLength) {
    auto tone = Tone(441, 0.4f, 0.5f);
    AudioSource* s = MakeSource("Pitched");
    s->pitch = 2.0f;
    s->clip = tone;
    MixUntil(0.1);
    const double start = audio->deviceTime();
    s->Play();
    MixUntil(start + 0.5);
    test::Wave w = Finish();

    double onset = Onset(w, 0.01);
    ASSERT_GE(onset, 0.0);
    EXPECT_NEAR(test::CrossingRate(w, onset + 0.02, onset + 0.18), 882.0, 20.0);
    EXPECT_NEAR(test::LastSound(w, 0.01) - onset, 0.2, 0.03);
}

TEST_F(MixTest, LoopingPlaysPastTheClipHoldsOnPauseAndEndsOnStop) {
    auto tone = Tone(441, 0.1f, 0.5f);
    AudioSource* s = MakeSource("Looper");
    s->loop = true;
    s->clip = tone;
    MixUntil(0.1);
    const double start = audio->deviceTime();
    s->Play();
    MixUntil(start + 0.5);
    EXPECT_TRUE(s->isPlaying());
    const double paused = audio->deviceTime();
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    MixUntil(paused + 0.3);
    const double resumed = audio->deviceTime();
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    MixUntil(resumed + 0.3);
    const double stopped = audio->deviceTime();
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    MixUntil(stopped + 0.2);
    test::Wave w = Finish();

    // Four clip lengths in, still at full level.
    EXPECT_NEAR(Power(w, start + 0.3, start + 0.45), SinePower(0.5), SinePower(0.5) * 0.05);
    EXPECT_LT(Power(w, paused + 0.05, resumed - 0.01), 1e-12);
    EXPECT_NEAR(Power(w, resumed + 0.05, stopped - 0.02), SinePower(0.5), SinePower(0.5) * 0.05);
    EXPECT_LT(Power(w, stopped + 0.05, stopped + 0.2), 1e-12);
}

TEST_F(MixTest, ClipAtPointPlaysFromATemporaryObject) {
    auto tone = Tone(441, 0.2f, 0.5f);
    MixUntil(0.1);
    const double start = audio->deviceTime();
    Ref<AudioSource> s = AudioSource::PlayClipAtPoint(tone, {0, 0, 30}, 0.5f, 0.0f, 1.0f, 1.0f, 500.0f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->gameObject().name(), "One shot audio");
    EXPECT_EQ(GameObject::Find("One shot audio"), &s->gameObject());
    MixUntil(start + 0.35);
    world->Step();
    EXPECT_FALSE(s) << "the temporary object outlived its sound";
    test::Wave w = Finish();

    EXPECT_NEAR(Power(w, start + 0.05, start + 0.15), SinePower(0.25), SinePower(0.25) * 0.05);
}

}  // namespace
}  // namespace hf
