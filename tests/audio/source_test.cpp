// Sources, listeners and mixer groups as game code sees them, on a machine with no sound
// device: the service must stay silent, warn once, and keep every sound's timing.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {
namespace {

using test::Tone;

// Drives sources through a world whose device cannot be opened and checks that playing, pausing,
// stopping and object lifetime still behave. Sounds advance only as the world is stepped, so
// durations are counted in frames of 1/60 s. Each test makes sources with MakeSource, starts them,
// steps the world, then reads isPlaying, time or the voice count. The device name is set before
// the world exists and restored after it is destroyed.
class SilentAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSystem::SetDeviceName("no such device");
        Time::Reset();
        world = std::make_unique<World>();
    }
    void TearDown() override {
        world.reset();
        AudioSystem::SetDeviceName("");
        // Time is static, so a time scale of zero set by one test would otherwise carry over into
        // the next.
        Time::Reset();
    }
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip = nullptr) {
        auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        return s;
    }
    // Frames (of 1/60 s) until the source stops playing; -1 if it still plays after `limit`.
    int FramesUntilSilent(AudioSource* s, int limit = 600) {
        // The check comes before the step, so a source that is already silent gives 0, and a sound
        // of 0.5 s gives about 30.
        for (int f = 0; f < limit; ++f) {
            if (!s->isPlaying()) return f;
            world->Step();
        }
        return -1;
    }
    std::unique_ptr<World> world;
};

TEST_F(SilentAudioTest, NoDeviceMeansOneWarningAndNoFailures) {
    LogCapture log;
    auto tone = Tone(440, 0.2f, 0.5f);
    AudioSource* a = MakeSource(tone);
    AudioSource* b = MakeSource(tone);
    a->Play();
    b->PlayOneShot(tone, 0.5f);
    AudioSource::PlayClipAtPoint(tone, {1, 2, 3});
    world->Run(5);
    // Only 5 of the clip's 12 frames have passed, so this restarts a sound that is still running.
    // It is also a further play after the failed open, and the warning count must stay at one.
    a->Play();

    AudioSystem* audio = AudioSystem::Current();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->silent());
    EXPECT_FALSE(audio->deviceOpen());
    EXPECT_EQ(audio->deviceTime(), 0.0);
    EXPECT_EQ(log.Count("runs silent"), 1);
    EXPECT_TRUE(a->isPlaying());
}

TEST_F(SilentAudioTest, SoundsLastTheirClipLengthOverPitchAndLoopsGoOn) {
    struct Case {
        const char* what;
        float pitch;
        bool loop;
        bool oneShot;
        // Clip length times 60 divided by pitch: the 0.5 s clip gives 30 frames at pitch 1, 15 at
        // pitch 2 and 60 at pitch 0.5.
        int frames;  // -1: still playing at the end
    };
    const Case cases[] = {
        {"main clip", 1.0f, false, false, 30},
        {"double speed", 2.0f, false, false, 15},
        {"half speed", 0.5f, false, false, 60},
        {"one-shot", 1.0f, false, true, 30},
        {"looped", 1.0f, true, false, -1},
        {"a one-shot never loops", 1.0f, true, true, 30},
    };
    auto clip = Tone(440, 0.5f, 0.5f);
    world->Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A one-shot source gets no clip of its own, so the sound being timed can only be the one
        // passed to PlayOneShot.
        AudioSource* s = MakeSource(c.oneShot ? nullptr : clip);
        s->pitch = c.pitch;
        s->loop = c.loop;
        if (c.oneShot) s->PlayOneShot(clip);
        else s->Play();
        // 240 frames are 4 s, eight times the clip's length, so a source still playing by then
        // must have looped.
        int frames = FramesUntilSilent(s, 240);
        if (c.frames < 0) EXPECT_EQ(frames, -1);
        else EXPECT_NEAR(frames, c.frames, 1);
    }
}

TEST_F(SilentAudioTest, PauseHoldsTheSoundWhereItIs) {
    AudioSource* s = MakeSource(Tone(440, 1.0f, 0.5f));
    world->Step();
    s->Play();
    world->Run(30);
    float before = s->time();
    EXPECT_NEAR(before, 0.5f, 0.02f);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    // Half of the 1 s clip is left. Sixty more frames would run past its end if the pause did not
    // hold the position.
    world->Run(60);
    EXPECT_FLOAT_EQ(s->time(), before);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(FramesUntilSilent(s), 30, 1);
}

TEST_F(SilentAudioTest, PlayRestartsTheMainClipButOneShotsOverlap) {
    auto clip = Tone(440, 1.0f, 0.5f);
    AudioSource* s = MakeSource(clip);
    world->Step();
    s->Play();
    world->Run(30);
    s->Play();
    EXPECT_NEAR(s->time(), 0.0f, 0.02f);
    s->PlayOneShot(clip);
    s->PlayOneShot(clip);
    // One main voice and two one-shots. Had the second Play added a voice instead of replacing the
    // first, the count would be 4.
    EXPECT_EQ(AudioSystem::Current()->voiceCount(), 3);
}

TEST_F(SilentAudioTest, StoppingDisablingDeactivatingAndDestroyingEndEverySound) {
    auto clip = Tone(440, 5.0f, 0.5f);
    struct Case {
        const char* what;
        void (*end)(AudioSource*);
    };
    const Case cases[] = {
        {"Stop", [](AudioSource* s) { s->Stop(); }},
        {"disable", [](AudioSource* s) { s->SetEnabled(false); }},
        {"deactivate", [](AudioSource* s) { s->gameObject().SetActive(false); }},
        {"destroy", [](AudioSource* s) { Destroy(&s->gameObject()); }},
    };
    world->Step();
    AudioSystem* audio = AudioSystem::Current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioSource* s = MakeSource(clip);
        s->Play();
        s->PlayOneShot(clip);
        // The raw pointer dangles once the object is destroyed. The Ref tests false then, so the
        // last check is skipped for that case.
        Ref<AudioSource> ref(s);
        // The count covers the whole audio system, so this also proves that the previous case left
        // no voice behind.
        ASSERT_EQ(audio->voiceCount(), 2);
        c.end(s);
        // One frame lets a deferred destroy take effect. The 5 s clip cannot run out in that time,
        // so a count of zero comes from the ending itself.
        world->Step();
        EXPECT_EQ(audio->voiceCount(), 0);
        if (ref) {
            EXPECT_FALSE(ref->isPlaying());
        }
    }
}

TEST_F(SilentAudioTest, PlayOnAwakeStartsTheClipWhenTheSourceIsEnabled) {
    auto clip = Tone(440, 1.0f, 0.5f);
    for (bool playOnAwake : {true, false}) {
        SCOPED_TRACE(playOnAwake ? "playOnAwake" : "no playOnAwake");
        GameObject* go = GameObject::Create("Ambience");
        // The object starts inactive so that the source does not wake before its clip and flag are
        // set. Activating it must then start the sound at once, with no step in between.
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->clip = clip;
        s->playOnAwake = playOnAwake;
        EXPECT_FALSE(s->isPlaying());
        go->SetActive(true);
        EXPECT_EQ(s->isPlaying(), playOnAwake);
    }
}

TEST_F(SilentAudioTest, RefusedPlaysWarnAndPlayNothing) {
    auto clip = Tone(440, 1.0f, 0.5f);
    struct Case {
        const char* what;
        void (*play)(AudioSource*, const std::shared_ptr<AudioClip>&);
        const char* message;
    };
    const Case cases[] = {
        {"Play without a clip", [](AudioSource* s, const std::shared_ptr<AudioClip>&) { s->Play(); }, "without a clip"},
        {"PlayOneShot without a clip",
         [](AudioSource* s, const std::shared_ptr<AudioClip>&) { s->PlayOneShot(nullptr); }, "without a clip"},
        {"Play while disabled",
         [](AudioSource* s, const std::shared_ptr<AudioClip>& c) {
             // The clip is assigned first, so the refusal can only come from the disabled state
             // and not from a missing clip.
             s->clip = c;
             s->SetEnabled(false);
             s->Play();
         },
         "disabled"},
        {"PlayOneShot on an inactive object",
         [](AudioSource* s, const std::shared_ptr<AudioClip>& c) {
             s->gameObject().SetActive(false);
             s->PlayOneShot(c);
         },
         "inactive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case keeps a message from an earlier one from satisfying the
        // check, since two cases expect the same text.
        LogCapture log;
        AudioSource* s = MakeSource();
        c.play(s, clip);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_TRUE(log.Contains(c.message));
    }
    LogCapture log;
    EXPECT_FALSE(AudioSource::PlayClipAtPoint(nullptr, {}));
    EXPECT_TRUE(log.Contains("without a clip"));
}

TEST_F(SilentAudioTest, ClipAtPointObjectGoesAwayWhenTheSoundEndsEvenWhilePaused) {
    Time::SetTimeScale(0.0f);  // the pause screen: game time stands still, sounds do not
    Ref<AudioSource> s = AudioSource::PlayClipAtPoint(Tone(440, 0.5f, 0.5f), {3, 0, 4}, 0.7f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transform().position(), Vector3(3, 0, 4));
    EXPECT_FLOAT_EQ(s->volume, 0.7f);
    // The call passes only clip, position and volume, so this checks the default blend, which is
    // fully 3-D.
    EXPECT_FLOAT_EQ(s->spatialBlend, 1.0f);
    // 25 frames are about 0.42 s, short of the 0.5 s clip. The ten that follow bring it to about
    // 0.58 s, past the end with time for the object to be removed.
    world->Run(25);
    EXPECT_TRUE(s);
    world->Run(10);
    EXPECT_FALSE(s);
    EXPECT_EQ(GameObject::Find("One shot audio"), nullptr);
}

TEST_F(SilentAudioTest, ClosingTheDeviceEndsEverySoundAndTheirTemporaryObjects) {
    auto clip = Tone(440, 5.0f, 0.5f);
    AudioSource* s = MakeSource(clip);
    world->Step();
    s->Play();
    Ref<AudioSource> temporary = AudioSource::PlayClipAtPoint(clip, {});
    AudioSystem* audio = AudioSystem::Current();
    audio->CloseDevice();
    // The step gives the system a frame in which to remove the temporary object whose sound was
    // cut off.
    world->Step();
    EXPECT_EQ(audio->voiceCount(), 0);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(temporary);
    s->Play();  // the next sound tries the device again, without a second warning
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(SilentAudioTest, ReplacedClipAndDroppedClipsDoNotCutTheSoundPlaying) {
    auto first = Tone(440, 0.5f, 0.5f);
    AudioSource* s = MakeSource(first);
    world->Step();
    s->Play();
    s->clip = Tone(880, 5.0f, 0.5f);  // takes effect at the next Play, as a game expects
    first.reset();                    // the voice keeps its clip alive
    // The new clip would last 300 frames, so a result of about 30 shows that the voice kept to the
    // clip it started with.
    EXPECT_NEAR(FramesUntilSilent(s), 30, 1);
}

TEST(AudioMixerTest, GroupVolumesMultiplyUpTheTreeAndClamp) {
    // Groups and their volumes are static and outlive a test, so the test starts from known values
    // and resets them again at the end.
    AudioMixer::ResetVolumes();
    auto master = AudioMixer::Master();
    auto sfx = AudioMixer::FindGroup("SFX");
    ASSERT_TRUE(sfx);
    ASSERT_TRUE(AudioMixer::FindGroup("Music"));
    EXPECT_EQ(sfx->parent(), master.get());
    EXPECT_EQ(AudioMixer::FindGroup("Nope"), nullptr);

    auto weapons = AudioMixer::CreateGroup("Weapons", sfx);
    EXPECT_EQ(AudioMixer::CreateGroup("Weapons"), weapons) << "a second create must not fork the group";
    master->SetVolume(0.5f);
    sfx->SetVolume(0.5f);
    weapons->SetVolume(0.8f);
    // 0.5 for the master, times 0.5 for SFX, times 0.8 for the group itself, gives 0.2.
    EXPECT_FLOAT_EQ(weapons->effectiveVolume(), 0.2f);

    weapons->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(weapons->volume(), 1.0f);
    weapons->SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(weapons->volume(), 0.0f);
    LogCapture log;
    // Clamping cannot give NaN a meaningful place in the range, so the call is refused with a
    // warning and the earlier 0.5 stays.
    sfx->SetVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(sfx->volume(), 0.5f);
    EXPECT_TRUE(log.Contains("non-finite"));

    AudioMixer::ResetVolumes();
    // The group stood at 0 before the reset. A result of 1 shows that groups made at run time are
    // reset along with their parents.
    EXPECT_FLOAT_EQ(weapons->effectiveVolume(), 1.0f);
}

}  // namespace
}  // namespace hf
