#include "engine/render/box_batch.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

const glm::vec3 kBrick(0.5f, 0.25f, 0.25f);

glm::mat4 At(glm::vec3 p, float yaw = 0.0f) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), p), yaw, glm::vec3(0, 1, 0));
}

// Sum of the faces the rebuilt chunks actually contain, once every lazy rebuild has run.
int BuiltFaces(BoxBatchGeometry& g) {
    while (g.NeedsRebuild()) g.Rebuild(1);
    int faces = 0;
    for (int c = 0; c < g.ChunkCount(); ++c) faces += g.Chunk(c).faceCount;
    return faces;
}

struct FaceCase {
    const char* name;
    std::vector<glm::mat4> boxes;
    int visibleFaces;
};

TEST(BoxBatch, HidesOnlyFacesFullyCoveredByTouchingBoxes) {
    const std::vector<FaceCase> cases = {
        {"single", {At({0, 0, 0})}, 6},
        {"touching end to end", {At({0, 0, 0}), At({0.5f, 0, 0})}, 10},
        {"stacked", {At({0, 0, 0}), At({0, 0.25f, 0})}, 10},
        // Touching, but turned: only boxes of one orientation merge their faces.
        {"touching but turned", {At({0, 0, 0}), At({0.375f, 0, 0}, 1.5707963f)}, 12},
        {"same rotation on both is still a touch", {At({0, 0, 0}, 1.5707963f), At({0, 0, 0.5f}, 1.5707963f)}, 10},
        {"small gap", {At({0, 0, 0}), At({0.51f, 0, 0})}, 12},
        {"overlapping by half is no touch", {At({0, 0, 0}), At({0.25f, 0, 0})}, 12},
        // Running bond: the top brick's bottom is covered by two half-bricks below; their tops are not.
        {"bond over a joint", {At({0, 0, 0}), At({0.5f, 0, 0}), At({0.25f, 0.25f, 0})}, 15},
        {"bond over a gap", {At({0, 0, 0}), At({0.6f, 0, 0}), At({0.3f, 0.25f, 0})}, 18},
    };
    for (const FaceCase& c : cases) {
        BoxBatchGeometry g(kBrick);
        for (const glm::mat4& m : c.boxes) g.AddBox(m);
        EXPECT_EQ(g.VisibleFaceCount(), c.visibleFaces) << c.name;
        EXPECT_EQ(BuiltFaces(g), c.visibleFaces) << c.name;
    }
}

TEST(BoxBatch, WallKeepsOnlyItsOuterFaces) {
    // 10 x 10 bricks, one brick thick. Stack bond: the shell is 2*100 + 2*10 + 2*10 faces.
    BoxBatchGeometry stack(kBrick);
    for (int row = 0; row < 10; ++row)
        for (int i = 0; i < 10; ++i) stack.AddBox(At({0.5f * float(i), 0.25f * float(row), 0}));
    EXPECT_EQ(stack.VisibleFaceCount(), 240);
    EXPECT_EQ(BuiltFaces(stack), 240);

    // Running bond, odd rows shifted by half a brick: on each of the 9 row joints one top face (the
    // overhanging end) and one bottom face stay open as well.
    BoxBatchGeometry bond(kBrick, 16);
    for (int row = 0; row < 10; ++row)
        for (int i = 0; i < 10; ++i)
            bond.AddBox(At({0.5f * float(i) + (row % 2 ? 0.25f : 0.0f), 0.25f * float(row), 0}));
    EXPECT_EQ(bond.VisibleFaceCount(), 240 + 18);
    EXPECT_EQ(BuiltFaces(bond), 240 + 18);
    // Merged runs: the front and back of a row become one quad each, so far fewer quads than faces.
    int quads = 0;
    for (int c = 0; c < bond.ChunkCount(); ++c) quads += bond.Chunk(c).quadCount;
    EXPECT_LT(quads, 258 / 3);
}

TEST(BoxBatch, AppendingRebuildsOnlyTheTouchedChunks) {
    BoxBatchGeometry g(kBrick, 8);
    for (int row = 0; row < 6; ++row) {
        for (int i = 0; i < 8; ++i) {
            g.AddBox(At({0.5f * float(i), 0.25f * float(row), 0}));
            // One box: its own chunk plus at most one chunk whose faces it newly hides.
            EXPECT_LE(g.Rebuild(1).size(), 2u);
        }
    }
    EXPECT_EQ(g.ChunkCount(), 6);
    // Stale chunks catch up lazily; afterwards the meshes match the exact culling.
    EXPECT_EQ(BuiltFaces(g), g.VisibleFaceCount());
    EXPECT_EQ(g.VisibleFaceCount(), 2 * 48 + 2 * 6 + 2 * 8);

    g.Clear();
    EXPECT_EQ(g.BoxCount(), 0);
    EXPECT_EQ(g.ChunkCount(), 0);
    EXPECT_FALSE(g.NeedsRebuild());
}

TEST(BoxBatch, ChunkVerticesFaceOutward) {
    BoxBatchGeometry g(kBrick);
    g.AddBox(At({1, 2, 3}, 0.7f));
    g.Rebuild();
    const BoxChunkMesh& m = g.Chunk(0);
    ASSERT_EQ(m.indices.size(), 36u);
    const glm::vec3 centre(1, 2, 3);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const glm::vec3 a = m.vertices[m.indices[i]].position;
        const glm::vec3 b = m.vertices[m.indices[i + 1]].position;
        const glm::vec3 c = m.vertices[m.indices[i + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << i / 3;
        EXPECT_GT(glm::dot(n, m.vertices[m.indices[i]].normal), 0.0f) << "triangle " << i / 3;
    }
}

}  // namespace
}  // namespace engine
