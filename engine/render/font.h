#pragma once
// A TrueType font baked once into a signed-distance atlas, so one atlas draws crisp text and outlines
// at any size. CPU only: measuring and layout work without a GL context.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct GlyphQuad {
    glm::vec2 p0{0.0f}, p1{0.0f};    // top-left and bottom-right, pixels, y down
    glm::vec2 uv0{0.0f}, uv1{0.0f};  // atlas coordinates
};

class Font {
 public:
    // Reads the .ttf and bakes printable ASCII (plus a few symbols). False + one log line on failure.
    bool Load(const std::string& ttfPath, float bakePixelHeight = 48.0f);
    bool IsLoaded() const { return !atlas_.empty(); }

    // Size of the text's box at `pixelHeight` (the font's ascent-to-descent height): width of the
    // widest line, height = lines * LineHeight. Lines break at '\n'.
    glm::vec2 Measure(std::string_view text, float pixelHeight) const;
    float LineHeight(float pixelHeight) const;

    // Appends one quad per visible glyph, the box's top-left at `topLeft`.
    void Layout(std::string_view text, glm::vec2 topLeft, float pixelHeight, std::vector<GlyphQuad>& out) const;

    int AtlasWidth() const { return atlasW_; }
    int AtlasHeight() const { return atlasH_; }
    const std::vector<uint8_t>& AtlasPixels() const { return atlas_; }  // one byte per texel, 0.5 = edge
    // Atlas distance covered by the 0..0.5 range, in pixels at `pixelHeight` (for outline widths).
    float SdfSpreadPixels(float pixelHeight) const { return spread_ * pixelHeight / bakeHeight_; }

 private:
    struct Glyph {
        uint32_t codepoint = 0;
        int index = 0;           // glyph index in the font, for kerning
        float advance = 0.0f;    // at bake size
        glm::vec2 offset{0.0f};  // bitmap top-left relative to the pen on the baseline, bake size
        glm::vec2 size{0.0f};
        glm::vec2 uv0{0.0f}, uv1{0.0f};
    };
    const Glyph* Find(uint32_t codepoint) const;
    float Kern(const Glyph& a, const Glyph& b) const;

    std::vector<uint8_t> ttf_;
    std::vector<uint8_t> fontInfo_;  // stbtt_fontinfo, kept opaque so stb stays out of this header
    std::vector<Glyph> glyphs_;      // sorted by codepoint
    std::vector<uint8_t> atlas_;
    int atlasW_ = 0, atlasH_ = 0;
    float bakeHeight_ = 48.0f;
    float scale_ = 1.0f;  // font units to bake pixels
    float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;  // bake pixels, descent negative
    float spread_ = 8.0f;
};

// Decodes one UTF-8 code point at `i` and advances it; malformed bytes give U+FFFD.
uint32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace engine
