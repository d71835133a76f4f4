/*
 * Draws the interface pictures on the CPU from distance functions, negative inside a shape and
 * positive outside, in units of the picture's side. A picture function makes its own Canvas,
 * paints shapes back to front with Fill and returns the 8-bit copy from Finish, so the order of
 * the fills is part of the drawing. Shapes combine by min for a union and max for a cut. The stage
 * pictures first reduce a building to an IconBuilding, which DrawBuilding then paints.
 */
#include "content/art/pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/constants.hpp>

#include "content/art/mesh_builder.h"

namespace content {

namespace {

using glm::vec2;
using glm::vec4;

// Drawing happens in unit space (0..1, y down) so shapes do not depend on the pixel size.
class Canvas {
public:
    // Sizes below 8 become 8, so the Image can be larger than asked for. size_ must stay declared
    // before px_, because px_ is sized from it. The canvas starts fully transparent.
    explicit Canvas(int size) : size_(std::max(8, size)), px_(static_cast<size_t>(size_ * size_), vec4(0.0f)) {}

    // Fills where sdf < 0, with a one-pixel soft edge; `outline` > 0 first draws a dark rim that wide.
    void Fill(const std::function<float(vec2)>& sdf, vec4 color, float outline = 0.0f, vec4 rim = vec4(0, 0, 0, 1)) {
        // The rim is the same shape grown by the outline, so it adds to the size: a circle of
        // radius 0.42 with outline 0.03 reaches 0.45. The function is not kept after Fill returns,
        // so callers may capture locals by reference.
        if (outline > 0.0f) Paint([&](vec2 p) { return sdf(p) - outline; }, rim);
        Paint(sdf, color);
    }

    Image Finish() const {
        Image img;
        img.width = img.height = size_;
        img.rgba.resize(px_.size() * 4);
        for (size_t i = 0; i < px_.size(); ++i)
            for (int k = 0; k < 4; ++k)
                img.rgba[i * 4 + static_cast<size_t>(k)] =
                    static_cast<uint8_t>(std::lround(std::clamp(px_[i][k], 0.0f, 1.0f) * 255.0f));
        return img;
    }

private:
    // Every shape here is a true distance (or a min/max/offset of distances), so it changes by at most
    // the distance moved: one sample at a block's centre shows when no pixel of the block can be touched,
    // and most of a small shape's canvas is skipped at 1/64 of the cost.
    void Paint(const std::function<float(vec2)>& sdf, vec4 color) {
        constexpr int kBlock = 8;
        const float pixel = 1.0f / static_cast<float>(size_);
        // Half the block diagonal, plus the soft edge and a pixel of slack for rounding.
        const float reach = (0.5f * static_cast<float>(kBlock) * 1.4143f + 1.5f) * pixel;
        for (int by = 0; by < size_; by += kBlock) {
            for (int bx = 0; bx < size_; bx += kBlock) {
                const vec2 centre{(static_cast<float>(bx) + 0.5f * kBlock) * pixel,
                                  (static_cast<float>(by) + 0.5f * kBlock) * pixel};
                // At 128 pixels reach is about 7.16 pixels, or 0.056, while the farthest pixel
                // centre in a block is 4.95 pixels from its middle and takes colour only within
                // 0.5 of the edge. A function that overstates distance, say by scaling its input
                // without scaling the result back, would lose whole blocks here.
                if (sdf(centre) >= reach) continue;
                for (int y = by; y < std::min(by + kBlock, size_); ++y)
                    for (int x = bx; x < std::min(bx + kBlock, size_); ++x) PaintPixel(sdf, color, x, y, pixel);
            }
        }
    }

    void PaintPixel(const std::function<float(vec2)>& sdf, vec4 color, int x, int y, float pixel) {
        const vec2 p{(x + 0.5f) * pixel, (y + 0.5f) * pixel};
        // Coverage falls from 1 at half a pixel inside the edge to 0 at half a pixel outside, and
        // is 0.5 for a pixel centred on it.
        const float cover = std::clamp(0.5f - sdf(p) / pixel, 0.0f, 1.0f) * color.a;
        if (cover <= 0.0f) return;
        vec4& d = px_[static_cast<size_t>(y * size_ + x)];
        // Straight-alpha "over".
        const float outA = cover + d.a * (1.0f - cover);
        // Dividing by outA undoes the alpha weighting. Half coverage over an empty pixel gives
        // alpha 0.5 with the full shape colour, so soft edges do not darken towards the empty
        // canvas's black.
        const glm::vec3 c = (glm::vec3(color) * cover + glm::vec3(d) * d.a * (1.0f - cover)) / std::max(outA, 1e-6f);
        d = vec4(c, outA);
    }

    int size_;
    std::vector<vec4> px_;
};

float Circle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }
// half includes the rounded corners: the box is shrunk by round and the distance then lowered by
// it. The length term measures outside the shrunk box, the min term inside it. With half 0.1, no
// rounding and p 0.2 to the right of c, q is (0.1, -0.1) and the result 0.1.
float RoundBox(vec2 p, vec2 c, vec2 half, float round = 0.0f) {
    const vec2 q = glm::abs(p - c) - half + vec2(round);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - round;
}
// Clamping the projection to 0..1 finds the nearest point on the segment, so the ends are round
// and reach r past a and b. The 1e-9 floor lets a equal b, which gives a plain circle.
float Segment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Keeps the squared distance to the nearest edge and takes one root at the end. The sign flips for
// each edge crossed on one side of p at its height, so an odd count means inside and the winding
// direction does not matter. Neighbouring vertices must differ, because the squared edge length is
// a divisor.
float Polygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

const vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Arrow from a to b: a thick shaft and a triangular head.
void Arrow(Canvas& cv, vec2 a, vec2 b, float width, vec4 color, vec4 rim, float outline) {
    // a and b must differ for the direction to exist. The head is 2.6 widths long and 2.21 widths
    // to either side: at width 0.09 that is 0.234 and 0.199. An arrow shorter than its head would
    // put the neck behind a.
    const vec2 d = glm::normalize(b - a), n{-d.y, d.x};
    const float head = width * 2.6f;
    const vec2 neck = b - d * head;
    const std::vector<vec2> tri{b, neck + n * head * 0.85f, neck - n * head * 0.85f};
    cv.Fill([&](vec2 p) { return std::min(Segment(p, a, neck, width * 0.5f), Polygon(p, tri)); }, color, outline, rim);
}

// "$" from strokes, centred at c with height h.
float Dollar(vec2 p, vec2 c, float h) {
    // Five strokes trace an S from the top right to the bottom left (y grows downwards, so -y is
    // the top), and a slightly thinner vertical bar crosses it.
    const float w = 0.3f * h, t = 0.07f * h, y = 0.3f * h;
    float d = Segment(p, c + vec2(w, -y), c + vec2(-w, -y), t);
    d = std::min(d, Segment(p, c + vec2(-w, -y), c + vec2(-w, 0.0f), t));
    d = std::min(d, Segment(p, c + vec2(-w, 0.0f), c + vec2(w, 0.0f), t));
    d = std::min(d, Segment(p, c + vec2(w, 0.0f), c + vec2(w, y), t));
    d = std::min(d, Segment(p, c + vec2(w, y), c + vec2(-w, y), t));
    d = std::min(d, Segment(p, c + vec2(0.0f, -0.5f * h), c + vec2(0.0f, 0.5f * h), t * 0.8f));
    return d;
}

void Coin(Canvas& cv, const ArtConfig& art, vec2 c, float r, float outline) {
    const vec4 rim = art.iconOutlineColor;
    cv.Fill([&](vec2 p) { return Circle(p, c, r); }, art.coinEdgeColor, outline, rim);
    cv.Fill([&](vec2 p) { return Circle(p, c, r * 0.8f); }, art.coinColor);
    cv.Fill([&](vec2 p) { return Dollar(p, c, r * 1.1f); }, art.coinEdgeColor);
}

// Lengths are fractions of the tile. The four colours have no defaults, so BuiltInStage sets them
// before anything is drawn.
struct IconBuilding {
    int storeys = 1;
    bool gable = true;
    float width = 0.5f;      // of the tile
    float storeyHeight = 0.2f;
    int windows = 2;         // per storey
    vec4 roof, door, glass, trim;
};

Image DrawBuilding(const IconBuilding& b, const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const float o = 0.022f;
    // 1. Sky tile and sandy ground.
    cv.Fill([](vec2 p) { return RoundBox(p, {0.5f, 0.5f}, {0.47f, 0.47f}, 0.12f); }, art.iconSkyColor, o, rim);
    // The max keeps the part of the tile below y 0.86. Reusing the tile's own shape without an
    // outline leaves the sky's rim and rounded corners intact.
    cv.Fill([](vec2 p) { return std::max(RoundBox(p, {0.5f, 0.5f}, {0.47f, 0.47f}, 0.12f), 0.86f - p.y); }, art.groundColor);
    // 2. Walls.
    const float ground = 0.86f;
    const float wallH = b.storeyHeight * static_cast<float>(b.storeys);
    const float top = ground - wallH;
    const float hw = 0.5f * b.width;
    cv.Fill([&](vec2 p) { return RoundBox(p, {0.5f, ground - 0.5f * wallH}, {hw, 0.5f * wallH}); }, art.brickColor, o, rim);
    // Brick courses as faint lines so it reads as brick even small.
    for (float y = ground - 0.04f; y > top + 0.01f; y -= 0.04f)
        cv.Fill([&](vec2 p) { return RoundBox(p, {0.5f, y}, {hw - 0.01f, 0.003f}); }, Shade(art.brickColor, 0.8f));
    // 3. Roof: a pitched triangle or a flat slab with a parapet.
    if (b.gable) {
        // The pitch rises 0.85 of the half width. At the largest gabled size the blueprint
        // overload allows, 0.75 wide with walls 0.45 high, the peak lands at 0.41 - 0.319 = 0.091,
        // just short of the 0.08 limit.
        const float peak = std::max(0.08f, top - hw * 0.85f);
        const std::vector<vec2> tri{{0.5f - hw - 0.05f, top + 0.01f}, {0.5f, peak}, {0.5f + hw + 0.05f, top + 0.01f}};
        cv.Fill([&](vec2 p) { return Polygon(p, tri); }, b.roof, o, rim);
    } else {
        cv.Fill([&](vec2 p) { return RoundBox(p, {0.5f, top - 0.015f}, {hw + 0.03f, 0.025f}); }, b.trim, o, rim);
    }
    // 4. Windows per storey and a door in the middle of the ground floor.
    for (int s = 0; s < b.storeys; ++s) {
        const float cy = ground - b.storeyHeight * (static_cast<float>(s) + 0.55f);
        for (int k = 0; k < b.windows; ++k) {
            const float cx = 0.5f - hw + b.width * (static_cast<float>(k) + 0.5f) / static_cast<float>(b.windows);
            // An odd count puts the middle window at x 0.5, where the door goes, so the ground
            // floor skips it. An even count has no window centred there.
            const bool doorSpot = s == 0 && (b.windows % 2 == 1 ? k == b.windows / 2 : false);
            if (doorSpot) continue;
            const float ww = std::min(0.045f, 0.3f * b.width / static_cast<float>(b.windows));
            cv.Fill([&](vec2 p) { return RoundBox(p, {cx, cy}, {ww, ww * 0.95f}); }, b.glass, 0.012f, b.trim);
        }
    }
    const float dh = std::min(0.75f * b.storeyHeight, 0.14f);
    cv.Fill([&](vec2 p) { return RoundBox(p, {0.5f, ground - 0.5f * dh}, {0.045f, 0.5f * dh}, 0.01f); }, b.door, 0.012f, b.trim);
    return cv.Finish();
}

IconBuilding BuiltInStage(int stage, const ArtConfig& art) {
    IconBuilding b;
    b.trim = {0.97f, 0.95f, 0.9f, 1.0f};
    b.glass = {0.62f, 0.85f, 0.96f, 1.0f};
    b.door = {0.55f, 0.35f, 0.18f, 1.0f};
    b.roof = {0.88f, 0.33f, 0.23f, 1.0f};
    (void)art;
    // Out-of-range stages are clamped, so 0 draws as stage 1. The cases override the struct's
    // defaults and, for stage 2, the roof colour set above.
    switch (std::clamp(stage, 1, kStageCount)) {
        case 1: b.storeys = 1; b.width = 0.42f; b.storeyHeight = 0.24f; b.windows = 2; break;
        case 2: b.storeys = 1; b.width = 0.62f; b.storeyHeight = 0.26f; b.windows = 3; b.roof = {0.25f, 0.5f, 0.82f, 1.0f}; break;
        case 3: b.storeys = 2; b.width = 0.56f; b.storeyHeight = 0.2f; b.windows = 3; break;
        case 4: b.storeys = 3; b.width = 0.72f; b.storeyHeight = 0.19f; b.windows = 3; b.gable = false; break;
        default: b.storeys = 4; b.width = 0.6f; b.storeyHeight = 0.17f; b.windows = 3; b.gable = false; break;
    }
    return b;
}

}  // namespace

Image StagePicture(int stage, int size) {
    const ArtConfig art = DefaultArtConfig();
    return DrawBuilding(BuiltInStage(stage, art), art, size);
}

Image StagePicture(const Blueprint& bp, const ArtConfig& art, int size) {
    // Only the window count survives from the built-in stage; the lines below replace the rest.
    IconBuilding b = BuiltInStage(bp.stage, art);
    // There is one storey more than there are entries in floorCourses, so the count is at least 1
    // and can be divided by below.
    b.storeys = static_cast<int>(bp.floorCourses.size()) + 1;
    b.gable = !bp.gableWalls.empty();
    b.roof = bp.roofColor;
    b.door = bp.doorColor;
    b.glass = bp.glassColor;
    b.trim = bp.trimColor;
    // Width and height follow the real front, scaled so the largest building still fits the tile.
    float front = 4.0f, height = kCourseHeight * static_cast<float>(bp.courses);
    if (!bp.outline.empty()) {
        float lo = bp.outline[0].x, hi = lo;
        for (glm::vec2 p : bp.outline) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        front = hi - lo;
    }
    // One scale for both axes keeps the proportions. A front of 8 and height 5 with a gable gives
    // min(0.09375, 0.09) = 0.09, so 0.72 wide and 0.45 high; a flat roof may use 0.62 because no
    // pitch comes on top. The floors of 1 avoid dividing by zero and stop tiny buildings being
    // blown up.
    const float scale = std::min(0.75f / std::max(front, 1.0f), (b.gable ? 0.45f : 0.62f) / std::max(height, 1.0f));
    b.width = front * scale;
    b.storeyHeight = height * scale / static_cast<float>(b.storeys);
    return DrawBuilding(b, art, size);
}

Image HireIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const float o = 0.025f;
    cv.Fill([](vec2 p) { return RoundBox(p, {0.5f, 0.86f}, {0.28f, 0.14f}, 0.12f); }, art.tiers[0].color, o, rim);  // shoulders
    cv.Fill([](vec2 p) { return Circle(p, {0.5f, 0.55f}, 0.25f); }, art.skinColor, o, rim);
    for (float ex : {0.41f, 0.59f}) cv.Fill([&](vec2 p) { return RoundBox(p, {ex, 0.56f}, {0.025f, 0.04f}, 0.02f); }, rim);
    // The abs turns the circle into a ring 0.03 thick, and the cut at y 0.64 leaves its lower arc.
    cv.Fill([](vec2 p) { return std::max(std::abs(Circle(p, {0.5f, 0.6f}, 0.1f)) - 0.015f, 0.64f - p.y); }, rim);  // smile
    // Hard hat: dome, brim and ridge.
    cv.Fill([](vec2 p) { return std::max(Circle(p, {0.5f, 0.44f}, 0.25f), p.y - 0.42f); }, art.hatColor, o, rim);
    // Painted after the dome to hide its straight lower edge: the dome's outline ends at 0.445 and
    // the brim reaches 0.465.
    cv.Fill([](vec2 p) { return RoundBox(p, {0.5f, 0.43f}, {0.32f, 0.035f}, 0.03f); }, art.hatColor, o, rim);
    cv.Fill([](vec2 p) { return RoundBox(p, {0.5f, 0.3f}, {0.03f, 0.1f}, 0.02f); }, Shade(art.hatColor, 0.85f));
    // "+" badge: hiring adds one.
    cv.Fill([](vec2 p) { return Circle(p, {0.8f, 0.22f}, 0.15f); }, art.iconArrowColor, o, rim);
    cv.Fill([](vec2 p) {
        return std::min(RoundBox(p, {0.8f, 0.22f}, {0.09f, 0.03f}, 0.01f), RoundBox(p, {0.8f, 0.22f}, {0.03f, 0.09f}, 0.01f));
    }, kWhite);
    return cv.Finish();
}

Image MergeIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const float o = 0.02f;
    const vec2 join{0.55f, 0.5f};
    // Three small workers' colours feeding one bigger arrow of the next tier.
    const vec2 starts[3] = {{0.12f, 0.18f}, {0.1f, 0.5f}, {0.12f, 0.82f}};
    for (int i = 0; i < 3; ++i) {
        const vec2 a = starts[i];
        cv.Fill([&](vec2 p) { return Segment(p, a, join, 0.045f); }, art.tiers[0].color, o, rim);
    }
    Arrow(cv, join, {0.93f, 0.5f}, 0.14f, art.tiers[1].color, rim, o);
    for (const vec2& a : starts) cv.Fill([&](vec2 p) { return Circle(p, a, 0.07f); }, art.tiers[0].color, o, rim);
    return cv.Finish();
}

Image IncomeIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    Coin(cv, art, {0.44f, 0.56f}, 0.34f, 0.025f);
    Arrow(cv, {0.8f, 0.62f}, {0.8f, 0.08f}, 0.09f, art.iconArrowColor, art.iconOutlineColor, 0.022f);
    return cv.Finish();
}

Image SettingsIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec2 c{0.5f, 0.5f};
    auto gear = [c](vec2 p) {
        float d = Circle(p, c, 0.3f);
        const int teeth = 8;
        for (int i = 0; i < teeth; ++i) {
            const float a = glm::two_pi<float>() * static_cast<float>(i) / teeth;
            const vec2 dir{std::cos(a), std::sin(a)};
            // Tooth: a rounded box along dir, done in the rotated frame.
            const vec2 q = p - c;
            // Rotation keeps lengths, so the result is still a true distance. A tooth runs from
            // 0.25 to 0.43 along dir and so overlaps the 0.3 body without a gap.
            const vec2 local{glm::dot(q, dir), glm::dot(q, vec2(-dir.y, dir.x))};
            d = std::min(d, RoundBox(local, {0.34f, 0.0f}, {0.09f, 0.075f}, 0.025f));
        }
        // Cuts the hole in the middle. The outline grows inwards too, narrowing the visible hole
        // from 0.12 to 0.095.
        return std::max(d, -Circle(p, c, 0.12f));
    };
    cv.Fill(gear, art.iconGearColor, 0.025f, art.iconOutlineColor);
    cv.Fill([c](vec2 p) { return std::max(Circle(p, c, 0.22f), -Circle(p, c, 0.16f)); }, Shade(art.iconGearColor, 1.25f));
    return cv.Finish();
}

Image HandIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const float o = 0.025f;
    // Tap rings around the fingertip first, so the hand sits on top.
    for (float r : {0.1f, 0.17f})
        cv.Fill([r](vec2 p) { return std::max(std::abs(Circle(p, {0.42f, 0.16f}, r)) - 0.012f, p.y - 0.2f); }, kWhite, 0.012f, rim);
    // One union for the whole hand, so the outline follows its silhouette and does not divide
    // palm, fingers and cuff.
    auto hand = [](vec2 p) {
        float d = RoundBox(p, {0.52f, 0.66f}, {0.17f, 0.17f}, 0.08f);                // palm
        d = std::min(d, Segment(p, {0.42f, 0.18f}, {0.42f, 0.55f}, 0.065f));   // pointing finger
        d = std::min(d, Segment(p, {0.55f, 0.48f}, {0.55f, 0.56f}, 0.06f));    // folded fingers
        d = std::min(d, Segment(p, {0.65f, 0.5f}, {0.65f, 0.58f}, 0.055f));
        d = std::min(d, Segment(p, {0.33f, 0.66f}, {0.25f, 0.56f}, 0.055f));   // thumb
        d = std::min(d, RoundBox(p, {0.53f, 0.9f}, {0.14f, 0.07f}, 0.02f));         // cuff
        return d;
    };
    cv.Fill(hand, art.iconHandColor, o, rim);
    cv.Fill([](vec2 p) { return RoundBox(p, {0.53f, 0.9f}, {0.14f, 0.06f}, 0.02f); }, art.tiers[0].color);
    return cv.Finish();
}

Image FlameIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    // A drop with a pointed, slightly leaning tip: a round belly and a triangle up to the tip.
    auto flame = [](vec2 c, float s) {
        return [c, s](vec2 p) {
            // The shapes are laid out at unit size and the distance is multiplied by s at the end.
            // Without that the smallest flame, s 0.3, would report distances 3.3 times too large
            // and Paint could skip blocks it touches.
            const vec2 q = (p - c) / s;
            const float belly = Circle(q, {0.0f, 0.16f}, 0.3f);
            const float tip = Polygon(q, {{0.06f, -0.42f}, {-0.29f, 0.08f}, {0.29f, 0.08f}});
            return std::min(belly, tip) * s;
        };
    };
    cv.Fill(flame({0.5f, 0.5f}, 1.0f), vec4(0.96f, 0.36f, 0.1f, 1.0f), 0.03f, art.iconOutlineColor);
    cv.Fill(flame({0.5f, 0.6f}, 0.62f), vec4(1.0f, 0.72f, 0.15f, 1.0f));
    cv.Fill(flame({0.5f, 0.68f}, 0.3f), vec4(1.0f, 0.95f, 0.6f, 1.0f));
    return cv.Finish();
}

Image CoinIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    Coin(cv, art, {0.5f, 0.5f}, 0.42f, 0.03f);
    return cv.Finish();
}

}  // namespace content

namespace content {

Image BrickIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const float o = 0.025f;
    // A little wall of three bricks in stretcher bond, with the darker mortar edge of the laid ones.
    const vec2 half{0.19f, 0.1f};
    // The lower bricks are 0.42 apart and 0.38 wide, so their 0.025 outlines overlap in the 0.04
    // gap and read as one dark joint, which the upper brick straddles.
    const vec2 centres[3] = {{0.29f, 0.66f}, {0.71f, 0.66f}, {0.5f, 0.4f}};
    for (const vec2& c : centres) {
        cv.Fill([&](vec2 p) { return RoundBox(p, c, half, 0.03f); }, art.brickEdgeColor, o, rim);
        cv.Fill([&](vec2 p) { return RoundBox(p, c - vec2(0.0f, 0.015f), half - vec2(0.03f, 0.04f), 0.02f); },
                art.brickColor);
    }
    return cv.Finish();
}

Image ClockIcon(const ArtConfig& art, int size) {
    Canvas cv(size);
    const vec4 rim = art.iconOutlineColor;
    const vec2 c{0.5f, 0.52f};
    // Bells, face, hands at ten past ten.
    for (float x : {0.26f, 0.74f}) cv.Fill([&](vec2 p) { return Circle(p, {x, 0.2f}, 0.11f); }, art.hatColor, 0.025f, rim);
    cv.Fill([&](vec2 p) { return Circle(p, c, 0.36f); }, art.hatColor, 0.025f, rim);
    cv.Fill([&](vec2 p) { return Circle(p, c, 0.28f); }, kWhite);
    cv.Fill([&](vec2 p) {
        // The first hand is shorter and thicker, 0.158 long, so it marks the hour; the second is
        // 0.208 long. Negative y points up.
        return std::min(Segment(p, c, c + vec2(-0.13f, -0.09f), 0.03f), Segment(p, c, c + vec2(0.17f, -0.12f), 0.022f));
    }, rim);
    cv.Fill([&](vec2 p) { return Circle(p, c, 0.04f); }, rim);
    return cv.Finish();
}

}  // namespace content
