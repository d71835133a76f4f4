#include "engine/audio/wav.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

// Clips are short; anything bigger than this is not one of ours and is refused before reading it all.
constexpr std::uintmax_t kMaxWavBytes = 64u << 20;

// Writers into a buffer already sized for them (appending tag by tag trips a gcc 12 false warning).
void PutU16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v & 0xff);
    at[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

void PutU32(uint8_t* at, uint32_t v) {
    PutU16(at, v & 0xffff);
    PutU16(at + 2, v >> 16);
}

void PutTag(uint8_t* at, const char* tag) { std::memcpy(at, tag, 4); }

uint32_t GetU16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }

uint32_t GetU32(std::span<const uint8_t> b, size_t at) { return GetU16(b, at) | (GetU16(b, at + 2) << 16); }

bool IsTag(std::span<const uint8_t> b, size_t at, const char* tag) { return std::memcmp(&b[at], tag, 4) == 0; }

std::optional<PcmClip> Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> EncodeWav(const PcmClip& clip) {
    const uint32_t channels = static_cast<uint32_t>(clip.channels);
    const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    std::vector<uint8_t> out(44 + dataBytes);
    uint8_t* h = out.data();
    PutTag(h, "RIFF");
    PutU32(h + 4, 36 + dataBytes);
    PutTag(h + 8, "WAVE");
    PutTag(h + 12, "fmt ");
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);  // integer PCM
    PutU16(h + 22, channels);
    PutU32(h + 24, rate);
    PutU32(h + 28, rate * channels * 2);
    PutU16(h + 32, channels * 2);
    PutU16(h + 34, 16);
    PutTag(h + 36, "data");
    PutU32(h + 40, dataBytes);
    for (size_t i = 0; i < clip.samples.size(); ++i) PutU16(h + 44 + 2 * i, static_cast<uint16_t>(clip.samples[i]));
    return out;
}

std::optional<PcmClip> DecodeWav(std::span<const uint8_t> b, std::string* why) {
    // 1. The RIFF/WAVE wrapper.
    if (b.size() < 12 || !IsTag(b, 0, "RIFF") || !IsTag(b, 8, "WAVE")) return Fail(why, "not a RIFF/WAVE file");

    // 2. Walk the chunks; only "fmt " and "data" matter, the rest (LIST, fact, ...) is skipped.
    bool haveFmt = false;
    uint32_t format = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    std::span<const uint8_t> data;
    bool haveData = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = GetU32(b, at + 4);
        const size_t body = at + 8;
        // Writers that stream sometimes leave a too-large size on the last chunk; take what is there.
        const size_t avail = std::min<size_t>(size, b.size() - body);
        if (IsTag(b, at, "fmt ")) {
            if (avail < 16) return Fail(why, "fmt chunk too short");
            format = GetU16(b, body);
            channels = GetU16(b, body + 2);
            rate = GetU32(b, body + 4);
            blockAlign = GetU16(b, body + 12);
            bits = GetU16(b, body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format in the first two bytes of its sub-format GUID.
            if (format == 0xfffe) {
                if (avail < 40) return Fail(why, "extensible fmt chunk too short");
                format = GetU16(b, body + 24);
            }
            haveFmt = true;
        } else if (IsTag(b, at, "data") && !haveData) {
            data = b.subspan(body, avail);
            haveData = true;
        }
        at = body + avail + (avail & 1);  // chunks are padded to an even length
    }

    // 3. Only the sample formats we mix.
    if (!haveFmt) return Fail(why, "no fmt chunk");
    if (!haveData) return Fail(why, "no data chunk");
    if (format != 1) return Fail(why, "not integer PCM");
    if (channels < 1 || channels > 2) return Fail(why, "only mono or stereo");
    if (bits != 8 && bits != 16) return Fail(why, "only 8 or 16 bit samples");
    if (rate < 8000 || rate > 192000) return Fail(why, "sample rate out of range");
    if (blockAlign != channels * bits / 8) return Fail(why, "block align does not match the format");
    const size_t frames = data.size() / blockAlign;
    if (frames == 0) return Fail(why, "no samples");

    // 4. Samples to signed 16 bit; 8-bit WAV is unsigned around 128.
    PcmClip clip;
    clip.sampleRate = static_cast<int>(rate);
    clip.channels = static_cast<int>(channels);
    const size_t count = frames * channels;
    clip.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        clip.samples[i] = bits == 16 ? static_cast<int16_t>(GetU16(data, i * 2))
                                     : static_cast<int16_t>((static_cast<int>(data[i]) - 128) * 256);
    }
    return clip;
}

bool WriteWavFile(const std::string& path, const PcmClip& clip, std::string* why) {
    const std::vector<uint8_t> bytes = EncodeWav(clip);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<PcmClip> ReadWavFile(const std::string& path, std::string* why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return Fail(why, "no such file");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return Fail(why, "cannot open file");
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxWavBytes) return Fail(why, "file too large");
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) return Fail(why, "cannot read file");
    return DecodeWav(bytes, why);
}

}  // namespace engine
