#pragma once
// Data fields of the audio components, for scenes and templates:
//   AudioSource: clip (clip name), volume, pitch, loop, playOnAwake, spatialBlend,
//                minDistance, maxDistance, mute, outputAudioMixerGroup (group name)
//   AudioListener: no fields
namespace hf {

void RegisterAudioComponents();

}  // namespace hf
