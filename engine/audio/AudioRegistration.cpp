/*
 * Connects the audio components to scene data by registering their fields and resolving clip and
 * group names into shared objects. A clip is looked up while its field is read, so decoding or
 * generating it can happen at load time rather than at the first Play.
 */
#include "engine/audio/AudioRegistration.h"

#include <nlohmann/json.hpp>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/data/Registry.h"

namespace hf {

void ReadValue(const Json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx) {
    // Cleared first, so a null value, an empty name or a failed lookup leaves no clip from before.
    out.reset();
    if (j.is_null()) return;
    std::string name;
    ReadValue(j, name, ctx);
    if (!name.empty()) out = AudioClips::Find(name);
}

void ReadValue(const Json& j, std::shared_ptr<AudioMixerGroup>& out, LoadContext& ctx) {
    out.reset();
    if (j.is_null()) return;
    std::string name;
    ReadValue(j, name, ctx);
    if (name.empty()) return;
    out = AudioMixer::FindGroup(name);
    // out stays null here; AudioSystem's Apply reads a null group as Master, which is what makes
    // the message true.
    if (!out) Log::Warning("Audio: no mixer group named '" + name + "'; routing to Master");
}

// The strings are the keys scene data uses, so renaming one breaks existing scenes. Values are
// bound without range checks; AudioSystem limits pitch, volume and distances when it uses them.
void RegisterAudioComponents() {
    Registry::Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Field("mute", &AudioSource::mute)
        .Field("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup);
    Registry::Register<AudioListener>("AudioListener");
}

}  // namespace hf
