/*
 * Tests whether placed shapes overlap, from three sides: a table of hand-worked near-boundary
 * pairs, thousands of random pairs, and sizes that are not usable numbers. Local shapes go through
 * MakeWorldShape with a position, rotation and scale, and the resulting world shapes go to
 * ShapesOverlap. The random pairs are judged by a slow distance estimate that shares the world
 * shapes but none of the overlap code, so a mistake in MakeWorldShape itself shows up only in the
 * table and the bad-size test.
 */
#include "engine/physics/collision_shapes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "tests/engine/physics/shapes.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265f;

// Takes degrees because the table is easier to read that way, while glm::angleAxis wants radians.
// The axis may have any length except zero.
glm::quat AxisAngle(glm::vec3 axis, float degrees) { return glm::angleAxis(degrees * kPi / 180.0f, glm::normalize(axis)); }

using test::Box;
using test::Capsule;
using test::Sphere;

// The defaults mean no move, turn or scale, so a table row gives only the leading fields it needs.
// Rows fill the fields by position, so reordering them would change what the rows mean.
struct Placed {
    ColliderShape shape;
    glm::vec3 pos{0.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    WorldShape World() const { return MakeWorldShape(shape, pos, rot, scale); }
};

struct OverlapCase {
    std::string name;
    Placed a;
    Placed b;
    bool overlap;
};

// Hand-made cases near the boundary of each shape pair; both argument orders are checked.
TEST(CollisionShapes, OverlapTable) {
    const glm::quat id{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec3 one{1.0f};
    // Numbers sit just either side of contact. For the box corner at (1, 1), a sphere centred at
    // 1.36, 1.36 is 0.36 * sqrt(2) = 0.509 away, beyond its radius of 0.5; at 1.34 it is 0.481
    // away and overlaps. Exact face contact counts as overlap. A scaled offset moves too: centre 1
    // * 2 plus half extent 0.5 * 2 reaches x = 3, and the sphere reaches back to 2.95.
    const OverlapCase cases[] = {
        {"boxes apart on x", {Box(one)}, {Box(one), {2.01f, 0, 0}}, false},
        {"boxes touching faces", {Box(one)}, {Box(one), {2.0f, 0, 0}}, true},
        // Diamond corner of a box turned 45 degrees about z reaches sqrt(2) along x.
        {"turned box corner in", {Box(one)}, {Box(one), {2.39f, 0, 0}, AxisAngle({0, 0, 1}, 45)}, true},
        {"turned box corner out", {Box(one)}, {Box(one), {2.43f, 0, 0}, AxisAngle({0, 0, 1}, 45)}, false},
        // Edge along z (A turned about z) against edge along y (B turned about y): only the edge cross
        // separates for centre distances between 2*sqrt(2) and about 3.83.
        {"crossed edges touch", {Box(one), {0, 0, 0}, AxisAngle({0, 0, 1}, 45)},
         {Box(one), {2.8f, 0, 0}, AxisAngle({0, 1, 0}, 45)}, true},
        {"crossed edges apart", {Box(one), {0, 0, 0}, AxisAngle({0, 0, 1}, 45)},
         {Box(one), {3.0f, 0, 0}, AxisAngle({0, 1, 0}, 45)}, false},
        // Non-uniform scale then a quarter turn about y: the long side runs along z.
        {"scaled box turned reaches z", {Box({0.5f, 0.5f, 0.5f}), {0, 0, 0}, AxisAngle({0, 1, 0}, 90), {4, 1, 1}},
         {Sphere(0.1f), {0, 0, 2.05f}}, true},
        {"scaled box turned misses x", {Box({0.5f, 0.5f, 0.5f}), {0, 0, 0}, AxisAngle({0, 1, 0}, 90), {4, 1, 1}},
         {Sphere(0.1f), {1.0f, 0, 0}}, false},
        {"box centre offset is scaled", {[] { auto s = Box({0.5f, 0.5f, 0.5f}); s.center = {1, 0, 0}; return s; }(),
                                         {0, 0, 0}, id, {2, 1, 1}},
         {Sphere(0.1f), {3.05f, 0, 0}}, true},
        {"sphere near box corner out", {Box(one)}, {Sphere(0.5f), {1.36f, 1.36f, 0}}, false},
        {"sphere near box corner in", {Box(one)}, {Sphere(0.5f), {1.34f, 1.34f, 0}}, true},
        {"sphere in box", {Box(one)}, {Sphere(0.1f), {0.2f, 0.3f, 0.1f}}, true},
        {"sphere scaled by largest axis", {Sphere(0.5f), {0, 0, 0}, id, {1, 3, 1}}, {Sphere(0.5f), {1.9f, 0, 0}}, true},
        {"spheres apart", {Sphere(0.5f)}, {Sphere(0.5f), {1.01f, 0, 0}}, false},
        // Capsule of height 2, radius 0.5: segment from y=-0.5 to 0.5.
        {"capsule cap over box", {Box(one)}, {Capsule(0.5f, 2.0f), {0, 2.05f, 0}}, false},
        {"capsule cap on box", {Box(one)}, {Capsule(0.5f, 2.0f), {0, 1.95f, 0}}, true},
        {"capsule lying past box edge", {Box(one)}, {Capsule(0.2f, 4.0f), {1.3f, 1.3f, 0}, AxisAngle({1, 0, 0}, 90)}, false},
        {"capsule lying on box edge", {Box(one)}, {Capsule(0.5f, 4.0f), {1.3f, 1.3f, 0}, AxisAngle({1, 0, 0}, 90)}, true},
        {"capsule through turned box", {Box({0.2f, 0.2f, 3}), {0, 0, 0}, AxisAngle({0, 1, 0}, 30)},
         {Capsule(0.1f, 6.0f), {0, 0, 0}, AxisAngle({0, 0, 1}, 90)}, true},
        {"capsule beside sphere", {Sphere(0.5f)}, {Capsule(0.5f, 3.0f), {1.05f, 0.9f, 0}}, false},
        {"capsule side on sphere", {Sphere(0.5f)}, {Capsule(0.5f, 3.0f), {0.95f, 0.9f, 0}}, true},
        {"capsules crossed", {Capsule(0.3f, 4.0f)}, {Capsule(0.3f, 4.0f), {0, 0, 0.59f}, AxisAngle({0, 0, 1}, 90)}, true},
        {"capsules crossed apart", {Capsule(0.3f, 4.0f)}, {Capsule(0.3f, 4.0f), {0, 0, 0.61f}, AxisAngle({0, 0, 1}, 90)}, false},
        {"capsules parallel", {Capsule(0.3f, 4.0f)}, {Capsule(0.3f, 4.0f), {0.59f, 1.0f, 0}}, true},
        {"capsules end to end", {Capsule(0.3f, 4.0f)}, {Capsule(0.3f, 4.0f), {0, 4.05f, 0}}, false},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(ShapesOverlap(c.a.World(), c.b.World()), c.overlap) << c.name;
        EXPECT_EQ(ShapesOverlap(c.b.World(), c.a.World()), c.overlap) << c.name << " (swapped)";
        // Checked one way only: overlapping shapes must have overlapping bounds, but separate
        // shapes may too. In "sphere near box corner out" the sphere's bounds start at 0.86,
        // inside the box's 1.
        if (c.overlap) {
            EXPECT_TRUE(AabbsOverlap(ComputeAabb(c.a.World()), ComputeAabb(c.b.World()))) << c.name;
        }
    }
}

// Independent reference: alternating projections between two convex sets converge to a closest pair,
// and the points are always inside the sets, so the gap found is never below the true distance.
glm::vec3 Project(const WorldShape& s, glm::vec3 p) {
    switch (s.kind) {
        case ShapeKind::Box: {
            glm::vec3 d = p - s.center;
            glm::vec3 q = s.center;
            // Clamping each axis on its own gives the nearest point only because the axes are unit
            // length and perpendicular.
            for (int i = 0; i < 3; ++i) {
                q += s.axes[i] * std::clamp(glm::dot(d, s.axes[i]), -s.halfExtents[i], s.halfExtents[i]);
            }
            return q;
        }
        case ShapeKind::Sphere:
        case ShapeKind::Capsule: {
            glm::vec3 c = s.center;
            if (s.kind == ShapeKind::Capsule) {
                glm::vec3 d = s.p1 - s.p0;
                float len2 = glm::dot(d, d);
                // A segment of zero length would divide zero by zero, so its single point p0 is
                // used instead.
                float t = len2 > 0 ? std::clamp(glm::dot(p - s.p0, d) / len2, 0.0f, 1.0f) : 0.0f;
                c = s.p0 + d * t;
            }
            glm::vec3 off = p - c;
            float len = glm::length(off);
            // The inside test comes first, so a point exactly at c never reaches the division by
            // len.
            return len <= s.radius ? p : c + off * (s.radius / len);
        }
    }
    return p;
}

// Always runs the full 3000 rounds, starting from a's centre. Project works in single precision;
// the doubles only carry its results into the final subtraction.
double ReferenceGap(const WorldShape& a, const WorldShape& b) {
    glm::dvec3 p = a.center;
    glm::dvec3 q = b.center;
    for (int i = 0; i < 3000; ++i) {
        q = Project(b, glm::vec3(p));
        p = Project(a, glm::vec3(q));
    }
    return glm::length(p - q);
}

TEST(CollisionShapes, RandomPairsAgreeWithProjectionReference) {
    // The fixed seed repeats the same cases on each run of a build, so a reported case index can
    // be found again.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.1f, 1.2f);
    auto randomPlaced = [&](ShapeKind kind) {
        Placed p;
        p.shape.kind = kind;
        p.shape.halfExtents = {size(rng), size(rng), size(rng)};
        // Radius runs from 0.05 to 0.6 and height from 0.4 to 4.8, so a capsule can be shorter
        // than twice its radius.
        p.shape.radius = size(rng) * 0.5f;
        p.shape.height = size(rng) * 4.0f;
        p.pos = glm::vec3(unit(rng), unit(rng), unit(rng)) * 1.5f;
        p.rot = glm::normalize(glm::quat(unit(rng), unit(rng), unit(rng), unit(rng)));
        p.scale = {0.5f + size(rng), 0.5f + size(rng), 0.5f + size(rng)};
        return p;
    };
    const ShapeKind kinds[] = {ShapeKind::Box, ShapeKind::Sphere, ShapeKind::Capsule};
    // Indexed by the expected result: 0 counts pairs apart, 1 counts overlapping pairs.
    int decided[2] = {0, 0};
    for (ShapeKind ka : kinds) {
        // Both loops cover all kinds, so mixed pairs run in both argument orders: 9 * 400 = 3600
        // cases before skips.
        for (ShapeKind kb : kinds) {
            for (int i = 0; i < 400; ++i) {
                WorldShape a = randomPlaced(ka).World();
                WorldShape b = randomPlaced(kb).World();
                double gap = ReferenceGap(a, b);
                // Skip near-contacts where the slow reference may not have settled.
                if (gap > 1e-6 && gap < 2e-3) {
                    continue;
                }
                // Not compared with zero, because Project rebuilds even an inside point of a box
                // from its axes, and rounding can leave a tiny gap.
                bool expected = gap <= 1e-6;
                ++decided[expected];
                ASSERT_EQ(ShapesOverlap(a, b), expected)
                    << "kinds " << int(ka) << "," << int(kb) << " case " << i << " gap " << gap;
            }
        }
    }
    // Both outcomes must be well represented or the comparison proves little.
    EXPECT_GT(decided[0], 600);
    EXPECT_GT(decided[1], 600);
}

TEST(CollisionShapes, BadSizesBecomeSafe) {
    ColliderShape s = Box({-1.0f, NAN, 2.0f});
    WorldShape w = MakeWorldShape(s, {0, 0, 0}, glm::quat(0, 0, 0, 0), {1, -2, INFINITY});
    // The sign is dropped from -1 * 1, while NAN * -2 and 2 * INFINITY are not finite and become
    // 0. NaN never equals anything, so this comparison would also catch one left behind.
    EXPECT_EQ(w.halfExtents, glm::vec3(1.0f, 0.0f, 0.0f));
    // A quaternion of all zeros describes no rotation, and the first axis is expected to stay
    // plain x.
    EXPECT_EQ(w.axes[0], glm::vec3(1, 0, 0));
    Aabb box = ComputeAabb(w);
    EXPECT_TRUE(std::isfinite(box.min.x) && std::isfinite(box.max.z));
}

}  // namespace
}  // namespace engine
