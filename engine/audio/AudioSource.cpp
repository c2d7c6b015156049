/*
 * Forwards the calls of sources and listeners to the current world's AudioSystem, which owns the
 * playing voices. A source remembers just the id of its main voice; one-shots are found by owner,
 * so Stop and Pause reach them too. Starting a sound or enabling a listener creates the service if
 * needed, while the other calls only look for an existing one.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

namespace {
// Queries and stops must not bring a service (and a device) into a world that never played.
AudioSystem* Existing() {
    World* w = World::current();
    return w ? w->FindService<AudioSystem>() : nullptr;
}
}  // namespace

// Only the main voice is replaced; one-shots already running carry on. A missing clip is reported
// once per source, so a Play called each frame does not flood the log.
void AudioSource::Play() {
    if (!clip) {
        if (!_warnedNoClip) {
            _warnedNoClip = true;
            Log::Warning("AudioSource on '" + name() + "': Play() without a clip");
        }
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on '" + name() + "': cannot play while disabled or inactive");
        return;
    }
    AudioSystem* audio = AudioSystem::Current();
    if (!audio) return;
    // The id may belong to a voice that is already gone; StopVoice ignores ids it cannot find.
    if (_voice) audio->StopVoice(_voice);
    _voice = audio->StartVoice(*this, clip, false, 1.0f);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("AudioSource on '" + name() + "': PlayOneShot() without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on '" + name() + "': cannot play while disabled or inactive");
        return;
    }
    // The returned id is dropped on purpose: storing it in _voice would make the next Play cut
    // this sound off and time() report it.
    if (AudioSystem* audio = AudioSystem::Current()) audio->StartVoice(*this, std::move(oneShot), true, volumeScale);
}

void AudioSource::Stop() {
    if (AudioSystem* audio = Existing()) audio->StopVoicesOf(*this);
    _voice = 0;
}

void AudioSource::Pause() {
    if (AudioSystem* audio = Existing()) audio->PauseVoicesOf(*this, true);
}

void AudioSource::UnPause() {
    if (AudioSystem* audio = Existing()) audio->PauseVoicesOf(*this, false);
}

bool AudioSource::isPlaying() const {
    AudioSystem* audio = Existing();
    return audio && audio->AnyPlaying(*this);
}

float AudioSource::time() const {
    AudioSystem* audio = Existing();
    return (audio && _voice) ? audio->VoiceTime(_voice) : 0.0f;
}

void AudioSource::OnEnable() {
    // The clip test keeps a source without one from logging the Play() warning merely for being
    // enabled.
    if (playOnAwake && clip) Play();
}

// Voices are ended rather than paused, so enabling the source again starts the clip from its
// beginning if playOnAwake is set.
void AudioSource::OnDisable() { Stop(); }

Ref<AudioSource> AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position, float volume) {
    // Fully 3-D, normal pitch, full volume within 1 metre, falling until 500, routed to Master.
    return PlayClipAtPoint(std::move(clip), position, volume, 1.0f, 1.0f, 1.0f, 500.0f, nullptr);
}

Ref<AudioSource> AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position, float volume,
                                              float spatialBlend, float pitch, float minDistance, float maxDistance,
                                              std::shared_ptr<AudioMixerGroup> group) {
    if (!clip) {
        Log::Warning("AudioSource::PlayClipAtPoint without a clip");
        return {};
    }
    if (!World::current()) return {};
    GameObject* go = GameObject::Create("One shot audio");
    go->transform().SetPosition(position);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    s->volume = volume;
    s->spatialBlend = spatialBlend;
    s->pitch = pitch;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    s->outputAudioMixerGroup = std::move(group);
    // Set along with the other fields before Play, because StartVoice applies them to the device
    // before the first sample is heard. Tick uses this flag to destroy the object once its sound
    // ends.
    s->_destroyWhenDone = true;
    s->Play();
    return Ref<AudioSource>(s);
}

void AudioListener::OnEnable() {
    if (AudioSystem* audio = AudioSystem::Current()) audio->AddListener(*this);
}

void AudioListener::OnDisable() {
    // Uses Existing() so that disabling a listener does not create an audio service just to leave
    // it.
    if (AudioSystem* audio = Existing()) audio->RemoveListener(*this);
}

}  // namespace hf
