#pragma once
// The game's sound designs, registered as synthesiser kinds that content/audio/cues.json names:
//   "rifle_shot"     a supersonic crack, muzzle blast, low thump and an echo off the terrain (0.9 s)
//   "explosion"      blast, long low rumble, sub-bass drop and falling debris (3 s)
//   "radio_chatter"  a distant voice through a field radio: squelch, babble with pauses, hiss (2.2 s)
//   "ui_click"       a short bright tick for buttons (0.06 s)
//   "engine_hum"     a vehicle engine's drone that loops without a seam; pitch 1 = a 45 Hz note (2 s)
// The lengths are the natural ones, used when a recipe gives no duration.

namespace hf {

void RegisterCueKinds();

}  // namespace hf
