#include "content/art/building_models.h"

#include <algorithm>
#include <cmath>

#include "content/art/mesh_builder.h"

namespace content {

namespace {

constexpr float kCell = 0.25f;

glm::vec3 Lift(glm::vec2 p, float y) { return {p.x, y, p.y}; }

// Greedy merge of a filled grid (along x height) into rectangles: fewer, larger boxes.
struct Rect {
    int a0, a1, c0, c1;  // along cells [a0, a1), courses [c0, c1)
};
std::vector<Rect> MergeGrid(std::vector<char> filled, int along, int courses) {
    std::vector<Rect> out;
    auto at = [&](int a, int c) -> char& { return filled[static_cast<size_t>(c * along + a)]; };
    for (int c = 0; c < courses; ++c) {
        for (int a = 0; a < along; ++a) {
            if (!at(a, c)) continue;
            int a1 = a;
            while (a1 < along && at(a1, c)) ++a1;
            int c1 = c + 1;
            while (c1 < courses) {
                bool row = true;
                for (int k = a; k < a1 && row; ++k) row = at(k, c1) != 0;
                if (!row) break;
                ++c1;
            }
            for (int cc = c; cc < c1; ++cc)
                for (int k = a; k < a1; ++k) at(k, cc) = 0;
            out.push_back({a, a1, c, c1});
        }
    }
    return out;
}

struct WallFrame {
    // Maps along-wall cell index and course to a box across the full wall thickness.
    const WallPiece& w;
    int cells = 0;
    float alongMin = 0.0f;  // world coordinate (x or z) of cell 0
    Box Span(float a0, float a1, float y0, float y1, float grow = 0.0f) const {
        Box b = w.box;
        b.min.y = y0;
        b.max.y = y1;
        if (w.alongX) {
            b.min.x = a0;
            b.max.x = a1;
            b.min.z -= grow;
            b.max.z += grow;
        } else {
            b.min.z = a0;
            b.max.z = a1;
            b.min.x -= grow;
            b.max.x += grow;
        }
        return b;
    }
    // Along-wall distance (as openings measure it) to the world axis coordinate, and back.
    float ToWorld(float along) const {
        const glm::vec2 p = w.start + w.direction * along;
        return w.alongX ? p.x : p.y;
    }
};

void AddWindowOrDoor(MeshData& m, const WallFrame& f, const Opening& o, const Blueprint& bp, const ArtConfig& art) {
    const float wa = f.ToWorld(o.from), wb = f.ToWorld(o.to);
    const float a0 = std::min(wa, wb), a1 = std::max(wa, wb);
    const float y0 = kCourseHeight * o.bottom, y1 = kCourseHeight * o.top;
    const float frame = 0.06f;
    const glm::vec4 trim = bp.trimColor;
    // 1. Frame bars inside the hole, standing a little proud of both faces.
    AddBox(m, f.Span(a0, a0 + frame, y0, y1, 0.02f).min, f.Span(a0, a0 + frame, y0, y1, 0.02f).max, trim);
    AddBox(m, f.Span(a1 - frame, a1, y0, y1, 0.02f).min, f.Span(a1 - frame, a1, y0, y1, 0.02f).max, trim);
    const Box topBar = f.Span(a0 + frame, a1 - frame, y1 - frame, y1, 0.02f);
    AddBox(m, topBar.min, topBar.max, trim);
    // 2. The fill: a door panel with a knob, or glass split by a cross bar over a sill.
    const float thick = f.w.alongX ? f.w.box.max.z - f.w.box.min.z : f.w.box.max.x - f.w.box.min.x;
    const float inset = -0.5f * thick + 0.04f;  // grow < 0 thins the box towards the wall's middle
    if (o.kind == Opening::Kind::Door) {
        const Box panel = f.Span(a0 + frame, a1 - frame, y0, y1 - frame, inset);
        AddBox(m, panel.min, panel.max, bp.doorColor);
        const float knobA = a1 - frame - 0.12f, knobY = y0 + 0.45f * (y1 - y0);
        const Box knob = f.Span(knobA, knobA + 0.06f, knobY, knobY + 0.06f, inset + 0.04f);
        AddBox(m, knob.min, knob.max, art.coinColor);
        if (!f.w.interior) {
            // A step in front of outside doors.
            glm::vec3 lo = f.Span(a0 - 0.1f, a1 + 0.1f, 0.0f, 0.06f).min, hi = f.Span(a0 - 0.1f, a1 + 0.1f, 0.0f, 0.06f).max;
            if (f.w.alongX) {
                if (f.w.outward.y > 0) { lo.z = f.w.box.max.z; hi.z = lo.z + 0.35f; }
                else { hi.z = f.w.box.min.z; lo.z = hi.z - 0.35f; }
            } else {
                if (f.w.outward.x > 0) { lo.x = f.w.box.max.x; hi.x = lo.x + 0.35f; }
                else { hi.x = f.w.box.min.x; lo.x = hi.x - 0.35f; }
            }
            AddBox(m, lo, hi, art.foundationColor);
        }
    } else {
        const Box bottomBar = f.Span(a0 + frame, a1 - frame, y0, y0 + frame, 0.02f);
        AddBox(m, bottomBar.min, bottomBar.max, trim);
        const float mid = 0.5f * (a0 + a1);
        const Box vBar = f.Span(mid - 0.025f, mid + 0.025f, y0 + frame, y1 - frame, inset + 0.02f);
        AddBox(m, vBar.min, vBar.max, trim);
        const Box glass = f.Span(a0 + frame, a1 - frame, y0 + frame, y1 - frame, inset);
        AddBox(m, glass.min, glass.max, bp.glassColor);
        if (!f.w.interior) {
            // Sill sticking out under the window.
            glm::vec3 lo = f.Span(a0 - 0.05f, a1 + 0.05f, y0 - 0.06f, y0).min, hi = f.Span(a0 - 0.05f, a1 + 0.05f, y0 - 0.06f, y0).max;
            if (f.w.alongX) {
                if (f.w.outward.y > 0) { lo.z = f.w.box.max.z; hi.z = lo.z + 0.08f; }
                else { hi.z = f.w.box.min.z; lo.z = hi.z - 0.08f; }
            } else {
                if (f.w.outward.x > 0) { lo.x = f.w.box.max.x; hi.x = lo.x + 0.08f; }
                else { hi.x = f.w.box.min.x; lo.x = hi.x - 0.08f; }
            }
            AddBox(m, lo, hi, trim);
        }
    }
}

void AddGableRoof(MeshData& m, const Blueprint& bp, const ArtConfig& art) {
    glm::vec2 lo = bp.outline[0], hi = bp.outline[0];
    for (glm::vec2 p : bp.outline) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const std::vector<WallSegment> segs = OutlineSegments(bp);
    // Gable walls are the header walls: the ridge runs along z and the roof spans x; else the reverse.
    const bool ridgeAlongZ = segs[static_cast<size_t>(bp.gableWalls[0])].alongX;
    // Work in (span, ridge) coordinates and map back: u across the span, v along the ridge.
    auto P = [&](float u, float y, float v) { return ridgeAlongZ ? glm::vec3(u, y, v) : glm::vec3(v, y, u); };
    const float u0 = ridgeAlongZ ? lo.x : lo.y, u1 = ridgeAlongZ ? hi.x : hi.y;
    const float v0 = ridgeAlongZ ? lo.y : lo.x, v1 = ridgeAlongZ ? hi.y : hi.x;
    const float H = kCourseHeight * bp.courses, half = 0.5f * (u1 - u0), uc = 0.5f * (u0 + u1);
    const float over = 0.3f, thick = 0.14f;
    // 1. Gable triangles on both end walls, just under the roof planes.
    const float gableDepth = ridgeAlongZ ? 0.5f : 0.25f;
    const glm::vec4 wall = art.brickColor;
    for (int end = 0; end < 2; ++end) {
        const float va = end == 0 ? v0 : v1 - gableDepth, vb = va + gableDepth;
        const float apex = H + half - 0.02f;
        const glm::vec3 a0 = P(u0, H, va), b0 = P(u1, H, va), c0 = P(uc, apex, va);
        const glm::vec3 a1 = P(u0, H, vb), b1 = P(u1, H, vb), c1 = P(uc, apex, vb);
        // Winding depends on the axis swap; pick by the face normal pointing away from the middle.
        auto tri = [&](glm::vec3 p, glm::vec3 q, glm::vec3 r, glm::vec3 away) {
            if (glm::dot(glm::cross(q - p, r - p), away) < 0.0f) std::swap(q, r);
            AddTriangle(m, p, q, r, wall);
        };
        auto quad = [&](glm::vec3 p, glm::vec3 q, glm::vec3 r, glm::vec3 s, glm::vec3 away) {
            if (glm::dot(glm::cross(q - p, r - p), away) < 0.0f) {
                AddQuad(m, p, s, r, q, wall);
            } else {
                AddQuad(m, p, q, r, s, wall);
            }
        };
        const glm::vec3 centre = 0.5f * (a0 + b1) + glm::vec3(0.0f, 0.3f * half, 0.0f);
        tri(a0, b0, c0, a0 - a1);
        tri(a1, b1, c1, a1 - a0);
        quad(a0, c0, c1, a1, 0.5f * (a0 + c1) - centre);
        quad(b0, b1, c1, c0, 0.5f * (b0 + c1) - centre);
    }
    // 2. Two roof planes at 45 degrees from the eaves to the ridge, with an overhang all round.
    const glm::vec4 roof = bp.roofColor;
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1.0f : 1.0f;
        const float uEave = uc + s * (half + over), yEave = H - over;
        const float yRidge = H + half;
        glm::vec3 c[8];
        // Bits: x = eave(0)/ridge(1), y = under(0)/over(1), z = v0(0)/v1(1).
        for (int i = 0; i < 8; ++i) {
            const bool ridge = i & 1, upper = i & 2, far = i & 4;
            const float u = ridge ? uc : uEave;
            const float y = (ridge ? yRidge : yEave) + (upper ? thick * 1.414f : 0.0f);
            c[i] = P(u, y, far ? v1 + over : v0 - over);
        }
        // The bit layout matches AddHexahedron only for one orientation; mirror by swapping if needed.
        const glm::vec3 ex = c[1] - c[0], ey = c[2] - c[0], ez = c[4] - c[0];
        if (glm::dot(glm::cross(ex, ey), ez) < 0.0f)
            for (int i = 0; i < 8; i += 2) std::swap(c[i], c[i + 1]);
        AddHexahedron(m, c, roof);
    }
    // 3. Ridge cap.
    const float yr = H + half + thick * 1.414f;
    const glm::vec3 r0 = P(uc - 0.12f, yr - 0.1f, v0 - over - 0.02f), r1 = P(uc + 0.12f, yr + 0.06f, v1 + over + 0.02f);
    AddBox(m, glm::min(r0, r1), glm::max(r0, r1), Shade(roof, 0.8f));
}

void AddFlatRoof(MeshData& m, const Blueprint& bp, const ArtConfig& art) {
    const float H = kCourseHeight * bp.courses;
    for (Box b : FootprintBoxes(bp)) AddBox(m, {b.min.x, H, b.min.z}, {b.max.x, H + 0.1f, b.max.z}, bp.roofColor);
    // Parapet along every outer face, and a little roof hut with a door so the top reads as a roof.
    for (const WallSegment& s : OutlineSegments(bp)) {
        const glm::vec2 a = s.start, b = s.start + s.direction * s.length;
        const glm::vec2 inA = a + s.inward * 0.2f, outB = b - s.inward * 0.03f;
        const glm::vec2 outA = a - s.inward * 0.03f, inB = b + s.inward * 0.2f;
        const glm::vec3 p = glm::min(glm::min(Lift(inA, H), Lift(outB, H)), glm::min(Lift(outA, H), Lift(inB, H)));
        const glm::vec3 q = glm::max(glm::max(Lift(inA, H), Lift(outB, H)), glm::max(Lift(outA, H), Lift(inB, H)));
        AddBox(m, p - glm::vec3(0.03f, 0.0f, 0.03f) * glm::vec3(std::abs(s.direction.x), 0, std::abs(s.direction.y)),
               q + glm::vec3(0.03f, 0.35f, 0.03f) * glm::vec3(std::abs(s.direction.x), 1, std::abs(s.direction.y)), bp.trimColor);
    }
    const std::vector<Box> fb = FootprintBoxes(bp);
    if (!fb.empty()) {
        // The roof hut sits on the largest footprint box.
        Box big = *std::max_element(fb.begin(), fb.end(), [](const Box& x, const Box& y) {
            return (x.max.x - x.min.x) * (x.max.z - x.min.z) < (y.max.x - y.min.x) * (y.max.z - y.min.z);
        });
        const glm::vec3 c = 0.5f * (big.min + big.max);
        AddBox(m, {c.x - 0.6f, H + 0.1f, c.z - 0.5f}, {c.x + 0.6f, H + 1.0f, c.z + 0.5f}, Shade(art.foundationColor, 1.1f));
        AddBox(m, {c.x - 0.7f, H + 1.0f, c.z - 0.6f}, {c.x + 0.7f, H + 1.1f, c.z + 0.6f}, Shade(bp.roofColor, 0.85f));
        AddBox(m, {c.x - 0.22f, H + 0.1f, c.z + 0.5f}, {c.x + 0.22f, H + 0.8f, c.z + 0.53f}, bp.doorColor);
    }
}

}  // namespace

MeshData BuildFinishedBuilding(const Blueprint& bp, const ArtConfig& art) {
    MeshData m;
    m.name = bp.name.empty() ? "building" : bp.name;
    if (bp.outline.size() < 4) return m;
    for (const WallPiece& w : TidyWalls(bp)) {
        // 1. Elevation grid of the piece: along-wall cells by courses, minus openings and lintels.
        WallFrame f{w};
        const float amin = w.alongX ? w.box.min.x : w.box.min.z, amax = w.alongX ? w.box.max.x : w.box.max.z;
        f.cells = static_cast<int>(std::lround((amax - amin) / kCell));
        f.alongMin = amin;
        const int courses = w.top - w.bottom;
        if (f.cells <= 0 || courses <= 0) continue;
        std::vector<char> filled(static_cast<size_t>(f.cells * courses), 1);
        std::vector<const Opening*> mine;
        for (const Opening& o : bp.openings)
            if (o.interior == w.interior && o.wall == w.wall) mine.push_back(&o);
        for (int c = 0; c < courses; ++c) {
            const int course = w.bottom + c;
            const bool floorCourse = w.interior && std::find(bp.floorCourses.begin(), bp.floorCourses.end(), course) != bp.floorCourses.end();
            for (int a = 0; a < f.cells; ++a) {
                const float centre = amin + kCell * (a + 0.5f);
                bool hole = floorCourse;
                for (const Opening* o : mine) {
                    const float wa = f.ToWorld(o->from), wb = f.ToWorld(o->to);
                    const bool inside = centre > std::min(wa, wb) && centre < std::max(wa, wb);
                    const bool lintel = course == o->top && o->top < w.top;
                    if (inside && ((course >= o->bottom && course < o->top) || lintel)) hole = true;
                }
                if (hole) filled[static_cast<size_t>(c * f.cells + a)] = 0;
            }
        }
        // 2. Solid boxes from the grid, in brick colour.
        for (const Rect& r : MergeGrid(filled, f.cells, courses)) {
            const Box b = f.Span(amin + kCell * r.a0, amin + kCell * r.a1, kCourseHeight * (w.bottom + r.c0),
                                 kCourseHeight * (w.bottom + r.c1));
            AddBox(m, b.min, b.max, art.brickColor);
        }
        // 3. Lintels, frames, glass and doors.
        for (const Opening* o : mine) {
            if (o->top < w.top) {
                const float wa = f.ToWorld(o->from), wb = f.ToWorld(o->to);
                const Box l = f.Span(std::min(wa, wb), std::max(wa, wb), kCourseHeight * o->top,
                                     kCourseHeight * (o->top + 1), 0.02f);
                AddBox(m, l.min, l.max, bp.trimColor);
            }
            AddWindowOrDoor(m, f, *o, bp, art);
        }
    }
    // 4. Floors inside (seen through the windows), with a trim band outside at each floor.
    for (const Box& f : BuildBrickLayout(bp).floors) AddBox(m, f.min, f.max, art.floorColor);
    for (int fc : bp.floorCourses) {
        if (fc <= 0 || fc >= bp.courses) continue;
        const float y = kCourseHeight * fc;
        for (const WallSegment& s : OutlineSegments(bp)) {
            const glm::vec2 a = s.start - s.direction * 0.04f, b = s.start + s.direction * (s.length + 0.04f);
            const glm::vec2 out = -s.inward * 0.04f;
            const glm::vec3 p = glm::min(Lift(a, y + 0.06f), Lift(b + out, y + 0.06f));
            const glm::vec3 q = glm::max(Lift(a, y + 0.19f), Lift(b + out, y + 0.19f));
            AddBox(m, p, q, bp.trimColor);
        }
    }
    // 5. Roof.
    if (!bp.gableWalls.empty() && bp.outline.size() == 4) AddGableRoof(m, bp, art);
    else AddFlatRoof(m, bp, art);
    return m;
}

MeshData BuildFoundation(const Blueprint& bp, const ArtConfig& art) {
    MeshData m;
    m.name = "foundation";
    for (const Box& b : FootprintBoxes(bp))
        AddBox(m, {b.min.x - 0.2f, -0.1f, b.min.z - 0.2f}, {b.max.x + 0.2f, kFoundationTop, b.max.z + 0.2f}, art.foundationColor);
    return m;
}

MeshData BuildScaffolding(const Blueprint& bp, const BrickLayout& layout, const ArtConfig& art) {
    MeshData m;
    m.name = "scaffolding";
    const float top = layout.footprint.max.y + 0.5f;
    const glm::vec4 wood = art.scaffoldColor, board = Shade(art.scaffoldColor, 1.15f);
    // 1. Poles and boards along each outer face, far enough out for bricks to clear them.
    for (const WallSegment& s : OutlineSegments(bp)) {
        const glm::vec2 out = -s.inward;
        const float off = 0.45f;
        const int spans = std::max(1, static_cast<int>(std::ceil(s.length / 1.6f)));
        for (int i = 0; i <= spans; ++i) {
            const glm::vec2 p = s.start + s.direction * (s.length * static_cast<float>(i) / spans) + out * off;
            AddBox(m, {p.x - 0.05f, 0.0f, p.y - 0.05f}, {p.x + 0.05f, top, p.y + 0.05f}, wood);
        }
        for (float y = 1.0f; y < top - 0.2f; y += 1.0f) {
            const glm::vec2 a = s.start - s.direction * 0.3f + out * (off - 0.15f);
            const glm::vec2 b = s.start + s.direction * (s.length + 0.3f) + out * (off + 0.15f);
            AddBox(m, glm::min(Lift(a, y), Lift(b, y)), glm::max(Lift(a, y + 0.05f), Lift(b, y + 0.05f)), board);
            const glm::vec2 ra = s.start + out * (off + 0.06f), rb = s.start + s.direction * s.length + out * (off + 0.1f);
            AddBox(m, glm::min(Lift(ra, y + 0.45f), Lift(rb, y + 0.45f)), glm::max(Lift(ra, y + 0.5f), Lift(rb, y + 0.5f)), wood);
        }
    }
    // 2. Lintels and floor decks: bricks above openings and inside walls rest on these.
    for (const Box& l : layout.lintels) AddBox(m, l.min, l.max, wood);
    for (const Box& f : layout.floors) AddBox(m, f.min, f.max, board);
    return m;
}

}  // namespace content
