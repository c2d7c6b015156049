// Generated cues: deterministic, at the requested level, and sounding like what they are named
// (measured as envelopes and frequency content, since nobody listens in CI).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "AudioTestSupport.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace hf {
namespace {

using test::Energy;
using test::ToneEnergy;

const SynthKind kKinds[] = {SynthKind::RifleShot, SynthKind::Explosion, SynthKind::RadioChatter, SynthKind::UiClick,
                            SynthKind::EngineHum};

std::shared_ptr<AudioClip> Make(SynthKind kind, uint64_t seed, float pitch = 1.0f, float gain = 0.9f) {
    SynthRecipe r;
    r.name = Synth::KindName(kind);
    r.kind = kind;
    r.params.seed = seed;
    r.params.pitch = pitch;
    r.params.gain = gain;
    return Synth::Generate(r);
}

double Band(const std::vector<float>& x, int rate, double lo, double hi, double step) {
    double sum = 0;
    for (double f = lo; f <= hi; f += step) sum += ToneEnergy(x, rate, f);
    return sum;
}

TEST(SynthTest, EveryCueIsDeterministicAtItsLengthAndLevel) {
    Random::InitState(77);
    const float before = Random::value();
    Random::InitState(77);
    for (SynthKind kind : kKinds) {
        SCOPED_TRACE(Synth::KindName(kind));
        auto a = Make(kind, 5, 1.0f, 0.7f);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->channels(), 1);
        EXPECT_EQ(a->frequency(), 44100);
        EXPECT_NEAR(a->length(), Synth::DefaultDuration(kind), 1e-3);
        float peak = 0;
        for (float v : a->data()) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_NEAR(peak, 0.7f, 1e-4f);
        EXPECT_EQ(Make(kind, 5, 1.0f, 0.7f)->data(), a->data()) << "same seed, same samples";
        EXPECT_NE(Make(kind, 6, 1.0f, 0.7f)->data(), a->data()) << "the seed must matter";
    }
    EXPECT_EQ(Random::value(), before) << "making sounds moved the game's random sequence";
}

TEST(SynthTest, RifleShotIsASharpAttackThatDiesAway) {
    for (uint64_t seed : {1u, 101u, 102u, 9999u}) {
        SCOPED_TRACE(seed);
        auto clip = Make(SynthKind::RifleShot, seed);
        const auto& x = clip->data();
        size_t peakAt = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > std::fabs(x[peakAt])) peakAt = i;
        EXPECT_LT(peakAt, 441u) << "the loudest moment must be within 10 ms";
        EXPECT_GT(Energy(x, 44100, 0, 0.05), 5 * Energy(x, 44100, 0.4, 0.9));
        EXPECT_LT(Energy(x, 44100, 0.85, 0.9), 1e-3 * Energy(x, 44100, 0, 0.05));
    }
}

TEST(SynthTest, ExplosionIsLowAndRumblesOn) {
    for (uint64_t seed : {1u, 301u, 302u}) {
        SCOPED_TRACE(seed);
        auto clip = Make(SynthKind::Explosion, seed);
        const auto& x = clip->data();
        std::vector<float> first(x.begin(), x.begin() + 44100);
        EXPECT_GT(Band(first, 44100, 30, 120, 10), 20 * Band(first, 44100, 3000, 3090, 10));
        EXPECT_GT(Energy(x, 44100, 1.0, 2.0), 0.02 * Energy(x, 44100, 0, 0.5)) << "no rumble after a second";
    }
}

TEST(SynthTest, RadioChatterIsBandLimitedWithPausesBetweenWords) {
    for (uint64_t seed : {1u, 401u, 402u, 403u, 404u, 12345u}) {
        SCOPED_TRACE(seed);
        auto clip = Make(SynthKind::RadioChatter, seed);
        const auto& x = clip->data();
        const double voiceBand = Band(x, 44100, 600, 2000, 20) / 71, lowEnd = Band(x, 44100, 40, 120, 20) / 5;
        EXPECT_GT(voiceBand, 30 * lowEnd) << "a radio does not carry the low end";
        // 30 ms windows: speech comes in bursts, so some windows are far quieter than the loudest.
        double loudest = 0, quietest = 1e9;
        for (double t = 0.1; t + 0.03 < clip->length() - 0.15; t += 0.01) {
            double e = Energy(x, 44100, t, t + 0.03);
            loudest = std::max(loudest, e);
            quietest = std::min(quietest, e);
        }
        EXPECT_LT(quietest, 0.1 * loudest);
    }
}

TEST(SynthTest, UiClickIsShortAndBright) {
    for (float pitch : {0.8f, 1.0f, 1.3f}) {
        SCOPED_TRACE(pitch);
        auto clip = Make(SynthKind::UiClick, 3, pitch);
        const auto& x = clip->data();
        EXPECT_GT(Energy(x, 44100, 0, 0.025), 0.95 * Energy(x, 44100, 0, 1));
        EXPECT_GT(ToneEnergy(x, 44100, 1800 * pitch), 10 * ToneEnergy(x, 44100, 600 * pitch));
    }
}

TEST(SynthTest, EngineHumLoopsWithoutASeamAtItsPitch) {
    for (float pitch : {0.5f, 1.0f, 1.4f}) {
        SCOPED_TRACE(pitch);
        auto clip = Make(SynthKind::EngineHum, 8, pitch);
        const auto& x = clip->data();
        float maxStep = 0;
        for (size_t i = 1; i < x.size(); ++i) maxStep = std::max(maxStep, std::fabs(x[i] - x[i - 1]));
        EXPECT_LE(std::fabs(x.front() - x.back()), maxStep) << "the loop point clicks";
        const double f0 = 45.0 * pitch;
        EXPECT_GT(ToneEnergy(x, 44100, f0), 20 * ToneEnergy(x, 44100, f0 * 1.33));
    }
}

TEST(SynthTest, OutOfRangeParametersAreClampedWithAWarning) {
    LogCapture log;
    SynthParams p;
    p.duration = 1000.0f;
    p.pitch = -2.0f;
    p.gain = 5.0f;
    p.sampleRate = 10;
    auto clip = Synth::UiClick("odd", p);
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length(), 30.0f);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_TRUE(log.Contains("duration capped"));
    EXPECT_TRUE(log.Contains("pitch out of range"));
    EXPECT_TRUE(log.Contains("gain out of range"));
    EXPECT_TRUE(log.Contains("sample rate"));
}

TEST(SynthTest, RecipesParseEveryField) {
    std::vector<SynthRecipe> recipes;
    std::string error;
    ASSERT_TRUE(Synth::ParseRecipes(R"({"clips": [
        {"name": "a", "kind": "explosion", "seed": 18446744073709551615, "duration": 1.5, "pitch": 0.8,
         "gain": 0.5, "sampleRate": 22050},
        {"name": "b", "kind": "ui_click"}]})",
                                    recipes, &error))
        << error;
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].kind, SynthKind::Explosion);
    EXPECT_EQ(recipes[0].params.seed, 18446744073709551615ull);
    EXPECT_FLOAT_EQ(recipes[0].params.duration, 1.5f);
    EXPECT_FLOAT_EQ(recipes[0].params.pitch, 0.8f);
    EXPECT_FLOAT_EQ(recipes[0].params.gain, 0.5f);
    EXPECT_EQ(recipes[0].params.sampleRate, 22050);
    EXPECT_EQ(recipes[1].kind, SynthKind::UiClick);
    EXPECT_EQ(recipes[1].params.seed, SynthParams{}.seed);
    EXPECT_EQ(Synth::Generate(recipes[0])->frequency(), 22050);
}

TEST(SynthTest, RecipeErrorsNameTheEntryAndTheFault) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "\"clips\" array"},
        {R"({"clips": {}})", "\"clips\" array"},
        {R"({"clips": [3]})", "clips[0]: expected an object"},
        {R"({"clips": [{"kind": "ui_click"}]})", "clips[0]: \"name\""},
        {R"({"clips": [{"name": "x"}]})", "clips[0] 'x': \"kind\""},
        {R"({"clips": [{"name": "x", "kind": "laser"}]})", "unknown kind \"laser\""},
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
        std::vector<SynthRecipe> recipes{SynthRecipe{}};
        std::string error;
        EXPECT_FALSE(Synth::ParseRecipes(c.json, recipes, &error));
        EXPECT_TRUE(recipes.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The shipped cue list must load in full: a typo there silences a sound in the game.
TEST(SynthTest, ShippedCuesAllGenerate) {
    std::ifstream in(std::string(HOLDFAST_SOURCE_DIR) + "/content/audio/cues.json");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<SynthRecipe> recipes;
    std::string error;
    ASSERT_TRUE(Synth::ParseRecipes(text.str(), recipes, &error)) << error;
    EXPECT_FALSE(recipes.empty());
    for (const SynthRecipe& r : recipes) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        auto clip = Synth::Generate(r);
        ASSERT_TRUE(clip);
        float want = r.params.duration > 0 ? r.params.duration : Synth::DefaultDuration(r.kind);
        EXPECT_NEAR(clip->length(), want, 1e-3);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    }
}

}  // namespace
}  // namespace hf
