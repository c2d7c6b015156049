// The synthesiser's frame: kinds registered by name, recipe values clamped before a generator
// runs and its result scaled to the requested peak after, the recipe reader, and the voices.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/Synth.h"
#include "engine/audio/SynthVoices.h"
#include "engine/core/Log.h"

namespace hf {
namespace {

// A test kind: a decaying noise burst that also records what it was given.
SynthContext lastContext;
// Copies the context it was called with into lastContext, so a test can read what reached the
// generator once Generate has returned. The seed alone decides the noise.
std::vector<float> Burst(const SynthContext& c) {
    lastContext = c;
    SynthVoices::Rng rng(c.params.seed);
    std::vector<float> x(c.frames);
    // The envelope falls to 1/e in 10 ms whatever the rate: at 22050 Hz that is about sample 220,
    // since 220 / 22050 / 0.01 is close to 1.
    for (size_t i = 0; i < x.size(); ++i) x[i] = rng.Bipolar() * std::exp(-static_cast<float>(i) / c.rate / 0.01f);
    return x;
}

class SynthTest : public ::testing::Test {
protected:
    // Registers once for the whole suite, so each test here finds the kind present; 0.25 is the
    // length in seconds used when a recipe gives no duration.
    static void SetUpTestSuite() { Synth::RegisterKind("test_burst", 0.25f, Burst); }
};

TEST_F(SynthTest, AKindMakesClipsAtItsLengthLevelAndSeed) {
    SynthParams p;
    p.seed = 9;
    p.gain = 0.6f;
    p.sampleRate = 22050;
    auto a = Synth::Generate("test_burst", "a", p);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "a");
    EXPECT_EQ(a->frequency(), 22050);
    EXPECT_NEAR(a->length(), 0.25f, 1e-3) << "no duration: the kind's natural length";
    // 0.25 s at 22050 Hz is 5512.5 frames, which becomes 5513. The clip is then about 0.02 ms
    // longer than asked, within the tolerance above.
    EXPECT_EQ(lastContext.frames, 5513u);
    EXPECT_FLOAT_EQ(lastContext.rate, 22050.0f);
    float peak = 0;
    for (float v : a->data()) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.6f, 1e-5f) << "the result is scaled to the recipe's gain";

    SynthRecipe r{"b", "test_burst", p};
    EXPECT_EQ(Synth::Generate(r)->data(), a->data()) << "same seed, same samples";
    r.params.seed = 10;
    // A duration in the recipe replaces the natural one: 0.1 s is 2205 frames at this rate.
    r.params.duration = 0.1f;
    auto c = Synth::Generate(r);
    EXPECT_NE(c->data(), a->data());
    EXPECT_NEAR(c->length(), 0.1f, 1e-3);

    EXPECT_TRUE(Synth::HasKind("test_burst"));
    EXPECT_FLOAT_EQ(Synth::DefaultDuration("test_burst"), 0.25f);
    auto names = Synth::KindNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "test_burst"), names.end());
}

TEST_F(SynthTest, OutOfRangeParametersAreClampedWithAWarning) {
    LogCapture log;
    SynthParams p;
    p.duration = 1000.0f;
    p.pitch = -2.0f;
    p.gain = 5.0f;
    p.sampleRate = 10;
    auto clip = Synth::Generate("test_burst", "odd", p);
    ASSERT_TRUE(clip);
    // Duration is cut to the 30 s limit, while the other three come back as 1.0, 0.9 and 44100 in
    // place of the rejected values. The clip is still made.
    EXPECT_FLOAT_EQ(clip->length(), 30.0f);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_FLOAT_EQ(lastContext.params.pitch, 1.0f) << "the generator sees the clamped values";
    EXPECT_FLOAT_EQ(lastContext.params.gain, 0.9f);
    EXPECT_TRUE(log.Contains("duration capped"));
    EXPECT_TRUE(log.Contains("pitch out of range"));
    EXPECT_TRUE(log.Contains("gain out of range"));
    EXPECT_TRUE(log.Contains("sample rate"));
}

TEST_F(SynthTest, UnknownKindsAndFaultyRegistrationsAreReported) {
    LogCapture log;
    EXPECT_EQ(Synth::Generate("laser", "pew"), nullptr);
    EXPECT_TRUE(log.Contains("'pew': no kind named 'laser'"));
    EXPECT_FLOAT_EQ(Synth::DefaultDuration("laser"), 0.0f);

    // An empty name, a null generator and 31 s against the 30 s limit are each refused. "silent"
    // is accepted, as its empty result shows only when it runs, so three reports are expected.
    Synth::RegisterKind("", 1.0f, Burst);
    Synth::RegisterKind("no_generator", 1.0f, nullptr);
    Synth::RegisterKind("too_long", 31.0f, Burst);
    Synth::RegisterKind("silent", 1.0f, [](const SynthContext&) { return std::vector<float>{}; });
    EXPECT_EQ(log.Count("Synth::RegisterKind"), 3);
    EXPECT_FALSE(Synth::HasKind("no_generator"));
    EXPECT_FALSE(Synth::HasKind("too_long"));
    EXPECT_EQ(Synth::Generate("silent", "quiet"), nullptr);
    EXPECT_TRUE(log.Contains("made no samples"));
}

TEST(SynthVoices, EchoAddsDelayedCopiesOfTheDrySignal) {
    SynthBuffer b = {1, 0, 0, 0, 0, 0};
    // A tap is a delay in samples and a gain. Were the taps to feed on each other, the 0.5 at
    // index 2 would return as 0.25 at index 4, where 0 is expected.
    SynthVoices::Echo(b, {{2, 0.5f}, {3, 0.25f}});
    EXPECT_EQ(b, (SynthBuffer{1, 0, 0.5f, 0.25f, 0, 0})) << "taps echo the dry signal, not each other";
    SynthBuffer silence(4, 0.0f);
    // The peak is 0 here, so no factor can bring it to 1.0; dividing by it would fill the buffer
    // with NaN.
    SynthVoices::Normalize(silence, 1.0f);
    EXPECT_EQ(silence, SynthBuffer(4, 0.0f));
}

TEST(SynthRecipes, ParseEveryField) {
    std::vector<SynthRecipe> recipes;
    std::string error;
    // The first seed is the largest 64-bit value, 2^64 - 1. A double can't hold it exactly, so it
    // must be read as an integer.
    ASSERT_TRUE(Synth::ParseRecipes(R"({"clips": [
        {"name": "a", "kind": "explosion", "seed": 18446744073709551615, "duration": 1.5, "pitch": 0.8,
         "gain": 0.5, "sampleRate": 22050},
        {"name": "b", "kind": "ui_click"}]})",
                                    recipes, &error))
        << error;
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].kind, "explosion");
    EXPECT_EQ(recipes[0].params.seed, 18446744073709551615ull);
    EXPECT_FLOAT_EQ(recipes[0].params.duration, 1.5f);
    EXPECT_FLOAT_EQ(recipes[0].params.pitch, 0.8f);
    EXPECT_FLOAT_EQ(recipes[0].params.gain, 0.5f);
    EXPECT_EQ(recipes[0].params.sampleRate, 22050);
    EXPECT_EQ(recipes[1].kind, "ui_click");
    // An entry with just a name and a kind is enough; a field left out keeps its SynthParams
    // default.
    EXPECT_EQ(recipes[1].params.seed, SynthParams{}.seed);
}

TEST(SynthRecipes, ErrorsNameTheEntryAndTheFault) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message is a fragment to be found in the error, not the whole text. Entries are counted
    // from 0, and the name joins the index once it has been read.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "\"clips\" array"},
        {R"({"clips": {}})", "\"clips\" array"},
        {R"({"clips": [3]})", "clips[0]: expected an object"},
        {R"({"clips": [{"kind": "ui_click"}]})", "clips[0]: \"name\""},
        {R"({"clips": [{"name": "x"}]})", "clips[0] 'x': \"kind\""},
        {R"({"clips": [{"name": "x", "kind": ""}]})", "clips[0] 'x': \"kind\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click"}, {"name": "x", "kind": "ui_click"}]})",
         "clips[1] 'x': duplicate name"},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "seed": -1}]})", "\"seed\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "seed": "7"}]})", "\"seed\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "duration": 0}]})", "\"duration\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "duration": 31}]})", "\"duration\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "pitch": 0}]})", "\"pitch\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "gain": 1.5}]})", "\"gain\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "sampleRate": 44100.5}]})", "\"sampleRate\""},
        {R"({"clips": [{"name": "x", "kind": "ui_click", "sampleRate": 1000}]})", "\"sampleRate\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Starts with one entry, so that the empty check proves a failed parse clears the caller's
        // list.
        std::vector<SynthRecipe> recipes{SynthRecipe{}};
        std::string error;
        EXPECT_FALSE(Synth::ParseRecipes(c.json, recipes, &error));
        EXPECT_TRUE(recipes.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace hf
