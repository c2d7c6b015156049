#pragma once
// Shared by the audio tests: the process runs OpenAL Soft's wave-file writer (set up by the
// environment in AudioTestSupport.cpp before any test), plus a few signal measurements.
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace hf::test {

// The file the wave writer of this process records into.
std::filesystem::path WaveFile();
// A scratch folder of this process, removed at the end.
std::filesystem::path ScratchDir();

// A sine clip.
std::shared_ptr<AudioClip> Tone(float hz, float seconds, float amplitude, int channels = 1, int rate = 44100);

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<float> data;  // interleaved
    size_t frames() const { return channels ? data.size() / static_cast<size_t>(channels) : 0; }
    float At(size_t frame, int channel) const { return data[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)]; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
};
// Reads a sound file with libsndfile; an empty Wave when it cannot.
Wave ReadWave(const std::filesystem::path& file);

// Mean over frames of the summed squares of all channels, between two times in seconds.
double Power(const Wave& w, double from, double to);
// Root mean square of one channel.
double ChannelRms(const Wave& w, int channel, double from, double to);
// Time of the first frame whose louder channel exceeds threshold; -1 when none does.
double Onset(const Wave& w, double threshold, double from = 0.0);
// Time of the last such frame; -1 when none does.
double LastSound(const Wave& w, double threshold);
// Upward zero crossings of channel 0 per second between two times.
double CrossingRate(const Wave& w, double from, double to);

// Energy at one frequency (Goertzel) over a whole mono sample vector.
double ToneEnergy(const std::vector<float>& x, int rate, double hz);
double Energy(const std::vector<float>& x, int rate, double from, double to);

}  // namespace hf::test
