/*
 * Keeps a process-wide list of volume groups linked to their parents. Every lookup, creation or
 * listing goes through Master(), which builds the standard tree when the list is empty, so callers
 * need no setup step. Groups are only appended, which keeps Master at index 0.
 */
#include "engine/audio/AudioMixer.h"

#include <cmath>

#include "engine/core/Log.h"

namespace hf {

void AudioMixerGroup::SetVolume(float volume) {
    // NaN fails both comparisons of the clamp below and would be stored, spoiling the gain of
    // every group beneath this one.
    if (!std::isfinite(volume)) {
        Log::Warning("AudioMixerGroup '" + _name + "': non-finite volume ignored");
        return;
    }
    _volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

// Walks up to the root: SFX at 0.5 under Master at 0.8 gives 0.4. Parents are set only in the
// constructor, so the chain cannot loop.
float AudioMixerGroup::effectiveVolume() const {
    float v = _volume;
    for (const AudioMixerGroup* g = _parent.get(); g; g = g->_parent.get()) v *= g->_volume;
    return v;
}

namespace {
std::vector<std::shared_ptr<AudioMixerGroup>>& Groups() {
    static std::vector<std::shared_ptr<AudioMixerGroup>> groups;
    return groups;
}
}  // namespace

std::shared_ptr<AudioMixerGroup> AudioMixer::Master() {
    auto& groups = Groups();
    if (groups.empty()) {
        // The standard tree exists from the first use on.
        groups.push_back(std::shared_ptr<AudioMixerGroup>(new AudioMixerGroup("Master", nullptr)));
        groups.push_back(std::shared_ptr<AudioMixerGroup>(new AudioMixerGroup("Music", groups[0])));
        groups.push_back(std::shared_ptr<AudioMixerGroup>(new AudioMixerGroup("SFX", groups[0])));
    }
    return groups[0];
}

std::shared_ptr<AudioMixerGroup> AudioMixer::FindGroup(std::string_view name) {
    Master();
    for (auto& g : Groups())
        if (g->name() == name) return g;
    return nullptr;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::CreateGroup(std::string name, std::shared_ptr<AudioMixerGroup> parent) {
    if (auto existing = FindGroup(name)) return existing;
    if (!parent) parent = Master();
    auto g = std::shared_ptr<AudioMixerGroup>(new AudioMixerGroup(std::move(name), std::move(parent)));
    Groups().push_back(g);
    return g;
}

std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::groups() {
    Master();
    // Returns a copy of the list holding the same group objects: changing the vector has no effect
    // here, changing a group's volume does.
    return Groups();
}

void AudioMixer::ResetVolumes() {
    Master();
    for (auto& g : Groups()) g->_volume = 1.0f;
}

}  // namespace hf
