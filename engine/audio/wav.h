#pragma once
// 16-bit PCM WAV in memory and on disk. The decoder takes the formats our clips use (PCM, 8 or 16 bit,
// mono or stereo) and nothing else, so every back end accepts exactly the same files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct PcmClip {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved when stereo

    int Frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

// A canonical 44-byte header followed by the samples, little-endian.
std::vector<uint8_t> EncodeWav(const PcmClip& clip);

// Null for anything that is not a WAV we can play (the reason goes into *why when given).
std::optional<PcmClip> DecodeWav(std::span<const uint8_t> bytes, std::string* why = nullptr);

// File helpers; false / null on failure with the reason in *why.
bool WriteWavFile(const std::string& path, const PcmClip& clip, std::string* why = nullptr);
std::optional<PcmClip> ReadWavFile(const std::string& path, std::string* why = nullptr);

}  // namespace engine
