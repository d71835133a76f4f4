#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

constexpr int kPadding = 8;  // SDF spread in bake pixels
constexpr int kAtlasWidth = 512;
// Beyond ASCII: the few symbols the interface uses.
constexpr uint32_t kExtra[] = {0x00D7 /* × */, 0x20AC /* € */, 0x2022 /* • */, 0xFFFD};

const stbtt_fontinfo* Info(const std::vector<uint8_t>& storage) {
    return reinterpret_cast<const stbtt_fontinfo*>(storage.data());
}

}  // namespace

uint32_t NextCodepoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return 0xFFFD;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

bool Font::Load(const std::string& ttfPath, float bakePixelHeight) {
    atlas_.clear();
    glyphs_.clear();
    std::ifstream file(ttfPath, std::ios::binary);
    ttf_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    fontInfo_.assign(sizeof(stbtt_fontinfo), 0);
    auto* info = reinterpret_cast<stbtt_fontinfo*>(fontInfo_.data());
    if (ttf_.empty() || !stbtt_InitFont(info, ttf_.data(), stbtt_GetFontOffsetForIndex(ttf_.data(), 0))) {
        std::fprintf(stderr, "[render] cannot load font %s\n", ttfPath.c_str());
        ttf_.clear();
        return false;
    }
    bakeHeight_ = std::max(bakePixelHeight, 8.0f);
    scale_ = stbtt_ScaleForPixelHeight(info, bakeHeight_);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
    ascent_ = float(asc) * scale_;
    descent_ = float(desc) * scale_;
    lineGap_ = float(gap) * scale_;
    spread_ = float(kPadding);

    // 1. Render each glyph's distance field; 2. pack them on shelves; 3. copy into the atlas.
    struct Bitmap {
        Glyph glyph;
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
    };
    std::vector<Bitmap> bitmaps;
    std::vector<uint32_t> codepoints;
    for (uint32_t c = 32; c < 127; ++c) codepoints.push_back(c);
    codepoints.insert(codepoints.end(), std::begin(kExtra), std::end(kExtra));
    for (uint32_t cp : codepoints) {
        const int index = stbtt_FindGlyphIndex(info, int(cp));
        if (index == 0 && cp != 32) continue;
        Bitmap b;
        b.glyph.codepoint = cp;
        b.glyph.index = index;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(info, index, &adv, &lsb);
        b.glyph.advance = float(adv) * scale_;
        int xoff = 0, yoff = 0;
        unsigned char* sdf = stbtt_GetGlyphSDF(info, scale_, index, kPadding, 128, 128.0f / float(kPadding), &b.w,
                                               &b.h, &xoff, &yoff);
        if (sdf) {
            b.pixels.assign(sdf, sdf + size_t(b.w) * size_t(b.h));
            stbtt_FreeSDF(sdf, nullptr);
        } else {
            b.w = b.h = 0;
        }
        b.glyph.offset = glm::vec2(float(xoff), float(yoff));
        b.glyph.size = glm::vec2(float(b.w), float(b.h));
        bitmaps.push_back(std::move(b));
    }
    int x = 1, y = 1, shelf = 0;
    std::vector<glm::ivec2> placed(bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        if (x + bitmaps[i].w + 1 > kAtlasWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        placed[i] = {x, y};
        x += bitmaps[i].w + 1;
        shelf = std::max(shelf, bitmaps[i].h);
    }
    atlasW_ = kAtlasWidth;
    atlasH_ = 1;
    while (atlasH_ < y + shelf + 1) atlasH_ *= 2;
    atlas_.assign(size_t(atlasW_) * size_t(atlasH_), 0);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        Bitmap& b = bitmaps[i];
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.pixels.data() + size_t(row) * size_t(b.w), b.w,
                        atlas_.data() + size_t(placed[i].y + row) * size_t(atlasW_) + size_t(placed[i].x));
        b.glyph.uv0 = glm::vec2(placed[i]) / glm::vec2(float(atlasW_), float(atlasH_));
        b.glyph.uv1 = glm::vec2(placed[i] + glm::ivec2(b.w, b.h)) / glm::vec2(float(atlasW_), float(atlasH_));
        glyphs_.push_back(b.glyph);
    }
    std::sort(glyphs_.begin(), glyphs_.end(), [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
    return true;
}

const Font::Glyph* Font::Find(uint32_t codepoint) const {
    auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), codepoint,
                               [](const Glyph& g, uint32_t c) { return g.codepoint < c; });
    if (it != glyphs_.end() && it->codepoint == codepoint) return &*it;
    // Unknown characters show as the replacement glyph, or '?' when the font has none.
    if (codepoint == '?') return nullptr;
    if (codepoint != 0xFFFD) return Find(0xFFFD);
    return Find('?');
}

float Font::Kern(const Glyph& a, const Glyph& b) const {
    return float(stbtt_GetGlyphKernAdvance(Info(fontInfo_), a.index, b.index)) * scale_;
}

float Font::LineHeight(float pixelHeight) const {
    if (!IsLoaded()) return 0.0f;
    return (ascent_ - descent_ + lineGap_) * pixelHeight / bakeHeight_;
}

glm::vec2 Font::Measure(std::string_view text, float pixelHeight) const {
    if (!IsLoaded() || text.empty()) return glm::vec2(0.0f);
    const float k = pixelHeight / bakeHeight_;
    float width = 0.0f, line = 0.0f;
    int lines = 1;
    const Glyph* prev = nullptr;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodepoint(text, i);
        if (cp == '\n') {
            width = std::max(width, line);
            line = 0.0f;
            ++lines;
            prev = nullptr;
            continue;
        }
        const Glyph* g = Find(cp);
        if (!g) continue;
        if (prev) line += Kern(*prev, *g) * k;
        line += g->advance * k;
        prev = g;
    }
    width = std::max(width, line);
    return glm::vec2(width, float(lines) * LineHeight(pixelHeight));
}

void Font::Layout(std::string_view text, glm::vec2 topLeft, float pixelHeight, std::vector<GlyphQuad>& out) const {
    if (!IsLoaded()) return;
    const float k = pixelHeight / bakeHeight_;
    glm::vec2 pen(topLeft.x, topLeft.y + ascent_ * k);
    const Glyph* prev = nullptr;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodepoint(text, i);
        if (cp == '\n') {
            pen.x = topLeft.x;
            pen.y += LineHeight(pixelHeight);
            prev = nullptr;
            continue;
        }
        const Glyph* g = Find(cp);
        if (!g) continue;
        if (prev) pen.x += Kern(*prev, *g) * k;
        if (g->size.x > 0.0f) {
            GlyphQuad q;
            q.p0 = pen + g->offset * k;
            q.p1 = q.p0 + g->size * k;
            q.uv0 = g->uv0;
            q.uv1 = g->uv1;
            out.push_back(q);
        }
        pen.x += g->advance * k;
        prev = g;
    }
}

}  // namespace engine
