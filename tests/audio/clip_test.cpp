// Clips from samples and files, and the library that resolves clip names from scene data.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "AudioTestSupport.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/audio/SynthVoices.h"
#include "engine/core/Log.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// Writes a sine of `frames` frames with libsndfile; the same value on every channel.
void WriteSine(const fs::path& file, int format, int channels, int rate, int frames, float amplitude = 0.5f) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this helper alone, which is why it must return void; the calling test
    // carries on.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * i / rate);
    // Takes a frame count, not a sample count. With zero frames the file still gets its header,
    // which the empty-file case below relies on.
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

// The folder is shared by the tests that call this, so file names must differ between them.
fs::path Scratch(const std::string& name) {
    fs::path dir = test::ScratchDir() / "clips";
    fs::create_directories(dir);
    return dir / name;
}

TEST(AudioClipTest, FromSamplesDescribesTheBuffer) {
    // Interleaved stereo: 44100 floats make 22050 frames, and at 44100 Hz that lasts 0.5 s.
    // samples() is therefore expected to count frames, not floats.
    std::vector<float> stereo(2 * 22050, 0.25f);
    auto clip = AudioClip::FromSamples("pad", stereo, 2, 44100);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "pad");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_EQ(clip->samples(), 22050);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(clip->data(), stereo);
    // Same name and same samples, yet the ids must differ: an id identifies the clip object, not
    // its content.
    EXPECT_NE(clip->id(), AudioClip::FromSamples("pad", stereo, 2, 44100)->id());
}

TEST(AudioClipTest, FromSamplesRefusesMalformedBuffers) {
    struct Case {
        const char* what;
        size_t count;
        int channels;
        int rate;
        const char* message;
    };
    // Each row breaks one rule and keeps the other values acceptable, so the message shows which
    // check refused it. For example, 101 floats over 2 channels leave half a frame.
    const Case cases[] = {
        {"no channels", 100, 0, 44100, "channels"},
        {"surround", 600, 6, 44100, "only mono and stereo"},
        {"zero rate", 100, 1, 0, "sample rate"},
        {"negative rate", 100, 1, -8000, "sample rate"},
        {"empty", 0, 1, 44100, "no samples"},
        {"half a stereo frame", 101, 2, 44100, "whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(AudioClip::FromSamples("bad", std::vector<float>(c.count, 0.1f), c.channels, c.rate), nullptr);
        // Fatal because the lines below index the first entry. It also pins one log line per
        // refusal.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
        EXPECT_TRUE(log.Contains(c.message)) << log.lines()[0].text;
    }
}

TEST(AudioClipTest, NonFiniteSamplesBecomeSilence) {
    LogCapture log;
    auto clip = AudioClip::FromSamples("glitch", {0.5f, NAN, INFINITY, -0.5f}, 1, 8000);
    ASSERT_TRUE(clip);
    // Exact comparison works here because the NaN must already be gone: a NaN never equals itself.
    // Finite neighbours have to come through unchanged.
    EXPECT_EQ(clip->data(), (std::vector<float>{0.5f, 0.0f, 0.0f, -0.5f}));
    EXPECT_TRUE(log.Contains("2 non-finite"));
}

TEST(AudioClipTest, LoadsWavOggAndFlacFiles) {
    struct Case {
        const char* file;
        int format;
        int channels;
        int rate;
        float tolerance;  // per sample for lossless formats, in RMS for Vorbis
    };
    // One step of 16-bit audio is 1/32768, so 1/16000 allows about two steps of rounding. Float
    // WAV stores the values directly and gets a far tighter bound.
    const Case cases[] = {
        {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1.0f / 16000},
        {"stereo-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 1e-6f},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 1.0f / 16000},
        {"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 0.02f},
    };
    const int frames = 11025;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path file = Scratch(c.file);
        WriteSine(file, c.format, c.channels, c.rate, frames);
        std::string error;
        auto clip = AudioClip::Load(file, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->name(), file.stem().string());
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_EQ(clip->samples(), frames);
        const auto& d = clip->data();
        // The mask strips the codec bits and leaves the container type. Vorbis is lossy, so single
        // samples may stray and the error is judged as RMS over channel 0.
        if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
            double err = 0;
            for (int i = 0; i < frames; ++i) {
                double want = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / c.rate);
                err += (d[static_cast<size_t>(i * c.channels)] - want) * (d[static_cast<size_t>(i * c.channels)] - want);
            }
            EXPECT_LT(std::sqrt(err / frames), c.tolerance);
        } else {
            // A stride of 97 checks 114 of the 11025 frames on each channel, which keeps the
            // number of expectations small while landing on varying phases of the sine.
            for (int i = 0; i < frames; i += 97)
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_NEAR(d[static_cast<size_t>(i * c.channels + ch)],
                                0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / c.rate), c.tolerance);
        }
    }
}

TEST(AudioClipTest, LoadExplainsUnusableFiles) {
    fs::path garbage = Scratch("garbage.wav");
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(garbage) << "this is not a sound file at all";
    fs::path surround = Scratch("surround.wav");
    WriteSine(surround, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, 100);
    fs::path empty = Scratch("empty.wav");
    WriteSine(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0);

    struct Case {
        fs::path file;
        const char* message;
    };
    const Case cases[] = {
        {Scratch("missing.wav"), "cannot be read"},
        {garbage, "cannot be read"},
        {surround, "3 channels"},
        {empty, "no audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        LogCapture log;
        std::string error;
        EXPECT_EQ(AudioClip::Load(c.file, &error), nullptr);
        // The path has to appear both in the returned error and in the log, so a caller that
        // ignores the error string still leaves a trace of which file failed.
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(log.Contains(c.file.string()));
    }
}

// Gives each test its own library folder. AudioClips is used through static calls, so its
// directory is process-wide state that SetUp sets and TearDown replaces.
class AudioClipsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registered once, before the first test of the suite. The noise depends on the seed
        // alone, so equal seeds and frame counts give equal samples.
        Synth::RegisterKind("test_click", 0.05f, [](const SynthContext& c) {
            SynthVoices::Rng rng(c.params.seed);
            std::vector<float> x(c.frames);
            for (float& v : x) v = rng.Bipolar();
            return x;
        });
    }
    void SetUp() override {
        // Named after the running test, so cues and sound files written by one test are not found
        // by another.
        dir = test::ScratchDir() / ("library-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir / "music");
        AudioClips::SetDirectory(dir);
    }
    void TearDown() override { AudioClips::SetDirectory({}); }
    // The stream closes within the statement, so the file is complete on return. Call it before
    // the first Find, since the library reads the cues file once.
    void WriteCues(const std::string& json) { std::ofstream(dir / "cues.json") << json; }
    fs::path dir;
};

TEST_F(AudioClipsTest, NamesResolveToAddedClipsThenCuesThenFiles) {
    // "shared" exists both as a cue and as a WAV file, which sets up the precedence check at the
    // end.
    WriteCues(R"({"clips": [{"name": "click", "kind": "test_click", "seed": 4},
                            {"name": "shared", "kind": "test_click"}]})");
    WriteSine(dir / "music" / "theme.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 4410);
    WriteSine(dir / "shared.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410);
    auto added = test::Tone(300, 0.1f, 0.3f);
    // Tone names its clip "tone", so the samples are wrapped again under the name the lookup will
    // use.
    AudioClips::Add(AudioClip::FromSamples("mine", added->data(), 1, 44100));

    auto mine = AudioClips::Find("mine");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->data(), added->data());

    auto click = AudioClips::Find("click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->name(), "click");
    EXPECT_EQ(AudioClips::Find("click"), click) << "a resolved clip is made once";

    auto theme = AudioClips::Find("music/theme");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->channels(), 2);

    auto shared = AudioClips::Find("shared");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->frequency(), 44100);
    // Length tells the two candidates apart: the file lasts 4410 / 44100 = 0.1 s, while the kind
    // was registered with 0.05 s.
    EXPECT_NEAR(shared->length(), Synth::DefaultDuration("test_click"), 1e-3) << "a cue wins over a file of the same name";
}

// Cues and files are made on first use, not when a scene names them; what is made then is
// what an eager load would have made, and a file that only fails while decoding plays silent.
TEST_F(AudioClipsTest, ClipsAreMadeOnFirstUseAndMatchAnEagerLoad) {
    // Static because the registered generator can outlive this test, and a captureless lambda can
    // still reach it. The assignment below restarts the count if the test is repeated in one
    // process.
    static int generated = 0;
    generated = 0;
    Synth::RegisterKind("test_counted", 0.05f, [](const SynthContext& c) {
        ++generated;
        SynthVoices::Rng rng(c.params.seed);
        std::vector<float> x(c.frames);
        for (float& v : x) v = rng.Bipolar();
        return x;
    });
    WriteCues(R"({"clips": [{"name": "tick", "kind": "test_counted", "seed": 8}]})");
    WriteSine(dir / "hum.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 2205);
    // A valid header with its audio cut off: refused only once decoding is tried.
    WriteSine(dir / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410);
    {
        std::ifstream in(dir / "whole.wav", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the 44 header bytes of a plain PCM WAV, which still announce 4410 frames, and
        // drops the samples. Binary mode on both streams keeps the bytes unaltered.
        std::ofstream(dir / "cut.wav", std::ios::binary) << bytes.substr(0, 44);
    }

    // A run with a sound device makes clips as they are looked up (refusing what cannot be
    // made); a silent one waits.
    ASSERT_FALSE(AudioSystem::usesSilentDevice());
    EXPECT_TRUE(AudioClips::Find("whole")->made());
    {
        LogCapture log;
        EXPECT_EQ(AudioClips::Find("cut"), nullptr);
    }
    // Drops the clips resolved above, so the lookups below start afresh under the silent device.
    AudioClips::Clear();
    AudioSystem::UseSilentDevice(true);
    auto tick = AudioClips::Find("tick");
    auto hum = AudioClips::Find("hum");
    auto cut = AudioClips::Find("cut");
    // Switched back before the fatal assertion, so a failed lookup cannot leave the process-wide
    // setting on for later tests.
    AudioSystem::UseSilentDevice(false);
    ASSERT_TRUE(tick && hum && cut);
    EXPECT_EQ(generated, 0);
    EXPECT_FALSE(tick->made());
    EXPECT_FALSE(hum->made());
    EXPECT_EQ(tick->name(), "tick") << "the name needs no samples";

    SynthParams p;
    p.seed = 8;
    auto eager = Synth::Generate("test_counted", "tick", p);
    // The eager clip ran the generator too, so the count restarts here. The length, samples and
    // frequency queries must come before data(), the call expected to run the generator.
    generated = 0;
    EXPECT_NEAR(tick->length(), eager->length(), 1e-6);
    EXPECT_EQ(tick->samples(), eager->samples());
    EXPECT_EQ(tick->frequency(), eager->frequency());
    EXPECT_EQ(generated, 0) << "a cue's length comes from its recipe: a sound nobody hears is never made";
    EXPECT_EQ(tick->data(), eager->data());
    EXPECT_EQ(generated, 1);
    EXPECT_EQ(generated, 1) << "made once";

    auto humEager = AudioClip::Load(dir / "hum.ogg");
    EXPECT_EQ(hum->samples(), humEager->samples());
    EXPECT_EQ(hum->frequency(), 22050);
    // Exact equality is fair despite the lossy format, because both clips decode the same file.
    EXPECT_EQ(hum->data(), humEager->data());

    // Capture starts after the lookup, so the message must come from the queries below. A clip
    // already handed out cannot become null, so failure shows as zero length and no samples.
    LogCapture log;
    EXPECT_EQ(cut->length(), 0.0f);
    EXPECT_TRUE(cut->data().empty());
    EXPECT_TRUE(log.Contains("cut.wav")) << "the fault is logged when it is found";
}

TEST_F(AudioClipsTest, NamesThatLeaveTheFolderAreRefused) {
    // A file next to the folder that a traversal would reach.
    WriteSine(dir.parent_path() / "outside.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 100);
    // The file written above really exists, so a lookup that followed "../outside", the absolute
    // path or "music/../../outside" would find it. A null result alone could also mean a missing
    // file, hence the check on the message.
    const std::string outside = "../" + dir.parent_path().filename().string() + "/outside";
    for (const std::string& name : {std::string("../outside"), outside, (dir.parent_path() / "outside").string(),
                                    std::string("music/../../outside"), std::string("a//b"), std::string(""),
                                    std::string("bad\\name"), std::string("music/")}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_EQ(AudioClips::Find(name), nullptr);
        EXPECT_TRUE(log.Contains("not a valid clip name"));
    }
}

TEST_F(AudioClipsTest, UnknownNamesWarnOnceEach) {
    LogCapture log;
    // Alternating the names shows that the library remembers each one: recalling just the last
    // warning would log six times instead of twice.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AudioClips::Find("ghost"), nullptr);
        EXPECT_EQ(AudioClips::Find("phantom"), nullptr);
    }
    EXPECT_EQ(log.Count("no clip named 'ghost'"), 1);
    EXPECT_EQ(log.Count("no clip named 'phantom'"), 1);
}

TEST_F(AudioClipsTest, BrokenCuesFileIsReportedAndFilesStillResolve) {
    WriteCues(R"({"clips": [{"name": "boom"}]})");
    WriteSine(dir / "step.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 100);
    LogCapture log;
    EXPECT_EQ(AudioClips::Find("boom"), nullptr);
    EXPECT_TRUE(log.Contains("cues.json"));
    EXPECT_TRUE(log.Contains("'boom': \"kind\""));
    EXPECT_TRUE(AudioClips::Find("step"));
    // Another unresolved name gives the library a further occasion to read the broken file, which
    // makes the count below meaningful.
    EXPECT_EQ(AudioClips::Find("other"), nullptr);
    EXPECT_EQ(log.Count("\"kind\""), 1) << "the file is read once";
}

// Kinds come from the game's registration: a cue of a kind nobody registered stays silent
// with one warning, and the other cues of the file still play.
TEST_F(AudioClipsTest, ACueOfAnUnregisteredKindWarnsOnceAndTheRestStillPlay) {
    WriteCues(R"({"clips": [{"name": "boom", "kind": "nuke"}, {"name": "click", "kind": "test_click"}]})");
    LogCapture log;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AudioClips::Find("boom"), nullptr);
    EXPECT_EQ(log.Count("cue 'boom' names kind 'nuke', which is not registered"), 1);
    EXPECT_TRUE(AudioClips::Find("click"));
    // Counts the whole log: three failed lookups of "boom" leave one line, and resolving "click"
    // adds none.
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace hf
