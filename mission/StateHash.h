#pragma once
// A fingerprint of a mission's simulation at one moment, as the headless summary prints it
// ("state_hash"): two runs of one mission with one seed and one input agree on it, whatever
// else the process ran before. It reads every live object's name, activity, position and
// rotation (rounded to a tenth of a millimetre and a millionth, so a last-bit difference in
// an unrelated float does not show but any real drift does), every health value the game's
// layers register, the mission's stats and the random source's state.
#include <cstdint>
#include <string>

namespace hf {

class Component;
class World;

// Reads a health-like value (hit points, a vehicle's damage) off a component it knows;
// false for any other component.
using StateHashHealth = bool (*)(const Component& c, float& health);
// Adds a reader; the same one twice counts once. The layers that own health register theirs.
void AddStateHashHealth(StateHashHealth reader);

// The world's hash; its mission stats are read from the current world (call it with `world`
// current, as the mission runner does at the end).
uint64_t StateHash(const World& world);
// The hash as 16 lowercase hex digits.
std::string StateHashText(uint64_t hash);

}  // namespace hf
