/*
 * Points OpenAL Soft at its wave-file writer for the whole test process and supplies the tones and
 * measurements the audio tests use. A global environment creates a scratch folder, stores its path
 * behind Dir(), and writes a configuration there that names the recording, so WaveFile() and
 * ScratchDir() depend on that setup having run. Once a test has closed the device, ReadWave turns
 * the recording into a Wave. Power, ChannelRms and CrossingRate then convert seconds to frames
 * with FrameAt and work on half-open frame ranges, while ToneEnergy and Energy take plain sample
 * vectors.
 */
#include "AudioTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "tests/support/TempDir.h"

namespace hf::test {

namespace {

// A function-local static is built on first use, so it does not depend on initialisation order
// between source files. The path is empty until SetUp assigns it.
std::filesystem::path& Dir() {
    static std::filesystem::path dir;
    return dir;
}

// OpenAL Soft reads its configuration once, at the first call into the library, so this has
// to run before any test. Each test process records into its own file: ctest runs them side
// by side. Float output with no limiter or dither keeps levels exact.
class WaveWriterEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        _scratch = std::make_unique<hf::test::TempDir>("hf_audio");
        // Has to precede the configuration text below, because WaveFile() builds the recording's
        // path from Dir().
        Dir() = _scratch->path();
        std::filesystem::path conf = Dir() / "alsoft.conf";
        std::ofstream out(conf);
        out << "[general]\n"
               "drivers = wave\n"
               "channels = stereo\n"
               "sample-type = float32\n"
               "frequency = 44100\n"
               "period_size = 512\n"
               "output-limiter = false\n"
               "dither = false\n"
               "hrtf = false\n"
               "stereo-mode = speakers\n"
               "stereo-encoding = panpot\n"
               "[wave]\n"
               "file = "
            << WaveFile().string() << "\n";
        // Closing flushes the text to disk before the library can be told to read it. The final 1
        // in the setenv calls overrides values inherited from the shell.
        out.close();
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override { _scratch.reset(); }

private:
    std::unique_ptr<hf::test::TempDir> _scratch;
};

// Registration happens during static initialisation, ahead of the test run. GoogleTest takes
// ownership of the environment, hence no delete.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WaveWriterEnvironment);

// Truncates to a whole frame and clamps to the recording: 0.25 s at 44100 Hz is frame 11025, and a
// time past the end gives frames(). Handling t <= 0 first keeps a negative value from being cast
// to size_t.
size_t FrameAt(const Wave& w, double t) {
    if (t <= 0) return 0;
    return std::min(w.frames(), static_cast<size_t>(t * w.rate));
}

}  // namespace

std::filesystem::path ScratchDir() { return Dir(); }
std::filesystem::path WaveFile() { return Dir() / "mix.wav"; }

std::shared_ptr<AudioClip> Tone(float hz, float seconds, float amplitude, int channels, int rate) {
    size_t frames = static_cast<size_t>(seconds * static_cast<float>(rate));
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return AudioClip::FromSamples("tone", std::move(s), channels, rate);
}

Wave ReadWave(const std::filesystem::path& file) {
    Wave w;
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.data.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // Counts frames, not single samples. The resize after it drops frames the header announced but
    // the decoder did not deliver.
    sf_count_t got = sf_readf_float(f, w.data.data(), info.frames);
    w.data.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    sf_close(f);
    return w;
}

// Divides by frames, not by frames times channels, so a steady 0.3 on both stereo channels gives
// 0.09 + 0.09 = 0.18.
double Power(const Wave& w, double from, double to) {
    size_t a = FrameAt(w, from), b = FrameAt(w, to);
    if (b <= a) return 0.0;
    double acc = 0;
    for (size_t i = a; i < b; ++i)
        for (int c = 0; c < w.channels; ++c) acc += static_cast<double>(w.At(i, c)) * w.At(i, c);
    return acc / static_cast<double>(b - a);
}

double ChannelRms(const Wave& w, int channel, double from, double to) {
    size_t a = FrameAt(w, from), b = FrameAt(w, to);
    if (b <= a) return 0.0;
    double acc = 0;
    for (size_t i = a; i < b; ++i) acc += static_cast<double>(w.At(i, channel)) * w.At(i, channel);
    return std::sqrt(acc / static_cast<double>(b - a));
}

double Onset(const Wave& w, double threshold, double from) {
    for (size_t i = FrameAt(w, from); i < w.frames(); ++i)
        for (int c = 0; c < w.channels; ++c)
            if (std::fabs(w.At(i, c)) > threshold) return static_cast<double>(i) / w.rate;
    return -1.0;
}

double LastSound(const Wave& w, double threshold) {
    // The test comes before the decrement, so the unsigned index runs from frames() - 1 down to 0
    // without wrapping, and an empty recording skips the loop.
    for (size_t i = w.frames(); i-- > 0;)
        for (int c = 0; c < w.channels; ++c)
            if (std::fabs(w.At(i, c)) > threshold) return static_cast<double>(i) / w.rate;
    return -1.0;
}

// A sine crosses upward once per period, so the result approximates its frequency. The count is
// whole, which limits resolution to one over the window: 0.16 s gives steps of 6.25 per second.
double CrossingRate(const Wave& w, double from, double to) {
    size_t a = FrameAt(w, from), b = FrameAt(w, to);
    if (b <= a + 1) return 0.0;
    int n = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (w.At(i - 1, 0) < 0.0f && w.At(i, 0) >= 0.0f) ++n;
    return n / (static_cast<double>(b - a) / w.rate);
}

double ToneEnergy(const std::vector<float>& x, int rate, double hz) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude at hz, divided by the sample count. A sine of amplitude A at that
    // frequency, over whole cycles, gives about A * A * N / 4, so compare vectors of equal length.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(x.size());
}

// A plain sum, not a mean, so it grows with the window. Times are clamped to the vector, and a
// window that ends before it starts gives 0.
double Energy(const std::vector<float>& x, int rate, double from, double to) {
    size_t a = std::min(x.size(), static_cast<size_t>(std::max(0.0, from) * rate));
    size_t b = std::min(x.size(), static_cast<size_t>(std::max(0.0, to) * rate));
    double acc = 0;
    for (size_t i = a; i < b; ++i) acc += static_cast<double>(x[i]) * x[i];
    return acc;
}

}  // namespace hf::test
