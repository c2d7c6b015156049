// Sound design by numbers. Each cue is built from a few layers (noise bursts, swept sines,
// filtered noise beds), each layer normalised before mixing so the weights below read as
// loudness ratios, then softly saturated; the synthesiser scales the result to the peak asked.
#include "game/audio/CueKinds.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Synth.h"
#include "engine/audio/SynthVoices.h"

namespace hf {

namespace {

using namespace SynthVoices;
using Buffer = SynthBuffer;

// Four layers share one time loop: a high-passed crack, a low-passed body, a falling sine thump
// and a slow noise tail. The random draws come from one seeded sequence, so adding or moving a
// draw changes every later value for the same seed.
Buffer RifleShot(const SynthContext& c) {
    const float rate = c.rate, pitch = c.params.pitch;
    const size_t n = c.frames;
    Rng rng(c.params.seed);
    const float crackTau = rng.Range(0.0025f, 0.0045f);
    const float bodyTau = rng.Range(0.045f, 0.075f);
    const float tailTau = rng.Range(0.25f, 0.4f);
    const float thumpStart = rng.Range(150.0f, 200.0f) * pitch;

    Buffer crack(n), body(n), thump(n), tail(n);
    Biquad crackHp = Biquad::HighPass(2500.0f * pitch, 0.7f, rate);
    Biquad bodyLp = Biquad::LowPass(1800.0f * pitch, 0.7f, rate);
    Biquad tailLp = Biquad::LowPass(650.0f * pitch, 0.6f, rate);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        float noise = rng.Bipolar();
        crack[i] = crackHp(noise) * std::exp(-t / crackTau);
        body[i] = bodyLp(noise) * std::exp(-t / bodyTau);
        // The pitch falls towards 50 Hz with a 30 ms time constant: from 170 Hz at pitch 1 it is
        // near 94 Hz after 30 ms. Phase is accumulated because the frequency changes from sample
        // to sample.
        float f = (thumpStart - 50.0f * pitch) * std::exp(-t / 0.03f) + 50.0f * pitch;
        phase += kTau * f / rate;
        thump[i] = std::sin(phase) * std::exp(-t / 0.06f);
        // A fresh noise draw keeps the tail independent of the crack and body, which share one.
        // The last factor fades it in from zero, reaching about 63% at 15 ms, so it does not blur
        // the attack.
        tail[i] = tailLp(rng.Bipolar()) * std::exp(-t / tailTau) * (1.0f - std::exp(-t / 0.015f));
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, crack, 1.0f);
    MixIn(mix, body, 0.8f);
    MixIn(mix, thump, 0.7f);
    MixIn(mix, tail, 0.18f);
    // Slap-back off the ground and a far ridge.
    const size_t d1 = static_cast<size_t>(rng.Range(0.05f, 0.08f) * rate);
    // The two delay ranges do not overlap, so this echo always follows the first. At 48000 Hz it
    // lands 6720 to 9600 frames after the shot.
    const size_t d2 = static_cast<size_t>(rng.Range(0.14f, 0.2f) * rate);
    Echo(mix, {{d1, 0.22f}, {d2, 0.1f}});
    Saturate(mix, 1.6f);
    // No fade at the start, which would soften the crack; the 20 ms at the end avoid a click where
    // the tail is cut.
    FadeEdges(mix, c.params.sampleRate, 0.0f, 0.02f);
    return mix;
}

Buffer Explosion(const SynthContext& c) {
    const float rate = c.rate, pitch = c.params.pitch;
    const size_t n = c.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(c.params.seed);
    // Clips under 3 s get a proportionally faster rumble decay: at 1.5 s the range halves to 0.3
    // to 0.45 s.
    const float rumbleTau = rng.Range(0.6f, 0.9f) * std::min(1.0f, len / 3.0f);

    Buffer blast(n), rumble(n), sub(n), debris(n, 0.0f);
    Biquad blastLp = Biquad::LowPass(3000.0f * pitch, 0.7f, rate);
    Biquad rumbleLp1 = Biquad::LowPass(140.0f * pitch, 0.7f, rate);
    // Two low-passes in series give a steeper cut than one. Each needs its own object because a
    // filter carries state between samples.
    Biquad rumbleLp2 = Biquad::LowPass(140.0f * pitch, 0.7f, rate);
    float brown = 0, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        blast[i] = blastLp(rng.Bipolar()) * std::exp(-t / 0.03f);
        // A leaky running sum turns white noise into low, brown-like noise. The 0.997 leak stops
        // it from wandering off: with steps of at most 0.05 it stays within about 16.7.
        brown = brown * 0.997f + rng.Bipolar() * 0.05f;
        rumble[i] = rumbleLp2(rumbleLp1(brown)) * (1.0f - std::exp(-t / 0.012f)) * std::exp(-t / rumbleTau);
        float f = (25.0f + 45.0f * std::exp(-t / 0.15f)) * pitch;
        phase += kTau * f / rate;
        sub[i] = std::sin(phase) * std::exp(-t / 0.35f);
    }
    // Debris: short bright grains, thick at first and thinning out.
    Biquad grainHp = Biquad::HighPass(1500.0f, 0.7f, rate);
    for (size_t i = static_cast<size_t>(0.05f * rate); i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        // The chance is per frame, so density follows the sample rate: at 48000 Hz the formula
        // gives 120 grains a second at time zero and about 44 at 0.6 s.
        if (rng.Uniform() >= 0.0025f * std::exp(-t / 0.6f)) continue;
        size_t grain = static_cast<size_t>(rng.Range(0.002f, 0.008f) * rate);
        float amp = rng.Range(0.1f, 0.4f) * std::exp(-t / 1.0f);
        // Grains may overlap, hence the adding into the buffer, and one that starts near the end
        // is cut at the last frame.
        for (size_t k = 0; k < grain && i + k < n; ++k)
            debris[i + k] += grainHp(rng.Bipolar()) * amp * (1.0f - static_cast<float>(k) / static_cast<float>(grain));
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, blast, 0.8f);
    MixIn(mix, rumble, 1.0f);
    MixIn(mix, sub, 0.8f);
    MixIn(mix, debris, 0.15f);
    Saturate(mix, 1.3f);
    FadeEdges(mix, c.params.sampleRate, 0.0f, 0.05f);
    return mix;
}

// Lays out a time line first (squelch, open channel, squelch), fills the open part with random
// syllables, then sends the whole mix through the radio colouring.
Buffer RadioChatter(const SynthContext& c) {
    const float rate = c.rate, pitch = c.params.pitch;
    const size_t n = c.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(c.params.seed);

    // Babble: syllables of a buzzing glottal source through two gliding formants.
    Buffer voice(n, 0.0f);
    const float open = std::min(0.06f, len * 0.1f);
    // A 2.2 s clip is open from 0.06 to 2.08 s. The percentage limits shrink both squelches on
    // short clips: at 0.3 s the channel is open from 0.03 to 0.255 s.
    const float end = std::max(open, len - std::min(0.12f, len * 0.15f));
    const float speaker = rng.Range(105.0f, 150.0f) * pitch;
    Biquad f1 = Biquad::BandPass(500, 4, rate), f2 = Biquad::BandPass(1500, 6, rate);
    Biquad fric = Biquad::BandPass(2600, 1.5f, rate);
    float phase = 0;
    float cursor = open;
    while (cursor < end) {
        float sylLen = rng.Range(0.07f, 0.22f);
        if (cursor + sylLen > end) sylLen = end - cursor;
        // Syllables are drawn at 70 ms or longer, so only one trimmed to fit the end can be this
        // short; it is dropped and the babble stops.
        if (sylLen < 0.03f) break;
        const float a1 = rng.Range(300, 800), b1 = rng.Range(300, 800);
        const float a2 = rng.Range(900, 2300), b2 = rng.Range(900, 2300);
        const float rise = rng.Range(-0.12f, 0.12f);
        const bool fricative = rng.Uniform() < 0.3f;
        const size_t s0 = static_cast<size_t>(cursor * rate);
        const size_t count = static_cast<size_t>(sylLen * rate);
        for (size_t k = 0; k < count && s0 + k < n; ++k) {
            float u = static_cast<float>(k) / static_cast<float>(count);
            float t = static_cast<float>(k) / rate;
            // Retuning every 32 samples saves work while still gliding smoothly. Frame 0 is
            // included, so a syllable never starts on the previous one's formants.
            if (k % 32 == 0) {
                f1.SetBandPass(a1 + (b1 - a1) * u, 4, rate);
                f2.SetBandPass(a2 + (b2 - a2) * u, 6, rate);
            }
            float f0 = speaker * (1.0f + rise * u) * (1.0f + 0.01f * rng.Bipolar());
            // Phase is counted in cycles here, not radians, and wrapped to 0..1, which the next
            // step turns into a sawtooth from -1 to 1.
            phase += f0 / rate;
            phase -= std::floor(phase);
            float glottal = 2.0f * phase - 1.0f;
            // Rises over 12 ms and falls over the last 35 ms, so syllables join the gaps without
            // clicks.
            float env = std::min(1.0f, t / 0.012f) * std::min(1.0f, (sylLen - t) / 0.035f);
            float s = f1(glottal) + 0.6f * f2(glottal);
            if (fricative && t < 0.03f) s += fric(rng.Bipolar()) * 1.5f * (1.0f - t / 0.03f);
            voice[s0 + k] += s * env;
        }
        // About one gap in seven is a long pause, which breaks the babble into phrases.
        float gap = rng.Uniform() < 0.15f ? rng.Range(0.2f, 0.35f) : rng.Range(0.02f, 0.09f);
        cursor += sylLen + gap;
    }

    // Hiss while the channel is open, squelch bursts where it opens and closes.
    Buffer hiss(n, 0.0f), squelch(n, 0.0f);
    Biquad hissBp = Biquad::BandPass(1500, 0.5f, rate);
    Biquad squelchHp = Biquad::HighPass(1000, 0.7f, rate);
    const size_t openEnd = static_cast<size_t>(open * rate), closeStart = static_cast<size_t>(end * rate);
    for (size_t i = 0; i < n; ++i) {
        // Both filters run on every frame, even when their output is discarded, so neither starts
        // cold when the channel opens or closes.
        float h = hissBp(rng.Bipolar());
        float sq = squelchHp(rng.Bipolar());
        if (i >= openEnd && i < closeStart) hiss[i] = h;
        else squelch[i] = sq;
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, voice, 1.0f);
    MixIn(mix, hiss, 0.06f);
    MixIn(mix, squelch, 0.35f);
    // The radio: an overdriven transmitter, then a small speaker that carries only the voice
    // band (filtering after the clipping, or the distortion brings the low end back).
    Saturate(mix, 3.0f);
    Biquad hp1 = Biquad::HighPass(350, 0.7f, rate), hp2 = Biquad::HighPass(350, 0.7f, rate);
    Biquad lp1 = Biquad::LowPass(2800, 0.7f, rate), lp2 = Biquad::LowPass(2800, 0.7f, rate);
    for (float& v : mix) v = lp2(lp1(hp2(hp1(v))));
    FadeEdges(mix, c.params.sampleRate, 0.002f, 0.01f);
    return mix;
}

// A steady sine with an 8 ms decay plus a noise tick that is gone within a few milliseconds. The
// frequency is fixed, so phase comes straight from time.
Buffer UiClick(const SynthContext& c) {
    const float rate = c.rate, pitch = c.params.pitch;
    const size_t n = c.frames;
    Rng rng(c.params.seed);
    const float f = 1800.0f * pitch;
    Buffer tone(n), tick(n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        tone[i] = std::sin(kTau * f * t) * std::exp(-t / 0.008f) * std::min(1.0f, t / 0.0003f);
        tick[i] = rng.Bipolar() * std::exp(-t / 0.0008f);
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, tone, 1.0f);
    MixIn(mix, tick, 0.3f);
    // The fade is capped at a fifth of the clip: 5 ms for a 0.06 s clip, but 2 ms for one of 0.01
    // s.
    FadeEdges(mix, c.params.sampleRate, 0.0f, std::min(0.005f, static_cast<float>(n) / rate * 0.2f));
    return mix;
}

// Builds a clip meant to repeat, so both layers must end in the state in which they began.
Buffer EngineHum(const SynthContext& c) {
    const float rate = c.rate;
    const size_t n = c.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(c.params.seed);
    // Every partial completes whole cycles over the clip, so the end meets the start.
    const float f0 = std::max(1.0f, std::round(45.0f * c.params.pitch * len)) / len;
    // Rounded to whole cycles like the fundamental: 2 s holds 12 cycles at 6 Hz, while 0.05 s
    // would round to none and is raised to one, at 20 Hz.
    const float wobble = std::max(1.0f, std::round(6.0f * len)) / len;
    float phases[10];
    // Random start phases keep the ten partials from peaking together; they do not disturb the
    // loop, since each partial still completes whole cycles.
    for (float& ph : phases) ph = rng.Range(0, kTau);

    Buffer tone(n), rumble(n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        float s = 0;
        for (int k = 1; k <= 10; ++k) {
            // Higher partials get weaker and odd ones are boosted by 1.3: the first three weigh
            // about 1.3, 0.44 and 0.35.
            float a = 1.0f / std::pow(static_cast<float>(k), 1.2f) * ((k % 2) ? 1.3f : 1.0f);
            s += a * std::sin(kTau * f0 * static_cast<float>(k) * t + phases[k - 1]);
        }
        tone[i] = s * (1.0f + 0.12f * std::sin(kTau * wobble * t));
    }
    // Filtered noise, run round the buffer twice so the filter state at the end equals the
    // state at the start and the loop point does not click.
    Buffer noise(n);
    // The noise is stored so that both passes filter the same samples; fresh draws in the second
    // pass would break the match at the loop point.
    for (float& v : noise) v = rng.Bipolar();
    Biquad lp1 = Biquad::LowPass(300.0f * c.params.pitch, 0.7f, rate);
    Biquad lp2 = Biquad::LowPass(300.0f * c.params.pitch, 0.7f, rate);
    // The first pass only settles the filters; the second overwrites its output.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) rumble[i] = lp2(lp1(noise[i]));
    Buffer mix(n, 0.0f);
    MixIn(mix, tone, 1.0f);
    MixIn(mix, rumble, 0.25f);
    // Unlike the other cues this one gets no edge fade, which would be heard as a dip at each
    // repeat.
    return mix;
}

}  // namespace

// The builders are local to this file, so registering them here is what makes them reachable by
// name; run this before asking for these cues.
void RegisterCueKinds() {
    Synth::RegisterKind("rifle_shot", 0.9f, RifleShot);
    Synth::RegisterKind("explosion", 3.0f, Explosion);
    Synth::RegisterKind("radio_chatter", 2.2f, RadioChatter);
    Synth::RegisterKind("ui_click", 0.06f, UiClick);
    Synth::RegisterKind("engine_hum", 2.0f, EngineHum);
}

}  // namespace hf
