#pragma once
// A sound emitter on a scene object. Play() runs the main clip (one at a time, restarting it);
// PlayOneShot() layers extra sounds that follow the source but never interrupt each other.
// Field changes (volume, pitch, position...) reach sounds already playing at the end of the
// frame, when the audio service syncs every source to its object's world position.
//
// Mono clips are panned and attenuated as 3-D sounds; stereo clips (music) are only
// attenuated, since OpenAL plays their two channels as they are.
//
// Pitch is not scaled by Time::timeScale(): the pause screen freezes time at 0 and bullet time
// runs at 0.01, and music, radio and clicks must go on through both. Scale pitch yourself
// where a sound should slow down with the game.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Object.h"

namespace hf {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;          // 0..1
    float pitch = 1.0f;           // playback rate, 0.01..10
    bool loop = false;            // the main clip only; one-shots never loop
    bool playOnAwake = true;      // play clip whenever the source becomes enabled
    float spatialBlend = 0.0f;    // 0 = 2-D (no panning or distance), 1 = fully 3-D
    float minDistance = 1.0f;     // metres: full volume inside, falls as minDistance/distance beyond
    float maxDistance = 500.0f;   // metres: the fall stops here
    bool mute = false;
    std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;  // null routes to Master

    // Starts clip from its beginning (restarting it if playing). Needs an enabled source on an
    // active object and a clip; otherwise logs a warning and does nothing.
    void Play();
    // Stops the main clip and every one-shot of this source.
    void Stop();
    // Holds every sound of this source where it is; UnPause continues them.
    void Pause();
    void UnPause();
    // Plays clip once over whatever is playing, at volume * volumeScale.
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1.0f);
    // True while the main clip or a one-shot is audible (not paused, not finished).
    bool isPlaying() const;
    // Seconds into the main clip (0 when it is not playing).
    float time() const;

    // Plays a clip once at a world point from a temporary object named "One shot audio",
    // which goes away when the sound ends. 3-D by default.
    static Ref<AudioSource> PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position,
                                            float volume = 1.0f);
    static Ref<AudioSource> PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position,
                                            float volume, float spatialBlend, float pitch, float minDistance,
                                            float maxDistance,
                                            std::shared_ptr<AudioMixerGroup> group = nullptr);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    uint64_t _voice = 0;          // the main clip's voice in the audio service, 0 when none
    bool _destroyWhenDone = false;  // temporary object of PlayClipAtPoint
    bool _warnedNoClip = false;
};

}  // namespace hf
