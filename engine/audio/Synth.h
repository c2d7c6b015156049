#pragma once
// Procedural sound cues. Clips are generated at load time from a seed, so the same seed always
// gives the same samples. The engine holds no sound design: the game registers named kinds
// (Synth::RegisterKind), each a generator built from the voices in SynthVoices.h, and
// content/audio/cues.json names clips made from them for scene data:
//   {"clips": [{"name": "rifle_shot_1", "kind": "rifle_shot", "seed": 11, "pitch": 1.05}]}
// Optional fields: seed, duration (seconds), pitch (frequency factor), gain (peak), sampleRate.
// Generators must draw randomness from their own SynthVoices::Rng, never hf::Random, so making
// sounds does not shift the game's random sequence.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace hf {

struct SynthParams {
    uint64_t seed = 1;
    float duration = 0.0f;  // seconds; 0 picks the kind's natural length
    float pitch = 1.0f;     // frequency factor
    float gain = 0.9f;      // peak level of the result
    int sampleRate = 44100;
};

// What a generator is given: the recipe's parameters, already clamped into range and with
// the duration resolved, and the clip's length in frames.
struct SynthContext {
    SynthParams params;
    size_t frames = 0;
    float rate = 44100;  // params.sampleRate as a float
};

// Returns mono samples; the synthesiser normalises them to params.gain. A result shorter or
// longer than context.frames is padded with silence or cut, with a warning: a cue's length is
// known from its recipe before it is made.
using SynthGenerator = std::function<std::vector<float>(const SynthContext&)>;

struct SynthRecipe {
    std::string name;
    std::string kind;
    SynthParams params;
};

namespace Synth {

// Adds or replaces a kind. naturalDuration (seconds, > 0) is used when a recipe gives none.
void RegisterKind(std::string name, float naturalDuration, SynthGenerator generator);
bool HasKind(std::string_view name);
std::vector<std::string> KindNames();
// Natural length of a registered kind in seconds; 0 for an unknown kind.
float DefaultDuration(std::string_view kind);

// Generates one clip. Null, with a warning naming the clip, when the kind is not registered.
std::shared_ptr<AudioClip> Generate(const SynthRecipe& recipe);
std::shared_ptr<AudioClip> Generate(std::string_view kind, std::string name, const SynthParams& params = {});

// The clip Generate would make from the recipe, without making it: its frame count (mono) and
// sample rate. False for an unknown kind. Generate fits a kind's output to this length.
bool Format(const SynthRecipe& recipe, int& frames, int& sampleRate);

// Reads a cues.json text. False, with *error naming the entry and the fault, on malformed
// JSON, a missing kind, duplicate names or values out of range; out is left empty then.
// Kind names are resolved when a clip is generated, not here: a program that registers only
// some kinds still gets the cues it can make (the rest warn once and stay silent).
bool ParseRecipes(std::string_view jsonText, std::vector<SynthRecipe>& out, std::string* error);

}  // namespace Synth
}  // namespace hf
