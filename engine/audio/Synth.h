#pragma once
// Procedural sound cues. The game ships no recorded audio: shots, explosions, radio chatter,
// clicks and engine noise are generated at load time from a seed, so the same seed always
// gives the same samples. Each generator has its own random stream and never touches
// hf::Random, so making sounds does not shift the game's random sequence.
//
// Recipes in content/audio/cues.json name generated clips for scene data:
//   {"clips": [{"name": "rifle_shot_1", "kind": "rifle_shot", "seed": 11, "pitch": 1.05}]}
// Kinds: "rifle_shot", "explosion", "radio_chatter", "ui_click", "engine_hum".
// Optional fields: seed, duration (seconds), pitch (frequency factor), gain (peak), sampleRate.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace hf {

struct SynthParams {
    uint64_t seed = 1;
    float duration = 0.0f;  // seconds; 0 picks the cue's natural length
    float pitch = 1.0f;     // frequency factor (engine hum: 1 = a 45 Hz firing note)
    float gain = 0.9f;      // peak level of the result
    int sampleRate = 44100;
};

enum class SynthKind { RifleShot, Explosion, RadioChatter, UiClick, EngineHum };

struct SynthRecipe {
    std::string name;
    SynthKind kind = SynthKind::UiClick;
    SynthParams params;
};

namespace Synth {

// Natural lengths (seconds) used when params.duration is 0.
float DefaultDuration(SynthKind kind);

// A sharp supersonic crack, muzzle blast, low thump and a short echo off the terrain.
std::shared_ptr<AudioClip> RifleShot(std::string name, const SynthParams& params = {});
// Blast, long low rumble, sub-bass drop and falling debris.
std::shared_ptr<AudioClip> Explosion(std::string name, const SynthParams& params = {});
// A distant voice through a field radio: squelch, band-limited babble with pauses, hiss.
std::shared_ptr<AudioClip> RadioChatter(std::string name, const SynthParams& params = {});
// A short bright tick for buttons.
std::shared_ptr<AudioClip> UiClick(std::string name, const SynthParams& params = {});
// A vehicle engine's drone that loops without a seam.
std::shared_ptr<AudioClip> EngineHum(std::string name, const SynthParams& params = {});

std::shared_ptr<AudioClip> Generate(const SynthRecipe& recipe);

std::optional<SynthKind> KindFromName(std::string_view name);
const char* KindName(SynthKind kind);

// Reads a cues.json text. False, with *error naming the entry and the fault, on malformed
// JSON, unknown kinds, duplicate names or values out of range; out is left empty then.
bool ParseRecipes(std::string_view jsonText, std::vector<SynthRecipe>& out, std::string* error);

}  // namespace Synth
}  // namespace hf
