// Audio components built from template data, as scenes will build them.
#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"

namespace hf {
namespace {

// Every test gets its own World, while the clip library, the prefab cache and the device name sit
// behind static calls and would carry over from one test to the next. SetUp and TearDown therefore
// both reset them, so a clip or template left by another test cannot satisfy a lookup here.
class AudioDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAudioComponents();
        AudioSystem::SetDeviceName("no such device");
        AudioClips::Clear();
        Prefabs::ClearCache();
        world = std::make_unique<World>();
    }
    // The world goes first, so its sources are gone before the clip library they draw from is
    // emptied.
    void TearDown() override {
        world.reset();
        AudioSystem::SetDeviceName("");
        Prefabs::ClearCache();
        AudioClips::Clear();
    }
    // Parses and instantiates in one go. A template that does not parse is recorded as a failure
    // with the parser's message and gives null, and a failed Instantiate gives null too, so
    // callers assert on the result before using it.
    GameObject* Build(const std::string& json) {
        std::string error;
        Prefab p = Prefabs::FromJsonText("test", json, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p) : nullptr;
    }
    std::unique_ptr<World> world;
};

TEST_F(AudioDataTest, TemplateFieldsReachTheSourceBeforeItWakes) {
    // The clip has to be in the library before Build runs, because the template holds only its
    // name and the load turns that name into the library's clip.
    AudioClips::Add(AudioClip::FromSamples("truck_hum", std::vector<float>(4410, 0.1f), 1, 44100));
    GameObject* g = Build(R"({"root": {"name": "Truck", "components": [
        {"type": "AudioSource", "clip": "truck_hum", "volume": 0.4, "pitch": 1.2, "loop": true,
         "playOnAwake": true, "spatialBlend": 1, "minDistance": 5, "maxDistance": 80, "mute": false,
         "outputAudioMixerGroup": "SFX"}],
        "children": [{"name": "Cab", "components": [{"type": "AudioListener"}]}]}})");
    ASSERT_NE(g, nullptr);
    auto* s = g->GetComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->clip);
    EXPECT_EQ(s->clip, AudioClips::Find("truck_hum")) << "the clip library resolves the name";
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_FLOAT_EQ(s->pitch, 1.2f);
    EXPECT_TRUE(s->loop);
    EXPECT_FLOAT_EQ(s->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(s->minDistance, 5.0f);
    EXPECT_FLOAT_EQ(s->maxDistance, 80.0f);
    EXPECT_EQ(s->outputAudioMixerGroup, AudioMixer::FindGroup("SFX"));
    EXPECT_TRUE(s->isPlaying()) << "playOnAwake must see the loaded clip";
    EXPECT_NE(g->GetComponentInChildren<AudioListener>(), nullptr);

    // Copies a live object instead of a template. The copy must refer to the same clip and mixer
    // group as the original, and it starts playing without a Play call.
    GameObject* copy = Instantiate(g);
    auto* c = copy->GetComponent<AudioSource>();
    EXPECT_EQ(c->clip, s->clip);
    EXPECT_EQ(c->outputAudioMixerGroup, s->outputAudioMixerGroup);
    EXPECT_TRUE(c->isPlaying());
}

// A name that resolves to nothing is not a load error: the object is still built, the field stays
// null and the log names the missing entry. With no clip, the source does not play.
TEST_F(AudioDataTest, UnknownClipAndGroupNamesWarnAndLeaveDefaults) {
    LogCapture log;
    GameObject* g = Build(R"({"root": {"name": "Crate", "components": [
        {"type": "AudioSource", "clip": "no_such_clip", "outputAudioMixerGroup": "Nowhere"}]}})");
    ASSERT_NE(g, nullptr);
    auto* s = g->GetComponent<AudioSource>();
    EXPECT_EQ(s->clip, nullptr);
    EXPECT_EQ(s->outputAudioMixerGroup, nullptr);
    EXPECT_TRUE(log.Contains("no clip named 'no_such_clip'"));
    EXPECT_TRUE(log.Contains("no mixer group named 'Nowhere'"));
    EXPECT_FALSE(s->isPlaying());
}

// A value of the wrong JSON type is treated more strictly than an unknown name. The template
// itself parses, and the mismatch surfaces only in Instantiate, which returns null and leaves no
// partly filled object to the caller.
TEST_F(AudioDataTest, AClipNameOfTheWrongTypeFailsTheLoad) {
    std::string error;
    Prefab p = Prefabs::FromJsonText("bad", R"({"root": {"name": "X", "components": [
        {"type": "AudioSource", "clip": 42}]}})", &error);
    ASSERT_TRUE(p);
    // Capture begins after the parse, so the line matched below can only come from Instantiate.
    LogCapture log;
    EXPECT_EQ(Instantiate(p), nullptr);
    // The load names the component and the field and says what was wrong with the value.
    EXPECT_TRUE(log.Contains("'bad': object '.', component 'AudioSource', field 'clip': expected a string, got number 42"))
        << (log.lines().empty() ? std::string("no log line") : log.lines().back().text);
}

}  // namespace
}  // namespace hf
