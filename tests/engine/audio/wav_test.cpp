/*
 * Builds WAV files byte by byte in memory and checks the encoder and decoder against them. The
 * helpers nest: integer writers fill chunk bodies, chunks get a tag, size and padding, and Riff
 * wraps them in the outer header. Optional arguments let a test write a wrong size, block align or
 * form tag. One test pins the encoder's exact header and decodes it again, one lists unusual files
 * that must decode, and one lists files that must be refused with a reason.
 */
#include "engine/audio/wav.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, as WAV requires whatever the host's byte order; bits above 16 are
// dropped.
void U16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}

void U32(Bytes& b, uint32_t v) {
    U16(b, v & 0xffff);
    U16(b, v >> 16);
}

// The top byte is cast before its shift because it would otherwise be promoted to a signed int,
// and a value of 0x80 or more would reach the sign bit. The caller must ensure the bytes exist.
uint32_t ReadU32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t ReadU16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
std::string Tag(const Bytes& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// A chunk with `declared` as its size field (defaults to the real size) and even padding.
Bytes Chunk(const char* tag, const Bytes& body, int64_t declared = -1) {
    Bytes b(tag, tag + 4);
    U32(b, declared < 0 ? body.size() : static_cast<uint32_t>(declared));
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte is not counted in the size field: a 3-byte body declares 3 but takes up 4 after
    // its header.
    if (body.size() & 1) b.push_back(0);
    return b;
}

// Block align is worked out from channels and bits, so 2 channels of 16 bits give 4, unless the
// caller passes one. The byte rate follows whichever align is used.
Bytes Fmt(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits, int blockAlign = -1) {
    Bytes b;
    U16(b, format);
    U16(b, channels);
    U32(b, rate);
    const uint32_t align = blockAlign < 0 ? channels * bits / 8 : blockAlign;
    U32(b, rate * align);
    U16(b, align);
    U16(b, bits);
    return Chunk("fmt ", b);
}

// The extension is 22 bytes: 2 for valid bits, 4 for the mask and 16 for the GUID, whose first two
// bytes carry the real format code. The filler after them means a decoder must go by that code
// alone to accept the file.
Bytes Extensible(uint32_t subFormat, uint32_t channels, uint32_t rate, uint32_t bits) {
    Bytes b;
    U16(b, 0xfffe);
    U16(b, channels);
    U32(b, rate);
    U32(b, rate * channels * bits / 8);
    U16(b, channels * bits / 8);
    U16(b, bits);
    U16(b, 22);  // extension size
    U16(b, bits);
    U32(b, 0);  // channel mask
    U16(b, subFormat);
    b.insert(b.end(), 14, 0xAA);  // rest of the GUID
    return Chunk("fmt ", b);
}

Bytes Riff(std::initializer_list<Bytes> chunks, const char* form = "WAVE") {
    Bytes body(form, form + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    // The size covers the form tag and the chunks, but not the 8 bytes of RIFF tag and size.
    U32(b, body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Samples16(std::initializer_list<int16_t> s) {
    Bytes b;
    // The cast keeps the bit pattern, so -7 becomes 0xfff9 and is stored as f9 ff.
    for (int16_t v : s) U16(b, static_cast<uint16_t>(v));
    return b;
}

TEST(Wav, EncodesCanonicalHeaderAndRoundTrips) {
    engine::PcmClip clip;
    clip.sampleRate = 22050;
    clip.channels = 2;
    clip.samples = {0, -1, 32767, -32768, 1234, -4321};

    const Bytes b = engine::EncodeWav(clip);
    // Stops here on a wrong size, since the reads below do not check bounds. Six samples of 2
    // bytes follow the 44-byte header.
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(ReadU32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(ReadU32(b, 16), 16u);
    EXPECT_EQ(ReadU16(b, 20), 1u);       // PCM
    EXPECT_EQ(ReadU16(b, 22), 2u);       // channels
    EXPECT_EQ(ReadU32(b, 24), 22050u);   // rate
    EXPECT_EQ(ReadU32(b, 28), 88200u);   // bytes per second
    EXPECT_EQ(ReadU16(b, 32), 4u);       // block align
    EXPECT_EQ(ReadU16(b, 34), 16u);      // bits
    EXPECT_EQ(Tag(b, 36), "data");
    EXPECT_EQ(ReadU32(b, 40), 12u);
    EXPECT_EQ(ReadU16(b, 44 + 6), 0x8000u);  // -32768 little-endian

    const auto back = engine::DecodeWav(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 22050);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->samples, clip.samples);
    EXPECT_EQ(back->Frames(), 3);
}

struct Accepted {
    const char* name;
    Bytes bytes;
    int channels;
    std::vector<int16_t> samples;
};

TEST(Wav, DecodesTheVariantsWritersProduce) {
    // 8-bit samples are centred on 128 and scaled by 256, so 255 becomes (255 - 128) * 256 =
    // 32512. In the last case 6 bytes are present with 4-byte frames, so only 5 and 6 survive and
    // the half frame is dropped.
    const std::vector<Accepted> cases = {
        {"8-bit unsigned", Riff({Fmt(1, 1, 8000, 8), Chunk("data", {0, 128, 255})}), 1, {-32768, 0, 32512}},
        {"odd LIST chunk before fmt is skipped with its pad byte",
         Riff({Chunk("LIST", {1, 2, 3}), Fmt(1, 1, 44100, 16), Chunk("data", Samples16({7, -7}))}), 1, {7, -7}},
        {"extensible fmt with PCM sub-format",
         Riff({Extensible(1, 2, 48000, 16), Chunk("data", Samples16({1, 2, 3, 4}))}), 2, {1, 2, 3, 4}},
        {"data size larger than the file keeps the whole frames present",
         Riff({Fmt(1, 2, 44100, 16), Chunk("data", Samples16({5, 6, 7}), 1000)}), 2, {5, 6}},
    };
    for (const Accepted& c : cases) {
        std::string why;
        const auto clip = engine::DecodeWav(c.bytes, &why);
        ASSERT_TRUE(clip) << c.name << ": " << why;
        EXPECT_EQ(clip->channels, c.channels) << c.name;
        EXPECT_EQ(clip->samples, c.samples) << c.name;
    }
}

TEST(Wav, RefusesWhatWeCannotPlay) {
    // Eight bytes hold at least one whole frame even at 24 bits or three channels, so those cases
    // cannot be refused just for being too short.
    const Bytes data = Chunk("data", Samples16({1, 2, 3, 4}));
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
        {"RIFF but not WAVE", Riff({Fmt(1, 1, 44100, 16), data}, "AVI ")},
        {"no fmt", Riff({data})},
        {"no data", Riff({Fmt(1, 1, 44100, 16)})},
        {"float samples", Riff({Fmt(3, 1, 44100, 32), data})},
        {"extensible float", Riff({Extensible(3, 1, 44100, 32), data})},
        {"24-bit", Riff({Fmt(1, 1, 44100, 24), data})},
        {"three channels", Riff({Fmt(1, 3, 44100, 16), data})},
        {"zero channels", Riff({Fmt(1, 0, 44100, 16, 2), data})},
        {"zero rate", Riff({Fmt(1, 1, 0, 16), data})},
        {"block align lies", Riff({Fmt(1, 1, 44100, 16, 3), data})},
        {"less than one frame", Riff({Fmt(1, 2, 44100, 16), Chunk("data", {1, 2})})},
        {"short fmt", Riff({Chunk("fmt ", {1, 0, 1, 0}), data})},
        {"header cut off", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A'}},
    };
    for (const auto& [name, bytes] : cases) {
        std::string why;
        EXPECT_FALSE(engine::DecodeWav(bytes, &why)) << name;
        // A refusal must also explain itself through the second argument.
        EXPECT_FALSE(why.empty()) << name;
    }
}

}  // namespace
