#pragma once
// CPU side of a static batch of equal boxes: keeps the boxes in chunks and builds each
// chunk's vertices without the faces that neighbouring boxes hide. No GL here, so it is testable
// without a context; the renderer uploads the chunks it rebuilt.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct BoxVertex {
    glm::vec3 position{0.0f};  // world
    glm::vec3 normal{0.0f};
    // xyz: metres from the first box's centre along the box axes (a merged run keeps counting along
    // its axis, the shader wraps it per box); w: per-run shade seed
    glm::vec4 local{0.0f};
};

struct BoxChunkMesh {
    std::vector<BoxVertex> vertices;
    std::vector<uint16_t> indices;  // a chunk stays under 65536 vertices
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
    int faceCount = 0;  // visible box faces
    int quadCount = 0;  // quads after merging runs of faces
};

class BoxBatchGeometry {
 public:
    static constexpr int kDefaultBoxesPerChunk = 1024;  // 24576 vertices at most

    // `firstIndex`: the boxes' shades are those of boxes numbered from it, so a batch of the latest
    // boxes of another looks like them in it.
    explicit BoxBatchGeometry(glm::vec3 boxSize, int boxesPerChunk = kDefaultBoxesPerChunk, int firstIndex = 0);

    // `world` must be rotation and translation only (scale is ignored). Cheap: marks the box's chunk
    // dirty and the chunks of neighbours whose faces it may hide as stale.
    int AddBox(const glm::mat4& world);
    void Clear();

    int BoxCount() const { return int(boxes_.size()); }
    int ChunkCount() const { return int(chunks_.size()); }
    glm::vec3 BoxSize() const { return size_; }

    // Rebuilds every dirty chunk plus at most `staleBudget` stale ones (so a big old chunk is
    // re-culled over a few frames, not all at once). Returns the rebuilt chunk indices.
    std::vector<int> Rebuild(int staleBudget = 1);
    const BoxChunkMesh& Chunk(int chunk) const { return chunks_[size_t(chunk)].mesh; }
    bool NeedsRebuild() const;

    // Whether face `face` (0..5: +x -x +y -y +z -z in box axes) of `box` is fully covered by touching
    // boxes of the same orientation, right now.
    bool IsFaceHidden(int box, int face) const;
    int VisibleFaceCount() const;  // from the current state, not the last rebuild

 private:
    struct Box {
        int group = 0;          // orientation group
        glm::vec3 p{0.0f};      // centre in the group's frame
        int chunk = 0;
    };
    struct Group {
        glm::mat3 rotation{1.0f};
        std::vector<int32_t> key;
    };
    struct LineKey {
        int32_t group, axis, u, v;  // u, v: quantised coordinates on the two other axes, in axis order
        bool operator==(const LineKey& o) const {
            return group == o.group && axis == o.axis && u == o.u && v == o.v;
        }
    };
    struct LineKeyHash {
        size_t operator()(const LineKey& k) const {
            uint64_t h = uint64_t(uint32_t(k.group)) * 0x9E3779B97F4A7C15ull;
            h ^= uint64_t(uint32_t(k.axis)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
            h ^= uint64_t(uint32_t(k.u)) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= uint64_t(uint32_t(k.v)) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };
    struct Entry {
        float coord;
        int box;
    };
    struct ChunkState {
        std::vector<int> boxes;
        BoxChunkMesh mesh;
        bool dirty = false;  // has boxes not yet in its mesh
        bool stale = false;  // a neighbour may have hidden some of its faces
    };

    int GroupFor(const glm::mat3& rotation);
    LineKey KeyFor(int group, int axis, glm::vec3 p) const;
    // Boxes on the line along `axis` through p whose centres lie within one box length of p[axis].
    void Neighbours(int group, int axis, glm::vec3 p, std::vector<int>& out) const;
    void BuildChunk(ChunkState& chunk);
    int RunAxis(int faceAxis) const;  // faces merge along their longer edge

    glm::vec3 size_;
    int boxesPerChunk_;
    int firstIndex_;
    std::vector<Box> boxes_;
    std::vector<Group> groups_;
    std::vector<ChunkState> chunks_;
    std::unordered_map<LineKey, std::vector<Entry>, LineKeyHash> lines_;  // each sorted by coord
};

}  // namespace engine
