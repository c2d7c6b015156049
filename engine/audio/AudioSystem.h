#pragma once
// The per-world audio service. It opens the output device on the first sound, keeps every
// playing sound ("voice") in step with its source at the end of each frame (SystemPhase::Late)
// and closes the device with the world.
//
// Without sound hardware (no device opens) the game runs silent: one warning is logged and
// sounds still start, pause and end on their own clocks (real time times pitch), so game code
// that waits for isPlaying to fall, and temporary one-shot objects, behave as with sound.
#include <cstdint>
#include <memory>
#include <string>

namespace hf {

class World;
struct FrameTimes;
class AudioSource;
class AudioListener;
class AudioClip;

class AudioSystem {
public:
    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The service of World::current(), made on first use; null when there is no world.
    static AudioSystem* Current();
    static AudioSystem& Of(World& world);

    // Opens the output device unless that was tried already. True when sound is audible.
    bool OpenDevice();
    // Stops every sound and closes the device (a wave-file writer finishes its file here).
    // The next sound opens it again.
    void CloseDevice();
    bool deviceOpen() const;
    // Opening was tried and failed: sounds run without output.
    bool silent() const;
    // Seconds of audio the device has mixed since it opened; 0 without a device.
    double deviceTime() const;
    // Sounds playing or paused now.
    int voiceCount() const;

    // Output device to open, as OpenAL lists it; empty (the default) picks the system's
    // default device. Read when a device opens.
    static void SetDeviceName(std::string name);
    static std::string deviceName();
    // Sounds run silent on the game clock whatever hardware there is, from the next device
    // opening on. Headless runs use it: a real device's mixer thread decides in wall-clock
    // time when a sound ends, and with it how long one-shot objects live.
    static void UseSilentDevice(bool silentOnly);
    static bool usesSilentDevice();

private:
    friend class AudioSource;
    friend class AudioListener;
    struct Impl;

    void Attach(World& world);
    void Tick(const FrameTimes& times);
    uint64_t StartVoice(AudioSource& owner, std::shared_ptr<AudioClip> clip, bool oneShot, float volumeScale);
    void StopVoice(uint64_t id);
    void StopVoicesOf(const AudioSource& owner);
    void PauseVoicesOf(const AudioSource& owner, bool paused);
    bool AnyPlaying(const AudioSource& owner) const;
    float VoiceTime(uint64_t id) const;
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);

    std::unique_ptr<Impl> _impl;
};

}  // namespace hf
