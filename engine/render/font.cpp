#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

namespace engine {
namespace {

constexpr int kPadding = 8;  // SDF spread in bake pixels
constexpr int kAtlasWidth = 512;
// Beyond ASCII: the few symbols the interface uses.
constexpr uint32_t kExtra[] = {0x00D7 /* × */, 0x20AC /* € */, 0x2022 /* • */, 0xFFFD};

const stbtt_fontinfo* Info(const std::vector<uint8_t>& storage) {
    return reinterpret_cast<const stbtt_fontinfo*>(storage.data());
}

// Signed distance fields from a finer coverage bitmap. stbtt_GetGlyphSDF measures every texel against
// every curve (~2 ms a glyph); rasterising at kOversample times the size and running a two-pass exact
// distance transform on it costs a few percent of that. The oversampling is odd so every atlas texel
// centre is the centre of one fine pixel; the fields match stb's layout (box, padding, 128 on the edge,
// 128 / kPadding per bake pixel, inside bright) to within a third of a bake pixel.
class SdfBaker {
 public:
    static constexpr int kOversample = 3;

    // Fills `out` (w * h bytes) with the glyph's field; w = h = 0 for a glyph with no outline.
    void Bake(const stbtt_fontinfo& info, int glyph, float scale, std::vector<uint8_t>& out, int& w, int& h,
              int& xoff, int& yoff) {
        constexpr int k = kOversample;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        out.clear();
        w = h = 0;
        xoff = yoff = 0;
        if (x0 >= x1 || y0 >= y1) return;
        x0 -= kPadding;
        y0 -= kPadding;
        x1 += kPadding;
        y1 += kPadding;
        w = x1 - x0;
        h = y1 - y0;
        xoff = x0;
        yoff = y0;
        // 1. Coverage at k times the size, placed on the same grid scaled by k.
        const int fw = w * k, fh = h * k;
        coverage_.assign(size_t(fw) * size_t(fh), 0);
        int fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
        const float fineScale = scale * float(k);
        stbtt_GetGlyphBitmapBox(&info, glyph, fineScale, fineScale, &fx0, &fy0, &fx1, &fy1);
        const int dx = fx0 - x0 * k, dy = fy0 - y0 * k;
        const int gw = std::min(fx1 - fx0, fw - dx), gh = std::min(fy1 - fy0, fh - dy);
        if (dx >= 0 && dy >= 0 && gw > 0 && gh > 0)
            stbtt_MakeGlyphBitmap(&info, coverage_.data() + size_t(dy) * size_t(fw) + size_t(dx), gw, gh, fw,
                                  fineScale, fineScale, glyph);
        // 2. Squared distance from every fine pixel to the nearest inside one and to the nearest outside one.
        Transform(fw, fh, true, toInside_);
        Transform(fw, fh, false, toOutside_);
        // 3. Sample at the texel centres; the edge lies half a fine pixel beyond the last pixel centre.
        out.resize(size_t(w) * size_t(h));
        const float perFinePixel = 128.0f / float(kPadding) / float(k);
        for (int y = 0; y < h; ++y) {
            const size_t row = size_t(y) * size_t(w);
            const size_t fine = size_t(y * k + k / 2) * size_t(fw);
            for (int x = 0; x < w; ++x) {
                const size_t i = row + size_t(x);
                const bool inside = coverage_[fine + size_t(x * k + k / 2)] >= 128;
                const float d = std::sqrt(inside ? toOutside_[i] : toInside_[i]) - 0.5f;
                const float v = 128.0f + (inside ? d : -d) * perFinePixel;
                out[row + size_t(x)] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
        }
    }

 private:
    static constexpr float kFar = 1e20f;

    // Felzenszwalb-Huttenlocher, columns then rows. Only texel centres are read afterwards, so each pass
    // keeps every k-th result: `dist` ends up w * h, one value per texel.
    void Transform(int fw, int fh, bool towardInside, std::vector<float>& dist) {
        constexpr int k = kOversample;
        const int w = fw / k, h = fh / k;
        columns_.resize(size_t(fw) * size_t(h));
        dist.resize(size_t(w) * size_t(h));
        const size_t n = size_t(std::max(fw, fh));
        line_.resize(n);
        lineOut_.resize(n);
        hull_.resize(n);
        bounds_.resize(n + 1);
        for (int x = 0; x < fw; ++x) {
            bool any = false;
            for (int y = 0; y < fh; ++y) {
                const bool feature = (coverage_[size_t(y) * size_t(fw) + size_t(x)] >= 128) == towardInside;
                line_[size_t(y)] = feature ? 0.0f : kFar;
                any = any || feature;
            }
            if (any) Line(fh);
            for (int y = 0; y < h; ++y) columns_[size_t(y) * size_t(fw) + size_t(x)] = any ? lineOut_[size_t(y)] : kFar;
        }
        for (int y = 0; y < h; ++y) {
            std::copy_n(columns_.data() + size_t(y) * size_t(fw), fw, line_.data());
            Line(fw);
            std::copy_n(lineOut_.data(), w, dist.data() + size_t(y) * size_t(w));
        }
    }

    // 1-D squared distance: the lower envelope of parabolas rooted at each sample, read at the
    // samples k/2, k/2 + k, ... into lineOut_[0], [1], ...
    void Line(int n) {
        constexpr int k = kOversample;
        const float* f = line_.data();
        int top = 0;
        hull_[0] = 0;
        bounds_[0] = -kFar;
        bounds_[1] = kFar;
        for (int q = 1; q < n; ++q) {
            float s = 0.0f;
            while (true) {
                const int v = hull_[size_t(top)];
                s = ((f[q] + float(q * q)) - (f[v] + float(v * v))) / float(2 * (q - v));
                if (s > bounds_[size_t(top)] || top == 0) break;
                --top;
            }
            ++top;
            hull_[size_t(top)] = q;
            bounds_[size_t(top)] = s;
            bounds_[size_t(top) + 1] = kFar;
        }
        top = 0;
        for (int q = k / 2, i = 0; q < n; q += k, ++i) {
            while (bounds_[size_t(top) + 1] < float(q)) ++top;
            const int v = hull_[size_t(top)];
            lineOut_[size_t(i)] = float((q - v) * (q - v)) + f[v];
        }
    }

    std::vector<uint8_t> coverage_;
    std::vector<float> toInside_, toOutside_, columns_, line_, lineOut_, bounds_;
    std::vector<int> hull_;
};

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
        Log("[render] cannot load font {}", ttfPath);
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
    SdfBaker baker;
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
        baker.Bake(*info, index, scale_, b.pixels, b.w, b.h, xoff, yoff);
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
