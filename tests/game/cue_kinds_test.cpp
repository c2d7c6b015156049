// The game's sound designs: deterministic, at the requested level, sounding like what they are
// named (measured as envelopes and frequency content, since nobody listens in CI), and the
// shipped cue list unchanged sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/audio/CueKinds.h"
#include "tests/audio/AudioTestSupport.h"

namespace hf {
namespace {

using test::Energy;
using test::ToneEnergy;

const char* const kKinds[] = {"rifle_shot", "explosion", "radio_chatter", "ui_click", "engine_hum"};

class CueKinds : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because each test looks kinds up by name.
    static void SetUpTestSuite() { RegisterCueKinds(); }
};

// Seed, pitch and gain are the only parameters set; the rest, including the duration, keep their
// defaults. The kind doubles as the clip's name.
std::shared_ptr<AudioClip> Make(const char* kind, uint64_t seed, float pitch = 1.0f, float gain = 0.9f) {
    SynthParams p;
    p.seed = seed;
    p.pitch = pitch;
    p.gain = gain;
    return Synth::Generate(kind, kind, p);
}

// Adds the tone energy at evenly spaced probe frequencies, both ends included, so the sum grows
// with the number of probes. Compare bands only with equal probe counts, or divide by the count:
// 600 to 2000 in steps of 20 is 71 probes.
double Band(const std::vector<float>& x, int rate, double lo, double hi, double step) {
    double sum = 0;
    for (double f = lo; f <= hi; f += step) sum += ToneEnergy(x, rate, f);
    return sum;
}

TEST_F(CueKinds, EveryKindIsDeterministicAtItsLengthAndLevel) {
    // Records the first value after seeding, then seeds again. If any sound drew from the shared
    // generator, the value read at the end would be a later one in the sequence and differ.
    Random::InitState(77);
    const float before = Random::value();
    Random::InitState(77);
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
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
        // The loudest sample must match the requested gain, so a cue's level follows from its
        // recipe and not from its seed.
        EXPECT_NEAR(peak, 0.7f, 1e-4f);
        EXPECT_EQ(Make(kind, 5, 1.0f, 0.7f)->data(), a->data()) << "same seed, same samples";
        EXPECT_NE(Make(kind, 6, 1.0f, 0.7f)->data(), a->data()) << "the seed must matter";
    }
    EXPECT_EQ(Random::value(), before) << "making sounds moved the game's random sequence";
}

TEST_F(CueKinds, RifleShotIsASharpAttackThatDiesAway) {
    for (uint64_t seed : {1u, 101u, 102u, 9999u}) {
        SCOPED_TRACE(seed);
        auto clip = Make("rifle_shot", seed);
        const auto& x = clip->data();
        size_t peakAt = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > std::fabs(x[peakAt])) peakAt = i;
        // 441 samples at 44100 a second are 10 ms. The search uses a strict comparison, so among
        // equal peaks the earliest counts.
        EXPECT_LT(peakAt, 441u) << "the loudest moment must be within 10 ms";
        EXPECT_GT(Energy(x, 44100, 0, 0.05), 5 * Energy(x, 44100, 0.4, 0.9));
        EXPECT_LT(Energy(x, 44100, 0.85, 0.9), 1e-3 * Energy(x, 44100, 0, 0.05));
    }
}

TEST_F(CueKinds, ExplosionIsLowAndRumblesOn) {
    for (uint64_t seed : {1u, 301u, 302u}) {
        SCOPED_TRACE(seed);
        auto clip = Make("explosion", seed);
        const auto& x = clip->data();
        // Takes exactly the first second, so the clip must hold at least 44100 samples.
        std::vector<float> first(x.begin(), x.begin() + 44100);
        // Both bands use ten probes, so the sums can be compared without dividing.
        EXPECT_GT(Band(first, 44100, 30, 120, 10), 20 * Band(first, 44100, 3000, 3090, 10));
        EXPECT_GT(Energy(x, 44100, 1.0, 2.0), 0.02 * Energy(x, 44100, 0, 0.5)) << "no rumble after a second";
    }
}

TEST_F(CueKinds, RadioChatterIsBandLimitedWithPausesBetweenWords) {
    for (uint64_t seed : {1u, 401u, 402u, 403u, 404u, 12345u}) {
        SCOPED_TRACE(seed);
        auto clip = Make("radio_chatter", seed);
        const auto& x = clip->data();
        // The divisors are the probe counts of each band, which turns the sums into averages;
        // otherwise the wider voice band would win by its width alone.
        const double voiceBand = Band(x, 44100, 600, 2000, 20) / 71, lowEnd = Band(x, 44100, 40, 120, 20) / 5;
        EXPECT_GT(voiceBand, 30 * lowEnd) << "a radio does not carry the low end";
        // 30 ms windows: speech comes in bursts, so some windows are far quieter than the loudest.
        double loudest = 0, quietest = 1e9;
        // Windows start every 10 ms and overlap, so a short pause is not missed between two of
        // them. The first 0.1 s and last 0.15 s are left out, since a quiet beginning or end would
        // pass for a pause between words.
        for (double t = 0.1; t + 0.03 < clip->length() - 0.15; t += 0.01) {
            double e = Energy(x, 44100, t, t + 0.03);
            loudest = std::max(loudest, e);
            quietest = std::min(quietest, e);
        }
        EXPECT_LT(quietest, 0.1 * loudest);
    }
}

TEST_F(CueKinds, UiClickIsShortAndBright) {
    for (float pitch : {0.8f, 1.0f, 1.3f}) {
        SCOPED_TRACE(pitch);
        auto clip = Make("ui_click", 3, pitch);
        const auto& x = clip->data();
        EXPECT_GT(Energy(x, 44100, 0, 0.025), 0.95 * Energy(x, 44100, 0, 1));
        // The probes scale with pitch so they stay on the same part of the sound: at 1.3 they sit
        // at 2340 and 780 Hz.
        EXPECT_GT(ToneEnergy(x, 44100, 1800 * pitch), 10 * ToneEnergy(x, 44100, 600 * pitch));
    }
}

TEST_F(CueKinds, EngineHumLoopsWithoutASeamAtItsPitch) {
    for (float pitch : {0.5f, 1.0f, 1.4f}) {
        SCOPED_TRACE(pitch);
        auto clip = Make("engine_hum", 8, pitch);
        const auto& x = clip->data();
        float maxStep = 0;
        // When the clip loops, the last sample is followed by the first. That jump may be no
        // larger than the biggest step already inside the clip, or it would stand out as a click.
        for (size_t i = 1; i < x.size(); ++i) maxStep = std::max(maxStep, std::fabs(x[i] - x[i - 1]));
        EXPECT_LE(std::fabs(x.front() - x.back()), maxStep) << "the loop point clicks";
        const double f0 = 45.0 * pitch;
        // 1.33 times the base is not a whole multiple of it, so the comparison probe avoids the
        // harmonics. At pitch 1.4 the probes are 63 Hz and about 84 Hz.
        EXPECT_GT(ToneEnergy(x, 44100, f0), 20 * ToneEnergy(x, 44100, f0 * 1.33));
    }
}

// Hashes the exact bit pattern of each sample, so even a change in the last bit shows. It mixes 32
// bits at a time, where textbook FNV takes single bytes, and the recorded table depends on this
// mixing and these constants. The multiplication is meant to wrap at 64 bits.
uint64_t Fnv(const std::vector<float>& x) {
    uint64_t h = 1469598103934665603ull;
    for (float v : x) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

// The shipped cue list must load in full (a typo there silences a sound in the game), and a
// change to a design must be deliberate: the hashes are of the samples every shipped cue had
// when the designs moved out of the engine, and they change only with this table.
TEST_F(CueKinds, ShippedCuesAllGenerateTheirRecordedSamples) {
    // Maps a cue's name to its sample count and hash. At 44100 samples a second, 39690 samples are
    // 0.9 s.
    const std::map<std::string, std::pair<size_t, uint64_t>> recorded = {
        {"rifle_shot_1", {39690u, 0x74f94aef1d5516f0ull}},
        {"rifle_shot_2", {39690u, 0xf9c871819dbd16d9ull}},
        {"rifle_shot_3", {39690u, 0x92b9648f9bc25b7dull}},
        {"enemy_shot", {39690u, 0xdc118b5b925aa770ull}},
        {"explosion_1", {132300u, 0x134e993fc1abad3cull}},
        {"explosion_2", {154350u, 0x34e4eac3dae6f8a6ull}},
        {"explosion_small", {79380u, 0x0c59f0ee75ac672cull}},
        {"radio_chatter_1", {97020u, 0x5eb1b43e7470bfc7ull}},
        {"radio_chatter_2", {123480u, 0x6139a1e40f2c65fcull}},
        {"radio_chatter_3", {70560u, 0xdb0dc77afab4fec0ull}},
        {"radio_chatter_4", {141120u, 0xa27f883d16a9e022ull}},
        {"ui_click", {2646u, 0x8a79a808fa439f7dull}},
        {"ui_click_play", {3528u, 0xdc5745977305dc7eull}},
        {"ui_click_soft", {2646u, 0xe1e54d8f8f689b00ull}},
        {"engine_hum_truck", {88200u, 0x14ebeec3c8df7644ull}},
        {"engine_hum_heli", {88200u, 0xa6ea337c1b0266daull}},
        {"engine_hum_boat", {88200u, 0x4e459bcfd582c1d1ull}},
        {"head_shot", {15435u, 0x8488462bc4fead7full}},
        {"soldier_death", {26460u, 0x9c7c49eb6bd70049ull}},
    };
    std::ifstream in(std::string(HOLDFAST_SOURCE_DIR) + "/content/audio/cues.json");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<SynthRecipe> recipes;
    std::string error;
    ASSERT_TRUE(Synth::ParseRecipes(text.str(), recipes, &error)) << error;
    // An empty list would skip the loop and pass without checking a single cue.
    EXPECT_FALSE(recipes.empty());
    for (const SynthRecipe& r : recipes) {
        SCOPED_TRACE(r.name);
        // A fresh capture for each recipe ties any logged message to the cue named in the trace.
        LogCapture log;
        auto clip = Synth::Generate(r);
        ASSERT_TRUE(clip);
        // A duration of zero or less means the recipe leaves the length to its kind.
        float want = r.params.duration > 0 ? r.params.duration : Synth::DefaultDuration(r.kind);
        EXPECT_NEAR(clip->length(), want, 1e-3);
        // gtest evaluates the streamed message only on failure, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
        auto it = recorded.find(r.name);
        if (it == recorded.end()) continue;  // a cue added since; its length and level are checked above
        // Checked apart from the hash, so a changed length can be told from changed samples.
        EXPECT_EQ(clip->data().size(), it->second.first);
        EXPECT_EQ(Fnv(clip->data()), it->second.second) << "the samples changed";
    }
}

}  // namespace
}  // namespace hf
