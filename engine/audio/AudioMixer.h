#pragma once
// Mixer groups: named volume controls that sources route into. Groups form a tree under
// "Master"; a source's loudness is multiplied by its group's volume and every ancestor's.
// The groups "Master", "Music" and "SFX" always exist. Groups live for the whole process,
// like the game's other assets, so handles to them never dangle.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class LoadContext;

class AudioMixerGroup {
public:
    const std::string& name() const { return _name; }
    // Linear volume in [0, 1]; out-of-range values are clamped, non-finite ones ignored.
    float volume() const { return _volume; }
    void SetVolume(float volume);
    // Null for Master.
    AudioMixerGroup* parent() const { return _parent.get(); }
    // This group's volume times every ancestor's.
    float effectiveVolume() const;

private:
    friend class AudioMixer;
    AudioMixerGroup(std::string name, std::shared_ptr<AudioMixerGroup> parent)
        : _name(std::move(name)), _parent(std::move(parent)) {}
    std::string _name;
    std::shared_ptr<AudioMixerGroup> _parent;
    float _volume = 1.0f;
};

class AudioMixer {
public:
    static std::shared_ptr<AudioMixerGroup> Master();
    // Null when there is no group of that name.
    static std::shared_ptr<AudioMixerGroup> FindGroup(std::string_view name);
    // Creates a group under parent (Master when null); returns the existing group of that
    // name if there is one, whatever its parent.
    static std::shared_ptr<AudioMixerGroup> CreateGroup(std::string name,
                                                        std::shared_ptr<AudioMixerGroup> parent = nullptr);
    static std::vector<std::shared_ptr<AudioMixerGroup>> groups();
    // Every group back to volume 1 (start of a session, tests).
    static void ResetVolumes();
};

// Scene data names a group by its name; unknown names log a warning and route to Master.
void ReadValue(const nlohmann::json& j, std::shared_ptr<AudioMixerGroup>& out, LoadContext& ctx);

}  // namespace hf
