// Every model must be drawable as is: indices in range, unit normals that agree with the winding, and
// closed shapes facing outwards (positive volume). Plus the few sizes the game relies on.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "content/art/building_models.h"
#include "content/art/models.h"

namespace content {
namespace {

// A mesh with the label that failure messages show. Closed is the default, so a two-value entry
// gets the volume check; an open sheet has to pass false.
struct Named {
    std::string label;
    MeshData mesh;
    bool closed = true;
};

// A failed ASSERT returns from this helper only, so the caller's loop still goes on to the
// remaining meshes.
void ExpectWellFormed(const Named& n) {
    const MeshData& m = n.mesh;
    SCOPED_TRACE(n.label);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    double volume = 0.0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            // Has to come before the corners are read below, since an index past the end would
            // read outside the vertex array.
            ASSERT_LT(m.indices[t + k], m.vertices.size());
        }
        const glm::vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                        c = m.vertices[m.indices[t + 2]].position;
        // The length is twice the triangle's area, so zero means repeated or collinear corners,
        // which would also leave normalize below without a direction. Corners (0,0,0), (1,0,0),
        // (0,1,0) give (0,0,1): counter-clockwise seen from the side the normal points to.
        const glm::vec3 face = glm::cross(b - a, c - a);
        ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 nrm = m.vertices[m.indices[t + k]].normal;
            ASSERT_NEAR(glm::length(nrm), 1.0f, 1e-3f);
            // Flat shading: the stored normal is the face normal, and it matches the winding.
            ASSERT_GT(glm::dot(nrm, glm::normalize(face)), 0.999f) << "triangle " << t / 3;
        }
        // Signed volume of the tetrahedron between the origin and this triangle. Corners (1,0,0),
        // (0,1,0), (0,0,1) face away from the origin and add 1/6; with two of them swapped they
        // add -1/6. Over a closed mesh the sum is the enclosed volume wherever the origin lies;
        // over an open one it depends on the origin and says nothing about facing.
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    // Goes over the vertices themselves, so it also reaches any that no triangle uses.
    for (const auto& v : m.vertices) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        ASSERT_GE(v.color.a, 0.0f);
        ASSERT_LE(glm::max(glm::max(v.color.r, v.color.g), v.color.b), 1.0f);
    }
    if (n.closed) {
        EXPECT_GT(volume, 0.0) << "faces point inwards";
    }
}

glm::vec3 BoundsMin(const MeshData& m) {
    // Starts beyond any model's size so the first vertex replaces it. The minimum is taken per
    // axis, so the result is a box corner and need not be a vertex.
    glm::vec3 lo{1e9f};
    for (const auto& v : m.vertices) lo = glm::min(lo, v.position);
    return lo;
}
glm::vec3 BoundsMax(const MeshData& m) {
    glm::vec3 hi{-1e9f};
    for (const auto& v : m.vertices) hi = glm::max(hi, v.position);
    return hi;
}

TEST(Models, AllMeshesAreWellFormed) {
    const ArtConfig art = LoadArtConfig(BRICK_BLUEPRINT_DIR);
    std::vector<Named> all;
    // Has to stay the first entry: the check on upward normals at the end reads all[0].
    all.push_back({"ground", BuildGround(art), false});
    all.push_back({"brick", BuildBrick(art)});
    const TruckModel truck = BuildTruck(art);
    all.push_back({"truck", truck.body});
    all.push_back({"truck bricks", truck.brickStack});
    for (int tier = 1; tier <= kWorkerTiers; ++tier) {
        const WorkerModel w = BuildWorker(art, tier);
        // The pointers refer into w, which lives until the end of this pass; the list keeps its
        // own copy of each mesh.
        for (const WorkerPart* p : {&w.body, &w.head, &w.hat, &w.leftArm, &w.rightArm, &w.leftLeg, &w.rightLeg})
            all.push_back({p->mesh.name, p->mesh});
    }
    all.push_back({"cone", BuildTrafficCone(art)});
    all.push_back({"pallet", BuildPallet(art)});
    all.push_back({"fence", BuildFence(art)});
    all.push_back({"bill", BuildBill(art)});
    all.push_back({"coin", BuildCoin(art)});
    for (int stage = 1; stage <= kStageCount; ++stage) {
        const Blueprint bp = LoadBlueprint(BRICK_BLUEPRINT_DIR, stage);
        const BrickLayout layout = BuildBrickLayout(bp);
        all.push_back({bp.name + " finished", BuildFinishedBuilding(bp, art)});
        all.push_back({bp.name + " foundation", BuildFoundation(bp, art)});
        all.push_back({bp.name + " scaffolding", BuildScaffolding(bp, layout, art)});
    }
    for (const Named& n : all) ExpectWellFormed(n);
    // For a unit normal this allows a tilt of about 8 degrees from straight up.
    for (const auto& v : all[0].mesh.vertices) EXPECT_GT(v.normal.y, 0.99f);
}

TEST(Models, BrickHasTheGameWideSize) {
    const MeshData brick = BuildBrick(DefaultArtConfig());
    const glm::vec3 size = BoundsMax(brick) - BoundsMin(brick);
    EXPECT_NEAR(size.x, 0.5f, 1e-5f);
    EXPECT_NEAR(size.y, 0.25f, 1e-5f);
    EXPECT_NEAR(size.z, 0.25f, 1e-5f);
    // The sum of the two corners is twice the box's centre, so it is zero only when the brick is
    // centred on its origin.
    EXPECT_NEAR(glm::length(BoundsMin(brick) + BoundsMax(brick)), 0.0f, 1e-5f);  // centred
}

TEST(Models, WorkerTiersGrowAndDifferInColour) {
    const ArtConfig art = DefaultArtConfig();
    float lastHeight = 0.0f;
    std::set<std::tuple<int, int, int>> colours;
    for (int tier = 1; tier <= kWorkerTiers; ++tier) {
        const WorkerModel w = BuildWorker(art, tier);
        EXPECT_GT(w.height, lastHeight) << "tier " << tier;
        // Carried to the next tier so each must be strictly taller; after the loop it holds the
        // top tier's height for the clamp check.
        lastHeight = w.height;
        const glm::vec4 c = w.body.mesh.vertices.front().color;
        // The set drops duplicates, so its size equals the tier count only if no two tiers share a
        // colour at 8-bit precision.
        colours.insert({int(c.r * 255), int(c.g * 255), int(c.b * 255)});
        // Limbs hang from their pivots: arm and leg meshes reach down from the joint.
        EXPECT_LT(BoundsMin(w.leftArm.mesh).y, -0.3f * w.height);
        // Limb vertices are relative to the joint, so adding the pivot gives the height above the
        // worker's ground: the foot must reach down to it.
        EXPECT_LT(BoundsMin(w.rightLeg.mesh).y + w.rightLeg.pivot.y, 0.02f);
        EXPECT_GT(w.leftArm.pivot.x, 0.0f);
        EXPECT_LT(w.rightArm.pivot.x, 0.0f);
        // The hat is the top of the worker.
        EXPECT_NEAR(BoundsMax(w.hat.mesh).y + w.hat.pivot.y, w.height, 1e-4f);
    }
    EXPECT_EQ(colours.size(), static_cast<size_t>(kWorkerTiers));
    EXPECT_FLOAT_EQ(BuildWorker(art, 99).height, lastHeight);  // clamped, not out of range
}

TEST(Models, TruckBedLoadPointIsOnTopOfTheBed) {
    const TruckModel t = BuildTruck(DefaultArtConfig());
    const glm::vec3 lo = BoundsMin(t.body), hi = BoundsMax(t.body);
    EXPECT_GT(t.bedLoadPoint.x, lo.x);
    EXPECT_LT(t.bedLoadPoint.x, hi.x);
    EXPECT_NEAR(t.bedLoadPoint.z, 0.0f, 1e-5f);
    EXPECT_NEAR(BoundsMin(t.brickStack).y, t.bedLoadPoint.y, 1e-4f);  // the load stands on the bed
    EXPECT_GT(t.bedSize.x, 1.0f);
    EXPECT_GT(t.bedSize.y, 1.0f);
    EXPECT_NEAR(lo.y, 0.0f, 1e-4f);  // wheels on the ground
}

TEST(Models, FinishedBuildingCoversTheBrickFootprint) {
    const ArtConfig art = DefaultArtConfig();
    for (int stage = 1; stage <= kStageCount; ++stage) {
        const Blueprint bp = LoadBlueprint(BRICK_BLUEPRINT_DIR, stage);
        const BrickLayout l = BuildBrickLayout(bp);
        const MeshData m = BuildFinishedBuilding(bp, art);
        const glm::vec3 lo = BoundsMin(m), hi = BoundsMax(m);
        SCOPED_TRACE(bp.name);
        EXPECT_NEAR(lo.y, 0.0f, 1e-4f);
        // Walls match the footprint; only the roof overhang, sills and steps may reach past it.
        EXPECT_LE(l.footprint.min.x - lo.x, 0.45f);
        // With the footprint edge at -2.0, a model edge at -2.3 gives 0.3 and passes, while -1.9
        // gives -0.1 and fails because the wall stops short of the bricks.
        EXPECT_GE(l.footprint.min.x - lo.x, -1e-4f);
        EXPECT_LE(hi.z - l.footprint.max.z, 0.45f);
        // The model's top may lie at most 0.3 below the highest brick and 1.5 above it, which
        // leaves room for the roof.
        EXPECT_GE(hi.y, l.footprint.max.y - 0.3f);
        EXPECT_LE(hi.y, l.footprint.max.y + 1.5f);
    }
}

}  // namespace
}  // namespace content
