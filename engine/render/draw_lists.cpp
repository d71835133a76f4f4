#include "engine/render/draw_lists.h"

#include <algorithm>

namespace engine {

void UiList::Quad(const UiVertex& tl, const UiVertex& br, uint32_t image, bool opaque) {
    const int mode = std::clamp(int(tl.params.x + 0.5f), 0, 3);
    if (runs.empty() || runs.back().mode != mode || runs.back().opaque != opaque ||
        (image != 0 && runs.back().image != 0 && runs.back().image != image)) {
        runs.push_back({int(vertices.size()), 0, image, mode, opaque});
    }
    if (image != 0) runs.back().image = image;
    UiVertex tr = tl, bl = tl;
    tr.position = {br.position.x, tl.position.y};
    tr.uv = {br.uv.x, tl.uv.y};
    tr.params2 = {br.params2.x, tl.params2.y, tl.params2.z, tl.params2.w};
    bl.position = {tl.position.x, br.position.y};
    bl.uv = {tl.uv.x, br.uv.y};
    bl.params2 = {tl.params2.x, br.params2.y, tl.params2.z, tl.params2.w};
    UiVertex b = tl;
    b.position = br.position;
    b.uv = br.uv;
    b.params2 = {br.params2.x, br.params2.y, tl.params2.z, tl.params2.w};
    vertices.insert(vertices.end(), {tl, bl, b, tl, b, tr});
    runs.back().count += 6;
}

void AddText(UiList& list, const Font& font, std::vector<GlyphQuad>& scratch, std::string_view text,
             glm::vec2 position, const TextStyle& style) {
    if (!font.IsLoaded() || text.empty()) return;
    const glm::vec2 box = font.Measure(text, style.size);
    const glm::vec2 topLeft = position - box * style.anchor;
    scratch.clear();
    font.Layout(text, topLeft, style.size, scratch);
    const float spread = std::max(font.SdfSpreadPixels(style.size), 1e-3f);
    const float outline = std::min(style.outlineWidth / spread * 0.5f, 0.45f);
    for (const GlyphQuad& q : scratch) {
        UiVertex tl{q.p0, q.uv0, style.color, style.outlineColor, {1.0f, outline, 0.0f, 0.0f}, glm::vec4(0.0f)};
        UiVertex br = tl;
        br.position = q.p1;
        br.uv = q.uv1;
        list.Quad(tl, br, 0);
    }
}

namespace {

struct Box2 {
    glm::vec2 lo, hi;
    bool Empty() const { return hi.x <= lo.x || hi.y <= lo.y; }
};

// `piece` minus `hole`, as up to four boxes (above, below, left, right of the hole).
void SubtractBox(const Box2& piece, const Box2& hole, std::vector<Box2>& out) {
    const Box2 cut{glm::max(piece.lo, hole.lo), glm::min(piece.hi, hole.hi)};
    if (cut.Empty()) {
        out.push_back(piece);
        return;
    }
    const Box2 parts[4] = {{piece.lo, {piece.hi.x, cut.lo.y}},
                           {{piece.lo.x, cut.hi.y}, piece.hi},
                           {{piece.lo.x, cut.lo.y}, {cut.lo.x, cut.hi.y}},
                           {{cut.hi.x, cut.lo.y}, {piece.hi.x, cut.hi.y}}};
    for (const Box2& p : parts)
        if (!p.Empty()) out.push_back(p);
}

// The part of a rounded rectangle (centre, half size, corner radius) farther than `margin` inside
// its outline, as a cross: the full-width middle band and the two strips between the corners.
std::vector<Box2> FlatInside(glm::vec2 centre, glm::vec2 half, float radius, float margin) {
    const float corner = std::max(radius, margin);
    const Box2 boxes[3] = {
        {centre - glm::vec2(half.x - margin, half.y - corner), centre + glm::vec2(half.x - margin, half.y - corner)},
        {centre - glm::vec2(half.x - corner, half.y - margin), centre + glm::vec2(half.x - corner, -(half.y - corner))},
        {centre + glm::vec2(-(half.x - corner), half.y - corner), centre + glm::vec2(half.x - corner, half.y - margin)}};
    std::vector<Box2> out;
    for (const Box2& b : boxes)
        if (!b.Empty()) out.push_back(b);
    return out;
}

}  // namespace

// Most interface pixels are the insides of buttons and panels, and a software rasteriser pays for
// each blended distance-function pixel. So a rectangle is cut up:
//   1. its inside, clear of the border and the corners by more than the antialiasing, is drawn flat
//      (mode 3), without blending when the fill is opaque;
//   2. the ring around it (edges and corners) keeps the distance function;
//   3. the drop shadow likewise, and it skips whatever the opaque inside will cover anyway.
void AddRoundedRect(UiList& list, const ScreenRect& rect, const RectStyle& style, float canvasScale) {
    const glm::vec2 half = rect.size * 0.5f;
    const float radius = std::clamp(style.radius, 0.0f, std::min(half.x, half.y));
    const glm::vec2 centre = rect.min + half;
    // One quad of the shape around `c`, covering `box` (canvas pixels); the uv is the offset from c.
    auto add = [&](glm::vec2 c, const Box2& box, float mode, float blur, glm::vec4 fill, float border,
                   glm::vec4 borderColor, float gloss, bool opaque) {
        UiVertex tl{box.lo, box.lo - c, fill, borderColor, {mode, half.x, half.y, radius}, {border, blur, gloss, 0.0f}};
        UiVertex br = tl;
        br.position = box.hi;
        br.uv = box.hi - c;
        list.Quad(tl, br, 0, opaque);
    };
    // Inside this distance from the outline the pixel is the plain fill: beyond the border and
    // the edge's antialiasing (0.7 of a screen pixel), with a margin.
    const float aaMargin = 1.5f / canvasScale;
    const std::vector<Box2> inside = FlatInside(centre, half, radius, std::max(style.borderWidth, 0.0f) + aaMargin);
    const bool opaque = style.fill.w >= 1.0f;
    std::vector<Box2> pieces;
    // Everything of `whole` outside `holes`, into `pieces`.
    auto cutOut = [&](const Box2& whole, const std::vector<Box2>& holes) {
        pieces = {whole};
        std::vector<Box2> next;
        for (const Box2& hole : holes) {
            next.clear();
            for (const Box2& p : pieces) SubtractBox(p, hole, next);
            pieces.swap(next);
        }
    };
    const std::vector<Box2> none;
    const std::vector<Box2>& covered = opaque ? inside : none;

    if (style.shadowColor.w > 0.0f) {
        const float blur = std::max(style.shadowBlur, 0.0f);
        const glm::vec2 c = centre + style.shadowOffset;
        const glm::vec2 pad(blur + 1.5f);  // room for the soft edge
        // The shadow's own flat middle (past the blur) is flat too, minus what the body covers.
        std::vector<Box2> shadowInside = FlatInside(c, half, radius, blur + aaMargin);
        std::vector<Box2> flat;
        for (const Box2& b : shadowInside) {
            cutOut(b, covered);
            flat.insert(flat.end(), pieces.begin(), pieces.end());
        }
        shadowInside.insert(shadowInside.end(), covered.begin(), covered.end());
        cutOut({c - half - pad, c + half + pad}, shadowInside);
        for (const Box2& p : pieces) add(c, p, 0.0f, blur, style.shadowColor, 0.0f, glm::vec4(0.0f), 0.0f, false);
        for (const Box2& p : flat) add(c, p, 3.0f, blur, style.shadowColor, 0.0f, glm::vec4(0.0f), 0.0f, false);
    }
    const glm::vec2 pad(1.5f);
    cutOut({centre - half - pad, centre + half + pad}, inside);
    for (const Box2& p : pieces)
        add(centre, p, 0.0f, 0.0f, style.fill, style.borderWidth, style.borderColor, style.gloss, false);
    for (const Box2& p : inside)
        add(centre, p, 3.0f, 0.0f, style.fill, 0.0f, glm::vec4(0.0f), style.gloss, opaque);
}

}  // namespace engine
