// The OpenAL side of audio. Every playing sound is a "voice": an OpenAL source bound to a
// clip's buffer, or, without a device, a position on a clock. Distance attenuation and the
// 2-D/3-D blend are computed here rather than by OpenAL, whose distance models cannot blend,
// and each voice is positioned relative to the listener so OpenAL only pans.
#include "engine/audio/AudioSystem.h"

#include <atomic>
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

namespace {

// Turns the state of audio sources into OpenAL calls, or into clock arithmetic when a voice has no
// OpenAL source. StartVoice opens the device on first use, finds or fills the clip's buffer, takes
// a source from a pool and records a Voice. Once a frame Tick drops voices that have ended and
// writes the owners' current settings to the others. These steps share one Impl, whose context has
// to be bound before its sources and buffers are touched. Closing empties that state, and the next
// sound opens the device again.
constexpr float kMinPitch = 0.01f;
constexpr float kMaxPitch = 10.0f;
constexpr float kMinDistanceFloor = 0.01f;
constexpr float kMaxGain = 16.0f;
// Buffers of clips nobody holds any more are freed this often (frames).
constexpr int kPurgeInterval = 120;

// The name is shared by every world and is built on first call, so setting it early in start-up
// works.
std::string& PreferredDevice() {
    static std::string name;
    return name;
}

// Read only inside Open, so a change leaves an already opened device alone until it is closed.
std::atomic<bool> g_silentOnly{false};

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// NaN or infinity becomes 1 and the rest is clamped, so a pitch of 0 runs at 0.01. Both the OpenAL
// path and the clock path use this value, which keeps voice lengths alike with and without a
// device.
float SanePitch(const AudioSource& s) { return Mathf::Clamp(Finite(s.pitch, 1.0f), kMinPitch, kMaxPitch); }

struct Pose {
    Vector3 position;
    Quaternion rotation = Quaternion::identity();
};

}  // namespace

struct AudioSystem::Impl {
    // Holds its clip by shared_ptr, so a clip being heard never counts as expired in PurgeBuffers.
    // The owner is only a Ref, and Tick drops the voice once that reads null.
    struct Voice {
        uint64_t id = 0;
        Ref<AudioSource> owner;
        std::shared_ptr<AudioClip> clip;
        bool oneShot = false;
        float volumeScale = 1.0f;
        ALuint source = 0;  // 0: no OpenAL source, the voice runs on virtualTime
        bool paused = false;
        // Seconds into the clip, not real seconds: pitch is already multiplied in. Only used while
        // source is 0.
        double virtualTime = 0;
    };
    // The weak_ptr lets the cache notice that a clip is gone without keeping it alive. A buffer of
    // 0 records a failed upload.
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint buffer = 0;
    };

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Set by the first Open, whether it works or not, so a missing device is not probed again for
    // every sound. Close resets it.
    bool tried = false;
    // Not reset by Close, so reopening without hardware does not repeat the warning.
    bool warnedSilent = false;
    bool warnedSources = false;
    bool floatFormat = false;
    bool hasRadius = false;
    // The three extension entry points stay null when the driver lacks them, and callers test for
    // that.
    LPALCGETINTEGER64VSOFT getInteger64 = nullptr;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;

    // Pointers and references into this vector, such as the result of Find, hold only until the
    // next voice is added or erased.
    std::vector<Voice> voices;
    // Stopped sources with no buffer attached, ready for reuse.
    std::vector<ALuint> freeSources;
    std::unordered_map<uint64_t, Buffer> buffers;
    // In order of being added; ListenerPose searches from the back.
    std::vector<Ref<AudioListener>> listeners;
    // Starts at 1 because 0 means no voice. Close leaves it alone, so an id kept from before a
    // close can never match a newer voice.
    uint64_t nextVoice = 1;
    int ticksSincePurge = 0;

    // Several worlds may exist (tests); make sure calls land in this one's context.
    void Bind() {
        if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    void GoSilent(const std::string& reason) {
        if (warnedSilent) return;
        warnedSilent = true;
        Log::Warning("Audio: " + reason + "; the game runs silent");
    }

    bool Open() {
        // Later calls only report the outcome of the first attempt.
        if (tried) return device != nullptr;
        tried = true;
        if (g_silentOnly) {
            Log::Info("Audio: the silent device is in use (sounds run on the game clock)");
            return false;
        }
        const std::string& name = PreferredDevice();
        device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
        if (!device) {
            GoSilent(name.empty() ? "no sound device could be opened" : "sound device '" + name + "' could not be opened");
            return false;
        }
        context = alcCreateContext(device, nullptr);
        // A half-opened device is undone completely here, because the rest of the code takes a
        // non-null device to mean a working context.
        if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
            if (context) alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
            GoSilent("the sound device would not start");
            return false;
        }
        // Apply computes attenuation itself, so OpenAL must not add its own on top.
        alDistanceModel(AL_NONE);
        floatFormat = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        hasRadius = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS") == AL_TRUE;
        if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
            deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
            processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        }
        if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock") == ALC_TRUE)
            getInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
        Log::Info(std::string("Audio: opened device '") + (deviceName ? deviceName : "?") + "'");
        return true;
    }

    // Sources go before buffers, since OpenAL refuses to delete a buffer that is still attached to
    // a source. The context is released as current before it is destroyed, and the device closes
    // last.
    void Close() {
        if (device) {
            Bind();
            for (auto& v : voices)
                if (v.source) alDeleteSources(1, &v.source);
            if (!freeSources.empty()) alDeleteSources(static_cast<ALsizei>(freeSources.size()), freeSources.data());
            for (auto& [id, b] : buffers)
                if (b.buffer) alDeleteBuffers(1, &b.buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            alcCloseDevice(device);
        }
        voices.clear();
        freeSources.clear();
        buffers.clear();
        device = nullptr;
        context = nullptr;
        getInteger64 = nullptr;
        deferUpdates = nullptr;
        processUpdates = nullptr;
        tried = false;
    }

    // Returns 0 when the device has no more sources, and the voice then runs on its clock. The
    // warning is given once per service.
    ALuint AcquireSource() {
        if (!freeSources.empty()) {
            ALuint s = freeSources.back();
            freeSources.pop_back();
            return s;
        }
        // Clears any older error, so the check below sees only what alGenSources reports.
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR || s == 0) {
            if (!warnedSources) {
                warnedSources = true;
                Log::Warning("Audio: the device has no more voices; further sounds play silent");
            }
            return 0;
        }
        // These three settings survive reuse, so they are made only once per source. Relative
        // positioning puts the listener at the origin, and the raised maximum gain replaces
        // OpenAL's default of 1, which would clip boosts.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcef(s, AL_MAX_GAIN, kMaxGain);
        return s;
    }

    // The source must be stopped before its buffer is detached, as OpenAL rejects that on a
    // playing source. Detaching also frees the buffer for PurgeBuffers. Gain, pitch and position
    // are left, since Apply rewrites them before the next play.
    void ReleaseSource(ALuint s) {
        if (!s) return;
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        alSourcei(s, AL_LOOPING, AL_FALSE);
        freeSources.push_back(s);
    }

    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip) {
        // A cached 0 is returned as well, so a clip that failed to load is neither uploaded again
        // nor logged again while its entry lasts.
        if (auto it = buffers.find(clip->id()); it != buffers.end()) return it->second.buffer;
        alGetError();
        ALuint b = 0;
        alGenBuffers(1, &b);
        const bool stereo = clip->channels() == 2;
        const auto& data = clip->data();
        if (floatFormat) {
            alBufferData(b, stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, data.data(),
                         static_cast<ALsizei>(data.size() * sizeof(float)), clip->frequency());
        } else {
            // Without float support samples become 16-bit. The clamp comes first because a sample
            // of 1.2 would scale to 39320 and overflow; clamped it gives 32767, and -1 gives
            // -32767.
            std::vector<int16_t> pcm(data.size());
            for (size_t i = 0; i < data.size(); ++i)
                pcm[i] = static_cast<int16_t>(std::lrint(Mathf::Clamp(data[i], -1.0f, 1.0f) * 32767.0f));
            alBufferData(b, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                         static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->frequency());
        }
        if (ALenum err = alGetError(); err != AL_NO_ERROR) {
            Log::Error("Audio: clip '" + clip->name() + "' could not be loaded to the device (OpenAL error " +
                       std::to_string(err) + "); it plays silent");
            if (b) alDeleteBuffers(1, &b);
            b = 0;
        }
        buffers[clip->id()] = Buffer{clip, b};
        return b;
    }

    void PurgeBuffers() {
        ticksSincePurge = 0;
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.clip.expired()) {
                if (it->second.buffer) alDeleteBuffers(1, &it->second.buffer);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The most recently added listener that is active wins. With none, sounds are heard from the
    // world origin with no rotation.
    Pose ListenerPose() const {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            if (AudioListener* l = it->get(); l && l->isActiveAndEnabled())
                return Pose{l->transform().position(), l->transform().rotation()};
        return Pose{};
    }

    // Needs a voice with an OpenAL source and the context already bound. It sets every per-sound
    // parameter from scratch, which is why pooled sources need no reset.
    void Apply(const Voice& v, const AudioSource& s, const Pose& listener) {
        float groupVolume = s.outputAudioMixerGroup ? s.outputAudioMixerGroup->effectiveVolume()
                                                    : AudioMixer::Master()->effectiveVolume();
        // A volume that is not finite counts as 0, so a bad value is silent rather than loud.
        float volume = Mathf::Clamp01(Finite(s.volume, 0.0f)) * (v.oneShot ? v.volumeScale : 1.0f) * groupVolume;
        // Muting only zeroes the gain; the voice keeps advancing and ends at its usual time.
        if (s.mute) volume = 0.0f;

        float blend = Mathf::Clamp01(Finite(s.spatialBlend, 0.0f));
        Vector3 rel = listener.rotation.Inverse() * (s.transform().position() - listener.position);
        float distance = rel.magnitude();
        // The floor keeps the division below away from 0, and maxD is never less than minD, so the
        // clamp range stays valid.
        float minD = std::max(Finite(s.minDistance, 1.0f), kMinDistanceFloor);
        float maxD = std::max(Finite(s.maxDistance, minD), minD);
        float attenuation = minD / Mathf::Clamp(distance, minD, maxD);
        // Blends between no attenuation and full attenuation. With minD 1 and distance 4,
        // attenuation is 0.25; at blend 0.5 the gain is volume * (1 - 0.75 * 0.5) = 0.625 of
        // volume. At blend 0 distance has no effect.
        float gain = volume * (1.0f + (attenuation - 1.0f) * blend);

        // The engine is left-handed (+Z ahead); OpenAL looks down -Z. Shrinking the direction
        // while widening the radius fades a point source into an all-around (2-D) one.
        Vector3 dir = distance > 1e-4f ? rel / distance : Vector3{};
        alSourcef(v.source, AL_GAIN, std::min(gain, kMaxGain));
        alSourcef(v.source, AL_PITCH, SanePitch(s));
        alSource3f(v.source, AL_POSITION, dir.x * blend, dir.y * blend, -dir.z * blend);
        if (hasRadius) alSourcef(v.source, AL_SOURCE_RADIUS, 1.0f - blend);
        alSourcei(v.source, AL_LOOPING, (!v.oneShot && s.loop) ? AL_TRUE : AL_FALSE);
    }

    // A paused voice does not count as playing. On the clock, a looping main clip plays until
    // stopped, and other voices play until virtualTime reaches the clip's length.
    bool Playing(const Voice& v) const {
        if (v.paused) return false;
        if (v.source) {
            ALint state = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            return state == AL_PLAYING;
        }
        const AudioSource* s = v.owner.get();
        if (!s) return false;
        return (!v.oneShot && s->loop) || v.virtualTime < v.clip->length();
    }

    Voice* Find(uint64_t id) {
        for (auto& v : voices)
            if (v.id == id) return &v;
        return nullptr;
    }
};

AudioSystem::AudioSystem() : _impl(std::make_unique<Impl>()) {}

AudioSystem::~AudioSystem() { _impl->Close(); }

AudioSystem* AudioSystem::Current() {
    World* w = World::current();
    return w ? &Of(*w) : nullptr;
}

// Attach runs only when the service is first made, so each world gets a single audio tick.
AudioSystem& AudioSystem::Of(World& world) {
    if (AudioSystem* s = world.FindService<AudioSystem>()) return *s;
    AudioSystem& s = world.Service<AudioSystem>();
    s.Attach(world);
    return s;
}

// The callback captures this, so the service has to outlive the world's use of the system.
void AudioSystem::Attach(World& world) {
    world.AddSystem(SystemPhase::Late, "audio", [this](const FrameTimes& t) { Tick(t); }, SystemOrder::Audio);
}

bool AudioSystem::OpenDevice() { return _impl->Open(); }

void AudioSystem::CloseDevice() {
    // Temporary one-shot objects would otherwise wait forever for sounds that are gone.
    std::vector<Ref<AudioSource>> temporary;
    for (auto& v : _impl->voices)
        if (AudioSource* s = v.owner.get(); s && s->_destroyWhenDone) temporary.emplace_back(s);
    // Has to follow the loop above, because Close clears the voices through which the temporary
    // owners are found.
    _impl->Close();
    for (auto& r : temporary)
        if (AudioSource* s = r.get()) {
            s->_voice = 0;
            hf::Destroy(&s->gameObject());
        }
}

bool AudioSystem::deviceOpen() const { return _impl->device != nullptr; }
// False before the first attempt to open as well as with a working device.
bool AudioSystem::silent() const { return _impl->tried && !_impl->device; }
int AudioSystem::voiceCount() const { return static_cast<int>(_impl->voices.size()); }

double AudioSystem::deviceTime() const {
    if (!_impl->device || !_impl->getInteger64) return 0.0;
    ALCint64SOFT ns = 0;
    _impl->getInteger64(_impl->device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    // The clock counts nanoseconds: 2500000000 gives 2.5 seconds.
    return static_cast<double>(ns) * 1e-9;
}

void AudioSystem::SetDeviceName(std::string name) { PreferredDevice() = std::move(name); }
std::string AudioSystem::deviceName() { return PreferredDevice(); }

void AudioSystem::UseSilentDevice(bool silentOnly) { g_silentOnly = silentOnly; }
bool AudioSystem::usesSilentDevice() { return g_silentOnly; }

// Always returns a new id, even when nothing can be heard. A missing device, a failed buffer and
// an exhausted source pool all leave source at 0, and Tick then times the voice by the clock.
uint64_t AudioSystem::StartVoice(AudioSource& owner, std::shared_ptr<AudioClip> clip, bool oneShot,
                                 float volumeScale) {
    Impl& m = *_impl;
    m.Open();
    Impl::Voice v;
    v.id = m.nextVoice++;
    v.owner = Ref<AudioSource>(&owner);
    v.clip = std::move(clip);
    v.oneShot = oneShot;
    // Negative or non-finite scales become 0. There is no upper limit here; Apply caps the final
    // gain.
    v.volumeScale = std::max(Finite(volumeScale, 0.0f), 0.0f);
    if (m.device) {
        m.Bind();
        if (ALuint buffer = m.BufferFor(v.clip)) {
            v.source = m.AcquireSource();
            if (v.source) {
                alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
                // Parameters go in before play so the first mixed samples are already right.
                m.Apply(v, owner, m.ListenerPose());
                alSourcePlay(v.source);
            }
        }
    }
    m.voices.push_back(std::move(v));
    return m.voices.back().id;
}

// An unknown id is ignored. Without a context Bind does nothing, and ReleaseSource skips a source
// of 0, so silent voices take the same path.
void AudioSystem::StopVoice(uint64_t id) {
    Impl& m = *_impl;
    m.Bind();
    for (auto it = m.voices.begin(); it != m.voices.end(); ++it)
        if (it->id == id) {
            m.ReleaseSource(it->source);
            m.voices.erase(it);
            return;
        }
}

// Removes the main clip and the one-shots alike, returning their sources to the pool. The owner's
// _voice is not changed here.
void AudioSystem::StopVoicesOf(const AudioSource& owner) {
    Impl& m = *_impl;
    m.Bind();
    std::erase_if(m.voices, [&](Impl::Voice& v) {
        if (v.owner.get() != &owner) return false;
        m.ReleaseSource(v.source);
        return true;
    });
}

void AudioSystem::PauseVoicesOf(const AudioSource& owner, bool paused) {
    Impl& m = *_impl;
    m.Bind();
    for (auto& v : m.voices) {
        // Voices already in the wanted state are skipped, so repeated calls have no effect.
        if (v.owner.get() != &owner || v.paused == paused) continue;
        v.paused = paused;
        if (!v.source) continue;
        if (paused) {
            alSourcePause(v.source);
        } else {
            ALint state = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            // Only a source that is really paused is resumed. One that had already finished would
            // start again from the beginning if played; it is left for Tick to remove.
            if (state == AL_PAUSED) alSourcePlay(v.source);
        }
    }
}

bool AudioSystem::AnyPlaying(const AudioSource& owner) const {
    _impl->Bind();
    for (auto& v : _impl->voices)
        if (v.owner.get() == &owner && _impl->Playing(v)) return true;
    return false;
}

// Returns 0 for an id that is no longer listed.
float AudioSystem::VoiceTime(uint64_t id) const {
    Impl::Voice* v = _impl->Find(id);
    if (!v) return 0.0f;
    if (v->source) {
        _impl->Bind();
        ALfloat t = 0;
        alGetSourcef(v->source, AL_SEC_OFFSET, &t);
        return t;
    }
    const AudioSource* s = v->owner.get();
    // Tick may let a loop's clock run past the clip's end, so it is wrapped here: 7.5 s into a 2 s
    // clip reads 1.5 s. The length test avoids fmod by 0.
    if (s && !v->oneShot && s->loop && v->clip->length() > 0) v->virtualTime = std::fmod(v->virtualTime, v->clip->length());
    return static_cast<float>(v->virtualTime);
}

void AudioSystem::AddListener(AudioListener& listener) {
    // Removing first prevents duplicates and moves a re-added listener to the back, where
    // ListenerPose looks first.
    RemoveListener(listener);
    _impl->listeners.emplace_back(&listener);
}

void AudioSystem::RemoveListener(AudioListener& listener) {
    // Sweeps out references to destroyed listeners on the way.
    std::erase_if(_impl->listeners, [&](const Ref<AudioListener>& r) { return !r || r.get() == &listener; });
}

void AudioSystem::Tick(const FrameTimes& times) {
    Impl& m = *_impl;
    if (m.device) {
        m.Bind();
        // Buffers are made only with a device, so there is nothing to purge without one.
        if (++m.ticksSincePurge >= kPurgeInterval) m.PurgeBuffers();
    }
    // Returns before updates are deferred, so every deferral below is matched by the process call
    // after the loop.
    if (m.voices.empty()) return;

    const Pose listener = m.ListenerPose();
    // Unscaled time keeps clock-driven voices moving while the game's time is slowed or frozen, as
    // real ones do.
    const float dt = times.unscaledDeltaTime;
    std::vector<Ref<AudioSource>> ended;
    // Holds back the parameter changes so the mixer takes the whole frame's updates together.
    if (m.deferUpdates) m.deferUpdates();
    for (size_t i = 0; i < m.voices.size();) {
        Impl::Voice& v = m.voices[i];
        AudioSource* s = v.owner.get();
        bool done = s == nullptr;
        if (!done && v.source) {
            ALint state = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            // A paused source reports AL_PAUSED and so is kept.
            done = state == AL_STOPPED || state == AL_INITIAL;
        } else if (!done && !v.paused) {
            // At pitch 2 a 3-second clip reaches its end after 1.5 real seconds.
            v.virtualTime += static_cast<double>(dt) * SanePitch(*s);
            // A loop never ends by itself: it need not make its clip just to wrap (reading its
            // position does, and wraps then).
            const bool looping = !v.oneShot && s->loop;
            if (!looping || v.clip->made()) {
                const double length = v.clip->length();
                if (v.virtualTime >= length) {
                    if (looping && length > 0) v.virtualTime = std::fmod(v.virtualTime, length);
                    else if (!looping) done = true;
                }
            }
        }
        if (done) {
            m.ReleaseSource(v.source);
            if (s) {
                // Cleared only if it still names this voice. The end of a one-shot must not make
                // the owner forget its main clip.
                if (s->_voice == v.id) s->_voice = 0;
                if (s->_destroyWhenDone) ended.emplace_back(s);
            }
            // The next voice moves into slot i, so i is not advanced. The reference v is no longer
            // valid for this voice after the erase.
            m.voices.erase(m.voices.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (v.source) m.Apply(v, *s, listener);
        ++i;
    }
    if (m.processUpdates) m.processUpdates();

    // Destruction waits until the loop is over, so whatever it sets off cannot change the voice
    // list during the walk. An owner listed twice is handled by the null check on its Ref, and one
    // with another sound still playing is kept.
    for (auto& r : ended)
        if (AudioSource* s = r.get(); s && !AnyPlaying(*s)) hf::Destroy(&s->gameObject());
}

}  // namespace hf
