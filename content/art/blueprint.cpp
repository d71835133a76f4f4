/*
 * Turns a building description (outline, inside walls, openings, floors, gable) into an ordered
 * list of brick centres, with lintel, floor, footprint and wall boxes beside it. ParseBlueprint
 * lays the JSON values over a plain square building, so missing keys and a rejected outline still
 * leave something to build. BuildBrickLayout then drives a Builder, whose Plan has to run before
 * any course is laid, because it fills the wall cells, cell owners and floor slabs that the laying
 * methods read. Bricks come out course by course from the ground until brickTotal is reached, so
 * the emit order decides which bricks the building has. TidyWalls runs the same Plan but describes
 * the walls as solid boxes.
 */
#include "content/art/blueprint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "content/art/json_util.h"

namespace content {

namespace {

// An opening's lintel is the box around the bricks that would sit on top of the opening.
void GrowLintel(std::map<int, Box>& lintels, int opening, const Box& brick) {
    // The first brick sets the box as it is. Growing from a zero box instead would stretch the
    // lintel to the origin.
    auto [it, added] = lintels.try_emplace(opening, brick);
    if (added) return;
    it->second.min = glm::min(it->second.min, brick.min);
    it->second.max = glm::max(it->second.max, brick.max);
}

// The layout works on a grid of 0.25 cells in x and z: a brick fills one cell in x and two in z.
// Integer "quarter" coordinates keep the tiling exact.
constexpr float kQuarter = 0.25f;
// Tolerance in world units. It is far smaller than a 0.25 cell, so it hides rounding noise without
// joining neighbouring cells.
constexpr float kEps = 1e-3f;

// Indexed by stage - 1. A blueprint that gives no brickTotal of its own aims for its stage's
// entry, so stage 5 aims for 5672 bricks.
constexpr int kStageTotals[kStageCount] = {405, 825, 1632, 4093, 5672};

// Rounds to the nearest cell line instead of truncating, so 0.7499 gives 3 like 0.75 does, and
// negative positions behave the same way (-0.5 gives -2).
int ToQuarter(float v) { return static_cast<int>(std::lround(v / kQuarter)); }

// One outline segment turned into grid cells, in the order the wall is walked.
struct SegmentPlan {
    // A wall along x is a header wall: its bricks lie with their long z side across it, which
    // makes the band two rows deep. A wall along z is a stretcher wall, one column thick, with
    // bricks lying along it.
    WallSegment wall;
    // Header walls: columns walked from the previous corner to the next, both corners included,
    // on the two rows of the band.
    std::vector<int> columns;
    // The lower of the two rows whatever side the wall faces; the band is rowLow and rowLow + 1.
    int rowLow = 0;
    // Stretcher walls: one column, rows walked from the previous band's far row to the next's.
    int column = 0;
    // Takes in both rows of each neighbouring band, so the first two and last two entries are
    // corner cells shared with the header walls. May run downwards.
    std::vector<int> rows;
};

// An inside wall in grid cells, standing in courses [bottom, top). A skipped wall keeps an entry
// without cells, so that index k still matches blueprint wall k and owner id k + 1.
struct InteriorPlan {
    bool alongX = false;
    glm::vec2 from{0.0f};
    glm::vec2 direction{0.0f};
    std::vector<int> columns;  // header
    int rowLow = 0;
    int column = 0;            // stretcher
    std::vector<int> rows;
    int bottom = 0;
    int top = 0;
};

// The brick covers rows rowLow and rowLow + 1, so its z centre is the line between them: column 2,
// rowLow 0 gives x 0.625 and z 0.25.
glm::vec3 HeaderCentre(int column, int rowLow, int course) {
    return {kQuarter * column + 0.125f, 0.125f + kCourseHeight * course, kQuarter * (rowLow + 1)};
}

// Rows are walked in either direction, so the lower one has to be picked first: rows 5 and 4 both
// ways give z 1.25, the line they share.
glm::vec3 StretcherCentre(int column, int rowA, int rowB, int course) {
    const int low = std::min(rowA, rowB);
    return {kQuarter * column + 0.125f, 0.125f + kCourseHeight * course, kQuarter * (low + 1)};
}

// Shoelace sum. The sign gives the winding: (0,0), (1,0), (1,1), (0,1) yields +1, and the same
// points in reverse yield -1.
float SignedArea(const std::vector<glm::vec2>& poly) {
    float a = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 p = poly[i];
        const glm::vec2 q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5f * a;
}

// Counts how many edges a ray towards +x crosses; an odd count means inside. Points exactly on an
// edge may go either way, so callers test cell centres and interval midpoints.
bool InsidePolygon(const std::vector<glm::vec2>& poly, glm::vec2 p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const glm::vec2 a = poly[i];
        const glm::vec2 b = poly[j];
        // Comparing both ends with the same strict test counts a corner at ray height for one of
        // its two edges only where the outline passes through. It also skips level edges, which
        // keeps the division away from zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Snaps the outline to the grid (x to 0.25, z to 0.5 so stretcher runs hold whole bricks) and drops
// repeated or collinear points. Returns an empty outline if what is left is not a rectilinear loop.
std::vector<glm::vec2> CleanOutline(const std::vector<glm::vec2>& raw, const std::string& name) {
    std::vector<glm::vec2> pts;
    bool snapped = false;
    for (glm::vec2 p : raw) {
        // For example (1.1, 0.7) becomes (1.0, 0.5). Two points that land on the same grid spot
        // are merged just below.
        const glm::vec2 s{kQuarter * std::round(p.x / kQuarter), 0.5f * std::round(p.y / 0.5f)};
        if (glm::distance(s, p) > kEps) snapped = true;
        if (pts.empty() || glm::distance(pts.back(), s) > kEps) pts.push_back(s);
    }
    if (snapped) LogContent(fmt::format("{}: outline snapped to the brick grid", name));
    while (pts.size() > 1 && glm::distance(pts.front(), pts.back()) < kEps) pts.pop_back();
    // Remove collinear middle points until none are left.
    bool changed = true;
    // Each removal shifts the indices and can line up the remaining neighbours, so the scan starts
    // again after every erase. The test also holds when c turns back over a-b, which removes
    // spikes as well as straight middle points.
    while (changed && pts.size() >= 4) {
        changed = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            const glm::vec2 a = pts[(i + pts.size() - 1) % pts.size()];
            const glm::vec2 b = pts[i];
            const glm::vec2 c = pts[(i + 1) % pts.size()];
            const bool sameX = std::abs(a.x - b.x) < kEps && std::abs(b.x - c.x) < kEps;
            const bool sameZ = std::abs(a.y - b.y) < kEps && std::abs(b.y - c.y) < kEps;
            if (sameX || sameZ) {
                pts.erase(pts.begin() + static_cast<long>(i));
                changed = true;
                break;
            }
        }
    }
    // Sides of a rectilinear loop alternate between x and z, so the corner count is even and at
    // least four: 4 for a rectangle, 6 for an L.
    if (pts.size() < 4 || pts.size() % 2 != 0) return {};
    for (size_t i = 0; i < pts.size(); ++i) {
        // The modulo includes the closing side from the last point back to the first.
        const glm::vec2 d = pts[(i + 1) % pts.size()] - pts[i];
        const bool axisAligned = std::abs(d.x) < kEps || std::abs(d.y) < kEps;
        if (!axisAligned) return {};
    }
    return pts;
}

// Relies on x and z walls alternating, as they do after CleanOutline: a header wall reads columnOf
// from both neighbours and a stretcher wall reads bandLow. Two walls of one kind in a row would
// read the unset 0.
std::vector<SegmentPlan> PlanOutline(const std::vector<WallSegment>& walls) {
    const size_t n = walls.size();
    std::vector<SegmentPlan> plans(n);
    // Rows and columns of each wall's own band first, then the corner ranges that use neighbours.
    std::vector<int> bandLow(n, 0), columnOf(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const WallSegment& w = walls[i];
        if (w.alongX) {
            const int face = ToQuarter(w.start.y);
            // The band lies on the inner side of the outline. For a wall at z 2.0 the face is 8:
            // rows 8 and 9 if inside is towards +z, rows 6 and 7 if it is towards -z.
            bandLow[i] = w.inward.y > 0.0f ? face : face - 2;
        } else {
            const int face = ToQuarter(w.start.x);
            // Same rule with one column: a wall at x 1.0 has face 4 and takes column 4 or column
            // 3.
            columnOf[i] = w.inward.x > 0.0f ? face : face - 1;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t prev = (i + n - 1) % n;
        const size_t next = (i + 1) % n;
        SegmentPlan& p = plans[i];
        p.wall = walls[i];
        if (walls[i].alongX) {
            p.rowLow = bandLow[i];
            const int a = columnOf[prev];
            const int b = columnOf[next];
            const int step = b >= a ? 1 : -1;
            // The end test comes after the push, so both corner columns are included in either
            // direction, and a == b gives one column.
            for (int c = a;; c += step) {
                p.columns.push_back(c);
                if (c == b) break;
            }
        } else {
            p.column = columnOf[i];
            // Walk from the previous band's far row to the next band's far row.
            const int pl = bandLow[prev];
            const int nl = bandLow[next];
            // Bands starting at rows -8 and 6 give rows -8 to 7, 16 in all. Walking the other way
            // starts at pl + 1 = 7 and ends at -8, so the same cells are listed in reverse.
            if (nl > pl) {
                for (int r = pl; r <= nl + 1; ++r) p.rows.push_back(r);
            } else {
                for (int r = pl + 1; r >= nl; --r) p.rows.push_back(r);
            }
        }
    }
    return plans;
}

// Working state for one blueprint, held by reference, so the blueprint must outlive the Builder.
// The caller sets target before laying; while it is 0, Full is true at once and nothing is
// emitted.
struct Builder {
    const Blueprint& bp;
    BrickLayout layout;
    std::vector<SegmentPlan> outline;
    std::vector<InteriorPlan> interior;
    std::map<std::pair<int, int>, int> owner;  // cell -> 0 outline, k + 1 interior wall k
    std::vector<Box> floorTemplate;            // inside slabs at y 0..0.25, moved up per floor
    int target = 0;

    explicit Builder(const Blueprint& b) : bp(b) {}

    bool Full() const { return static_cast<int>(layout.points.size()) >= target; }

    void Emit(const glm::vec3& p, int course) {
        // Surplus bricks are dropped quietly, so the last course can stop part way and topCourse
        // stays at the highest course that holds a brick.
        if (Full()) return;
        layout.points.push_back(p);
        // Kept parallel to points: entry i is the course of brick i.
        layout.courseOfBrick.push_back(course);
        layout.topCourse = std::max(layout.topCourse, course);
    }

    // Openings decide per brick: inside an opening it is left out; in the course right above an
    // opening (when there is wall above it) every brick touching it is swapped for a lintel.
    // mode: 0 wall course, 1 gable course g, 2 padding (no openings)
    void LayOutlineSegment(size_t s, int course, int mode, int g) {
        const SegmentPlan& p = outline[s];
        const bool odd = course % 2 == 1;
        const bool withOpenings = mode != 2;
        std::map<int, Box> lintels;  // one beam per opening
        // half is the brick's half size along the wall: 0.125 for a header, 0.25 for a stretcher.
        auto consider = [&](const glm::vec3& c, float half) {
            // Distance from the wall's start corner, the same measure the openings use for from
            // and to.
            const float along = glm::dot(glm::vec2(c.x, c.z) - p.wall.start, p.wall.direction);
            if (withOpenings) {
                for (size_t k = 0; k < bp.openings.size(); ++k) {
                    const Opening& o = bp.openings[k];
                    if (o.interior || o.wall != static_cast<int>(s)) continue;
                    // Inside the opening the brick's centre decides, while the lintel course below
                    // goes by its edges. With an opening from 1.0 to 2.0, a stretcher centred at
                    // 1.0 is still laid beside the opening, but in the lintel course it reaches
                    // 1.25 and is swapped for the beam.
                    if (course >= o.bottom && course < o.top && along > o.from + kEps && along < o.to - kEps)
                        return;
                    if (course == o.top && o.top < bp.courses && along + half > o.from + kEps &&
                        along - half < o.to - kEps) {
                        // Bricks replaced by a lintel are not emitted, so they do not count
                        // towards the total. One that touches two openings goes to the first in
                        // the list.
                        GrowLintel(lintels, static_cast<int>(k), BrickBox(c));
                        return;
                    }
                }
            }
            Emit(c, course);
        };
        if (p.wall.alongX) {
            const int n = static_cast<int>(p.columns.size());
            // With 16 columns an even course lays 16 headers, corners included. An odd course lays
            // 14 and leaves the corner columns to the stretcher walls. Gable course g lays 14 -
            // 2g.
            int lo = 0, hi = n;  // [lo, hi)
            if (mode == 1) {
                lo = 1 + g;
                hi = n - 1 - g;
            } else if (odd) {
                lo = 1;
                hi = n - 1;
            }
            for (int k = lo; k < hi; ++k) consider(HeaderCentre(p.columns[k], p.rowLow, course), 0.125f);
        } else {
            const int n = static_cast<int>(p.rows.size());
            // With 16 rows an even course tiles rows 2 to 13 as 6 bricks between the header bands.
            // An odd course tiles rows 1 to 14 as 7, shifted by half a brick, so joints do not
            // line up from course to course.
            int start = 2, end = n - 2;  // rows [start, end) tiled in pairs
            if (mode == 1) {
                // Gable courses step in one cell a side per course and keep the running bond, so they
                // start from the even-course extent (or one further in when that parity is odd).
                const int inset = GableInset();
                start = inset + g;
                end = n - inset - g;
            } else if (odd) {
                start = 1;
                end = n - 1;
            }
            for (int k = start; k + 1 < end; k += 2)
                consider(StretcherCentre(p.column, p.rows[k], p.rows[k + 1], course), 0.25f);
        }
        for (auto& [k, box] : lintels) layout.lintels.push_back(box);
    }

    // Lays one course of inside wall w. The caller checks that the course lies within the wall's
    // bottom and top.
    void LayInterior(size_t w, int course) {
        const InteriorPlan& p = interior[w];
        const int id = static_cast<int>(w) + 1;
        // Cells taken by the outline or by an earlier inside wall are not this wall's, so no brick
        // is laid there and crossing walls do not overlap.
        auto owns = [&](int c, int r) {
            auto it = owner.find({c, r});
            return it != owner.end() && it->second == id;
        };
        std::map<int, Box> lintels;
        auto consider = [&](const glm::vec3& c, float half) {
            const float along = glm::dot(glm::vec2(c.x, c.z) - p.from, p.direction);
            for (size_t k = 0; k < bp.openings.size(); ++k) {
                const Opening& o = bp.openings[k];
                if (!o.interior || o.wall != static_cast<int>(w)) continue;
                if (course >= o.bottom && course < o.top && along > o.from + kEps && along < o.to - kEps) return;
                // The wall's own top decides here, not bp.courses: an opening that reaches the top
                // of a low inside wall gets no lintel. Opening courses count from the ground even
                // when the wall starts higher.
                if (course == o.top && o.top < p.top && along + half > o.from + kEps && along - half < o.to - kEps) {
                    GrowLintel(lintels, static_cast<int>(k), BrickBox(c));
                    return;
                }
            }
            Emit(c, course);
        };
        if (p.alongX) {
            // A header needs both of its rows. Where another wall owns just one of them, the whole
            // brick is left out.
            for (int c : p.columns)
                if (owns(c, p.rowLow) && owns(c, p.rowLow + 1)) consider(HeaderCentre(c, p.rowLow, course), 0.125f);
        } else {
            // Runs of owned rows; odd courses start half a brick in for the running bond.
            size_t k = 0;
            while (k < p.rows.size()) {
                if (!owns(p.column, p.rows[k])) {
                    ++k;
                    continue;
                }
                size_t e = k;
                while (e < p.rows.size() && owns(p.column, p.rows[e])) ++e;
                // A run of 6 owned rows gives 3 bricks on even courses and 2 on odd ones, with one
                // row left open at each end.
                for (size_t r = k + (course % 2); r + 1 < e; r += 2)
                    consider(StretcherCentre(p.column, p.rows[r], p.rows[r + 1], course), 0.25f);
                k = e;
            }
        }
        for (auto& [k, box] : lintels) layout.lintels.push_back(box);
    }

    // Claims cells in a fixed order: the outline first, then the inside walls as listed. The floor
    // slabs are worked out last because they need the outline's cells.
    void Plan(const std::vector<glm::vec2>& poly) {
        outline = PlanOutline(OutlineSegments(bp));
        for (const SegmentPlan& p : outline) {
            if (p.wall.alongX) {
                for (int c : p.columns) {
                    owner[{c, p.rowLow}] = 0;
                    owner[{c, p.rowLow + 1}] = 0;
                }
            } else {
                for (int r : p.rows) owner[{p.column, r}] = 0;
            }
        }
        for (size_t w = 0; w < bp.interiorWalls.size(); ++w) {
            const InteriorWall& iw = bp.interiorWalls[w];
            InteriorPlan p;
            p.from = iw.from;
            p.bottom = std::max(0, iw.bottom);
            // A top of 0 or less means the wall rises to the full wall height.
            p.top = iw.top > 0 ? std::min(iw.top, bp.courses) : bp.courses;
            const glm::vec2 d = iw.to - iw.from;
            if (glm::length(d) < kEps) {
                LogContent(fmt::format("{}: interior wall {} has no length, skipped", bp.name, w));
                // The empty entry must still be pushed; dropping it would shift the numbers of the
                // inside walls after it, which openings and owner ids refer to.
                interior.push_back(p);
                continue;
            }
            p.alongX = std::abs(d.y) < kEps;
            if (!p.alongX && std::abs(d.x) > kEps) {
                LogContent(fmt::format("{}: interior wall {} is not along x or z, skipped", bp.name, w));
                interior.push_back(p);
                continue;
            }
            p.direction = glm::normalize(d);
            if (p.alongX) {
                // The wall line runs down the middle of the band: z 1.0 gives rows 3 and 4, which
                // span 0.75 to 1.25.
                p.rowLow = ToQuarter(iw.from.y) - 1;
                const int a = ToQuarter(iw.from.x);
                const int b = ToQuarter(iw.to.x);
                // Covers the cells between the two ends whichever way the wall is drawn: 0 to 1.0
                // gives columns 0, 1, 2, 3 and 1.0 to 0 gives 3, 2, 1, 0.
                if (b > a) for (int c = a; c < b; ++c) p.columns.push_back(c);
                else for (int c = a - 1; c >= b; --c) p.columns.push_back(c);
                // emplace keeps an existing owner, so a cell already claimed by the outline or an
                // earlier wall stays with it.
                for (int c : p.columns)
                    for (int r = p.rowLow; r <= p.rowLow + 1; ++r) owner.emplace(std::make_pair(c, r), static_cast<int>(w) + 1);
            } else {
                // Takes the column that contains the line, so x 1.125 gives column 4. The
                // tolerance keeps a 1.0 stored as 0.99999 in column 4 as well, where a bare floor
                // would give 3.
                p.column = static_cast<int>(std::floor(iw.from.x / kQuarter + kEps));
                const int a = ToQuarter(iw.from.y);
                const int b = ToQuarter(iw.to.y);
                if (b > a) for (int r = a; r < b; ++r) p.rows.push_back(r);
                else for (int r = a - 1; r >= b; --r) p.rows.push_back(r);
                for (int r : p.rows) owner.emplace(std::make_pair(p.column, r), static_cast<int>(w) + 1);
            }
            interior.push_back(p);
        }
        // 1. Inside cells: centre inside the outline and not part of an outer wall.
        // 2. Merge each row into runs, and equal runs in neighbouring rows into one slab.
        glm::vec2 lo = poly[0], hi = poly[0];
        for (glm::vec2 p : poly) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const int c0 = ToQuarter(lo.x), c1 = ToQuarter(hi.x), r0 = ToQuarter(lo.y), r1 = ToQuarter(hi.y);
        struct Run {
            int a, b, rowStart, rowEnd;
        };
        // open holds slabs that reached the previous row and may still grow; done holds slabs that
        // have ended.
        std::vector<Run> open, done;
        for (int r = r0; r < r1; ++r) {
            std::vector<std::pair<int, int>> runs;
            int c = c0;
            while (c < c1) {
                auto inside = [&](int cc) {
                    auto it = owner.find({cc, r});
                    // Only outer wall cells are cut out. Cells of inside walls count as floor, so
                    // a slab runs through beneath them.
                    if (it != owner.end() && it->second == 0) return false;
                    return InsidePolygon(poly, {kQuarter * (cc + 0.5f), kQuarter * (r + 0.5f)});
                };
                if (!inside(c)) {
                    ++c;
                    continue;
                }
                int e = c;
                while (e < c1 && inside(e)) ++e;
                runs.emplace_back(c, e);
                c = e;
            }
            std::vector<Run> next;
            for (const auto& run : runs) {
                const int a = run.first, b = run.second;  // plain names: clang 14 cannot capture bindings
                // A run extends a slab only if both ends match. In an L shape the slab therefore
                // ends where the width changes and a new one starts.
                auto it = std::find_if(open.begin(), open.end(), [&](const Run& o) { return o.a == a && o.b == b; });
                if (it != open.end()) {
                    it->rowEnd = r + 1;
                    next.push_back(*it);
                    open.erase(it);
                } else {
                    next.push_back({a, b, r, r + 1});
                }
            }
            // What is left in open found no matching run in this row, so those slabs end here.
            done.insert(done.end(), open.begin(), open.end());
            open = next;
        }
        done.insert(done.end(), open.begin(), open.end());
        for (const Run& run : done)
            floorTemplate.push_back({{kQuarter * run.a, 0.0f, kQuarter * run.rowStart},
                                     {kQuarter * run.b, kCourseHeight, kQuarter * run.rowEnd}});
    }

    // The first gable course has index bp.courses, so its parity follows that count. With 15
    // courses it is odd, and inset 3 keeps the joints in step with the odd courses' start at row
    // 1; with an even count, inset 2 matches their start at row 2.
    int GableInset() const { return bp.courses % 2 == 1 ? 3 : 2; }

    bool IsFloorCourse(int course) const {
        return std::find(bp.floorCourses.begin(), bp.floorCourses.end(), course) != bp.floorCourses.end();
    }
};

}  // namespace

int StageBrickTotal(int stage) {
    if (stage < 1 || stage > kStageCount) return 0;
    return kStageTotals[stage - 1];
}

Box BrickBox(const glm::vec3& centre) {
    return {centre - 0.5f * kBrickExtent, centre + 0.5f * kBrickExtent};
}

// Wall i runs from outline point i to point i + 1, and openings and gable walls use this number.
// Fewer than four points give no walls.
std::vector<WallSegment> OutlineSegments(const Blueprint& bp) {
    std::vector<WallSegment> walls;
    const auto& pts = bp.outline;
    if (pts.size() < 4) return walls;
    const bool ccw = SignedArea(pts) > 0.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
        const glm::vec2 a = pts[i];
        const glm::vec2 b = pts[(i + 1) % pts.size()];
        WallSegment w;
        w.start = a;
        w.length = glm::distance(a, b);
        w.direction = w.length > 0.0f ? (b - a) / w.length : glm::vec2(1.0f, 0.0f);
        w.alongX = std::abs(w.direction.x) > 0.5f;
        // Counter-clockwise in (x, z) keeps the inside on the left of the direction of travel.
        const glm::vec2 left{-w.direction.y, w.direction.x};
        // Travelling along (1, 0), left is (0, 1). In a clockwise outline the inside is on the
        // right, hence the flip.
        w.inward = ccw ? left : -left;
        // Middle line of the wall's thickness: 0.25 in from the face for the 0.5 deep header band,
        // 0.125 for the 0.25 thick stretcher wall.
        w.centre = w.alongX ? a.y + w.inward.y * 0.25f : a.x + w.inward.x * 0.125f;
        walls.push_back(w);
    }
    return walls;
}

Blueprint FallbackBlueprint(int stage) {
    Blueprint bp;
    const int s = std::clamp(stage, 1, kStageCount);
    bp.name = fmt::format("Stage {} (plain)", s);
    bp.stage = s;
    bp.brickTotal = StageBrickTotal(s);
    const float half = 1.5f + 0.5f * static_cast<float>(s);
    bp.outline = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    // Two header walls of 8*half columns and two stretcher walls of about 4*half - 4 rows each.
    const int perCourse = 16 * static_cast<int>(half) + 2 * (4 * static_cast<int>(half) - 4) / 2;
    // The divisor is below what a course really holds, so there are courses to spare and
    // brickTotal ends the layout. Stage 1 has half 2 and perCourse 36, so 405 / 32 + 2 gives 14
    // courses.
    bp.courses = bp.brickTotal / std::max(1, perCourse - 4) + 2;
    return bp;
}

Blueprint ParseBlueprint(const nlohmann::json& j) {
    if (!j.is_object()) {
        LogContent("blueprint is not an object, using a plain stage 1 building");
        return FallbackBlueprint(1);
    }
    const int stage = std::clamp(ReadInt(j, "stage", 1), 1, kStageCount);
    // Starting from the plain building of this stage means each key that is missing keeps a
    // workable value.
    Blueprint bp = FallbackBlueprint(stage);
    bp.name = ReadString(j, "name", bp.name);
    bp.brickTotal = std::max(0, ReadInt(j, "brickTotal", bp.brickTotal));
    bp.courses = std::clamp(ReadInt(j, "courses", bp.courses), 1, 400);
    bp.siteMargin = std::max(0.0f, ReadFloat(j, "siteMargin", bp.siteMargin));
    if (j.contains("outline") && j["outline"].is_array()) {
        std::vector<glm::vec2> raw;
        for (const auto& p : j["outline"]) raw.push_back(ReadVec2(p, {0.0f, 0.0f}));
        std::vector<glm::vec2> clean = CleanOutline(raw, bp.name);
        if (clean.empty()) LogContent(fmt::format("{}: outline is not a rectilinear loop, using a square", bp.name));
        else bp.outline = clean;
    }
    if (j.contains("interiorWalls") && j["interiorWalls"].is_array()) {
        for (const auto& w : j["interiorWalls"]) {
            InteriorWall iw;
            iw.from = ReadVec2(w.value("from", nlohmann::json()), {0.0f, 0.0f});
            iw.to = ReadVec2(w.value("to", nlohmann::json()), {0.0f, 0.0f});
            if (w.contains("courses") && w["courses"].is_array() && w["courses"].size() == 2) {
                // An entry that is not a number becomes 0: the ground for bottom, the full wall
                // height for top once Plan reads it.
                iw.bottom = w["courses"][0].is_number() ? w["courses"][0].get<int>() : 0;
                iw.top = w["courses"][1].is_number() ? w["courses"][1].get<int>() : 0;
            }
            bp.interiorWalls.push_back(iw);
        }
    }
    // Has to come after the outline and inside walls, since each opening's wall number is checked
    // against how many there are.
    if (j.contains("openings") && j["openings"].is_array()) {
        for (const auto& o : j["openings"]) {
            Opening op;
            op.kind = ReadString(o, "kind", "window") == "door" ? Opening::Kind::Door : Opening::Kind::Window;
            if (o.contains("interiorWall")) {
                op.interior = true;
                op.wall = ReadInt(o, "interiorWall", 0);
            } else {
                op.wall = ReadInt(o, "wall", 0);
            }
            op.from = ReadFloat(o, "from", 0.0f);
            op.to = ReadFloat(o, "to", 0.0f);
            if (o.contains("courses") && o["courses"].is_array() && o["courses"].size() == 2 &&
                o["courses"][0].is_number() && o["courses"][1].is_number()) {
                op.bottom = o["courses"][0].get<int>();
                op.top = o["courses"][1].get<int>();
            }
            // Wall numbers count the cleaned outline, so a point dropped by CleanOutline can shift
            // the numbers of later walls.
            const int wallCount = static_cast<int>(op.interior ? bp.interiorWalls.size() : bp.outline.size());
            if (op.wall < 0 || op.wall >= wallCount || op.to <= op.from || op.top <= op.bottom) {
                LogContent(fmt::format("{}: opening on wall {} is out of range, skipped", bp.name, op.wall));
                continue;
            }
            bp.openings.push_back(op);
        }
    }
    if (j.contains("floors") && j["floors"].is_array())
        for (const auto& f : j["floors"])
            if (f.is_number_integer()) bp.floorCourses.push_back(f.get<int>());
    if (j.contains("gable") && j["gable"].is_object()) {
        const auto& g = j["gable"];
        std::vector<int> walls;
        if (g.contains("walls") && g["walls"].is_array())
            for (const auto& w : g["walls"])
                if (w.is_number_integer()) walls.push_back(w.get<int>());
        const bool rectangle = bp.outline.size() == 4;
        // Opposite walls of a rectangle are two numbers apart, in either order: 0 and 2, 3 and 1.
        // BuildBrickLayout uses these numbers as indices into the outline, so they must be in
        // range.
        const bool opposite = walls.size() == 2 && walls[0] >= 0 && walls[0] < 4 && walls[1] >= 0 && walls[1] < 4 &&
                              (walls[0] + 2) % 4 == walls[1];
        if (rectangle && opposite) {
            bp.gableWalls = walls;
            bp.gableCourses = std::max(0, ReadInt(g, "courses", 0));
        } else {
            LogContent(fmt::format("{}: a gable needs two opposite walls of a rectangle, ignored", bp.name));
        }
    }
    if (j.contains("colors") && j["colors"].is_object()) {
        const auto& c = j["colors"];
        bp.roofColor = ReadColor(c, "roof", bp.roofColor);
        bp.trimColor = ReadColor(c, "trim", bp.trimColor);
        bp.doorColor = ReadColor(c, "door", bp.doorColor);
        bp.glassColor = ReadColor(c, "glass", bp.glassColor);
    }
    return bp;
}

Blueprint LoadBlueprint(const std::string& folder, int stage) {
    const std::string path = fmt::format("{}/stage{}.json", folder, stage);
    const nlohmann::json j = ReadJsonFile(path);
    if (j.is_null()) return FallbackBlueprint(stage);
    Blueprint bp = ParseBlueprint(j);
    // The requested stage wins over the one in the file. Its brick total also replaces any
    // brickTotal the file gave, while the shape stays the file's.
    if (bp.stage != stage) {
        LogContent(fmt::format("{} says stage {}, expected {}", path, bp.stage, stage));
        bp.stage = stage;
        bp.brickTotal = StageBrickTotal(stage);
    }
    return bp;
}

BrickLayout BuildBrickLayout(const Blueprint& bp) {
    Builder b(bp);
    b.target = bp.brickTotal;
    if (bp.outline.size() < 4) {
        LogContent(fmt::format("{}: no outline, no bricks", bp.name));
        return b.layout;
    }
    b.Plan(bp.outline);
    for (const SegmentPlan& p : b.outline) {
        // Checked for all walls before the first brick, so a bad wall gives an empty layout and
        // not half a building. An odd number of rows cannot be tiled in whole stretchers.
        const bool bad = p.wall.alongX ? p.columns.size() < 3 : (p.rows.size() < 4 || p.rows.size() % 2 != 0);
        if (bad) {
            LogContent(fmt::format("{}: a wall is too short for whole bricks, no bricks", bp.name));
            return b.layout;
        }
    }
    // Gable courses shrink by one cell a side per course; stop before a course would be empty.
    int gableCourses = bp.gableCourses;
    for (int w : bp.gableWalls) {
        const SegmentPlan& p = b.outline[static_cast<size_t>(w)];
        const int n = static_cast<int>(p.wall.alongX ? p.columns.size() : p.rows.size());
        // 16 header columns allow 7 gable courses, the last with 2 bricks. 16 stretcher rows with
        // inset 2 allow 6, the last with 1. The smaller limit applies to both gable walls.
        const int maxCourses = p.wall.alongX ? (n - 1) / 2 : (n - 2 * b.GableInset()) / 2;
        if (gableCourses > maxCourses) {
            LogContent(fmt::format("{}: gable cut to {} courses", bp.name, maxCourses));
            gableCourses = maxCourses;
        }
    }
    if (bp.gableWalls.empty()) gableCourses = 0;
    // The planned height, even if the bricks run out lower down; topCourse holds the height
    // reached.
    b.layout.plannedTopCourse = bp.courses + gableCourses - 1;

    // 1. Wall courses, bottom up: the outline in order, then the inside walls (or the floor slab).
    for (int c = 0; c < bp.courses && !b.Full(); ++c) {
        for (size_t s = 0; s < b.outline.size(); ++s) b.LayOutlineSegment(s, c, 0, 0);
        // In a floor course the slab takes the place of the inside walls' bricks, so these use up
        // none of the total there.
        if (b.IsFloorCourse(c)) {
            for (Box f : b.floorTemplate) {
                f.min.y += kCourseHeight * c;
                f.max.y += kCourseHeight * c;
                b.layout.floors.push_back(f);
            }
            continue;
        }
        for (size_t w = 0; w < b.interior.size(); ++w)
            if (c >= b.interior[w].bottom && c < b.interior[w].top) b.LayInterior(w, c);
    }
    // 2. Gable courses on the two gable walls.
    for (int g = 0; g < gableCourses && !b.Full(); ++g)
        for (int w : bp.gableWalls) b.LayOutlineSegment(static_cast<size_t>(w), bp.courses + g, 1, g);
    // 3. Too few planned courses for the total: keep stacking plain courses so the count still holds.
    if (!b.Full()) {
        LogContent(fmt::format("{}: planned courses hold {} of {} bricks, stacking extra courses", bp.name,
                               b.layout.points.size(), b.target));
        // Starts above the gable, not at bp.courses, so the extra courses do not run into gable
        // bricks.
        int c = b.layout.plannedTopCourse + 1;
        while (!b.Full() && c < 1000) {
            const size_t before = b.layout.points.size();
            for (size_t s = 0; s < b.outline.size(); ++s) b.LayOutlineSegment(s, c, 2, 0);
            // A course that adds nothing ends the stacking. Together with the cap on c this bounds
            // the loop, so a very large total can stay unmet.
            if (b.layout.points.size() == before) break;
            ++c;
        }
    }

    BrickLayout& out = b.layout;
    // Lintels only matter where bricks were actually laid above them.
    std::erase_if(out.lintels, [&](const Box& l) { return l.min.y > kCourseHeight * out.topCourse + kEps; });
    // A slab in the top laid course stays; one planned a course higher goes.
    std::erase_if(out.floors, [&](const Box& f) { return f.min.y > kCourseHeight * out.topCourse + kEps; });
    // Inverted bounds, so the first brick replaces both corners.
    glm::vec3 lo{1e9f}, hi{-1e9f};
    for (const glm::vec3& p : out.points) {
        const Box bb = BrickBox(p);
        lo = glm::min(lo, bb.min);
        hi = glm::max(hi, bb.max);
    }
    if (out.points.empty()) lo = hi = glm::vec3(0.0f);
    out.footprint = {{lo.x, 0.0f, lo.z}, {hi.x, hi.y, hi.z}};
    // The margin widens the site on all four sides and above, but not below the ground.
    out.site = {{lo.x - bp.siteMargin, 0.0f, lo.z - bp.siteMargin},
                {hi.x + bp.siteMargin, hi.y + bp.siteMargin, hi.z + bp.siteMargin}};
    return out;
}

// Splits the outline's ground area into flat boxes at y 0 that do not overlap. An L with corners
// (0,0), (4,0), (4,2), (2,2), (2,4), (0,4) gives two: 4 by 2 and 2 by 2.
std::vector<Box> FootprintBoxes(const Blueprint& bp) {
    std::vector<Box> boxes;
    if (bp.outline.size() < 4) return boxes;
    glm::vec2 lo = bp.outline[0], hi = bp.outline[0];
    for (glm::vec2 p : bp.outline) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Split at every outline z so each band between two z values is a union of x intervals.
    std::vector<float> zs;
    for (glm::vec2 p : bp.outline) zs.push_back(p.y);
    std::sort(zs.begin(), zs.end());
    // unique only drops neighbours, so the values must be sorted first. The tolerance prevents
    // bands of almost no depth.
    zs.erase(std::unique(zs.begin(), zs.end(), [](float a, float b) { return std::abs(a - b) < kEps; }), zs.end());
    std::vector<float> xs;
    for (glm::vec2 p : bp.outline) xs.push_back(p.x);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end(), [](float a, float b) { return std::abs(a - b) < kEps; }), xs.end());
    for (size_t k = 0; k + 1 < zs.size(); ++k) {
        // Halfway between two outline z values, so the inside test does not fall on a level edge.
        const float zm = 0.5f * (zs[k] + zs[k + 1]);
        size_t i = 0;
        while (i + 1 < xs.size()) {
            if (!InsidePolygon(bp.outline, {0.5f * (xs[i] + xs[i + 1]), zm})) {
                ++i;
                continue;
            }
            size_t e = i + 1;
            while (e + 1 < xs.size() && InsidePolygon(bp.outline, {0.5f * (xs[e] + xs[e + 1]), zm})) ++e;
            boxes.push_back({{xs[i], 0.0f, zs[k]}, {xs[e], 0.0f, zs[k + 1]}});
            // Carries on from the end of the merged box, so separate parts of one band each get
            // their own.
            i = e;
        }
    }
    return boxes;
}

// Gives each wall as plain boxes of full height, without regard to openings, gables or brickTotal.
// Only Plan is used and no brick is laid, so target can stay 0.
std::vector<WallPiece> TidyWalls(const Blueprint& bp) {
    std::vector<WallPiece> pieces;
    if (bp.outline.size() < 4) return pieces;
    Builder b(bp);
    b.Plan(bp.outline);
    const float top = kCourseHeight * bp.courses;
    for (size_t s = 0; s < b.outline.size(); ++s) {
        const SegmentPlan& p = b.outline[s];
        WallPiece w;
        w.alongX = p.wall.alongX;
        w.wall = static_cast<int>(s);
        w.start = p.wall.start;
        w.direction = p.wall.direction;
        w.outward = -p.wall.inward;
        w.top = bp.courses;
        if (p.wall.alongX) {
            const auto [c0, c1] = std::minmax_element(p.columns.begin(), p.columns.end());
            // Columns may run downwards, hence the min and max. The + 1 and + 2 reach the far edge
            // of the last cell: columns -8 to 7 span x -2 to 2.
            w.box = {{kQuarter * *c0, 0.0f, kQuarter * p.rowLow}, {kQuarter * (*c1 + 1), top, kQuarter * (p.rowLow + 2)}};
        } else {
            // The even-course split: header walls own the corners, so this runs between the bands.
            if (p.rows.size() < 5) continue;
            // Skips the two corner rows at each end, in either walking direction. Rows -8 to 7
            // leave -6 to 5, a box from z -1.5 to 1.5.
            const int r0 = std::min(p.rows[2], p.rows[p.rows.size() - 3]);
            const int r1 = std::max(p.rows[2], p.rows[p.rows.size() - 3]);
            w.box = {{kQuarter * p.column, 0.0f, kQuarter * r0}, {kQuarter * (p.column + 1), top, kQuarter * (r1 + 1)}};
        }
        pieces.push_back(w);
    }
    for (size_t k = 0; k < b.interior.size(); ++k) {
        const InteriorPlan& p = b.interior[k];
        const int id = static_cast<int>(k) + 1;
        auto owns = [&](int c, int r) {
            auto it = b.owner.find({c, r});
            return it != b.owner.end() && it->second == id;
        };
        // Shared by all pieces of this wall; only the box changes. start stays at the wall's own
        // beginning, so distances along the wall mean the same for every piece.
        WallPiece w;
        w.alongX = p.alongX;
        w.interior = true;
        w.wall = static_cast<int>(k);
        w.start = p.from;
        w.direction = p.direction;
        w.bottom = p.bottom;
        w.top = p.top;
        const float y0 = kCourseHeight * p.bottom, y1 = kCourseHeight * p.top;
        // One piece per run of owned cells, so crossing walls do not overlap.
        const std::vector<int>& cells = p.alongX ? p.columns : p.rows;
        size_t i = 0;
        while (i < cells.size()) {
            const bool own = p.alongX ? owns(cells[i], p.rowLow) && owns(cells[i], p.rowLow + 1) : owns(p.column, cells[i]);
            if (!own) {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < cells.size() &&
                   (p.alongX ? owns(cells[e], p.rowLow) && owns(cells[e], p.rowLow + 1) : owns(p.column, cells[e])))
                ++e;
            // Cells may be listed downwards, so the ends of the run are put in order before the
            // box is built.
            const int a = std::min(cells[i], cells[e - 1]), z = std::max(cells[i], cells[e - 1]);
            if (p.alongX) w.box = {{kQuarter * a, y0, kQuarter * p.rowLow}, {kQuarter * (z + 1), y1, kQuarter * (p.rowLow + 2)}};
            else w.box = {{kQuarter * p.column, y0, kQuarter * a}, {kQuarter * (p.column + 1), y1, kQuarter * (z + 1)}};
            pieces.push_back(w);
            i = e;
        }
    }
    return pieces;
}

// Builds the whole layout and keeps only the centres. Call BuildBrickLayout once instead when
// courses, lintels or floors are needed too.
std::vector<glm::vec3> BuildBrickPoints(const Blueprint& blueprint) { return BuildBrickLayout(blueprint).points; }

}  // namespace content
