#include "engine/render/box_batch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace engine {
namespace {

constexpr float kQuantum = 0.001f;  // 1 mm: boxes closer than this count as touching
constexpr float kEps = 0.001f;

int32_t Quantise(float x) { return int32_t(std::lround(x / kQuantum)); }

// A stable seed per run, so a batch's brightness varies a little box to box and does not look printed.
float ShadeFor(int index) {
    uint32_t h = uint32_t(index) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return float(h & 1023u) / 1024.0f;
}

}  // namespace

BoxBatchGeometry::BoxBatchGeometry(glm::vec3 boxSize, int boxesPerChunk, int firstIndex)
    : size_(glm::max(boxSize, glm::vec3(kQuantum))),
      boxesPerChunk_(std::clamp(boxesPerChunk, 1, 2730)),
      firstIndex_(firstIndex) {}

int BoxBatchGeometry::GroupFor(const glm::mat3& rotation) {
    std::vector<int32_t> key(9);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) key[size_t(c * 3 + r)] = int32_t(std::lround(rotation[c][r] * 1000.0f));
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].key == key) return int(i);
    groups_.push_back({rotation, std::move(key)});
    return int(groups_.size()) - 1;
}

BoxBatchGeometry::LineKey BoxBatchGeometry::KeyFor(int group, int axis, glm::vec3 p) const {
    return {group, axis, Quantise(p[(axis + 1) % 3]), Quantise(p[(axis + 2) % 3])};
}

void BoxBatchGeometry::Neighbours(int group, int axis, glm::vec3 p, std::vector<int>& out) const {
    const auto it = lines_.find(KeyFor(group, axis, p));
    if (it == lines_.end()) return;
    const auto& line = it->second;
    auto e = std::lower_bound(line.begin(), line.end(), p[axis] - size_[axis] + kEps,
                              [](const Entry& en, float c) { return en.coord < c; });
    for (; e != line.end() && e->coord < p[axis] + size_[axis] - kEps; ++e) out.push_back(e->box);
}

int BoxBatchGeometry::AddBox(const glm::mat4& world) {
    // 1. Orientation group from the normalised rotation; 2. centre in that group's frame;
    // 3. register on the three axis lines; 4. flag the chunks of boxes it may now cover.
    glm::mat3 r(world);
    for (int c = 0; c < 3; ++c) {
        const float len = glm::length(r[c]);
        r[c] = len > 1e-6f ? r[c] / len : glm::vec3(c == 0, c == 1, c == 2);
    }
    Box box;
    box.group = GroupFor(r);
    box.p = glm::transpose(groups_[size_t(box.group)].rotation) * glm::vec3(world[3]);
    if (chunks_.empty() || int(chunks_.back().boxes.size()) >= boxesPerChunk_) chunks_.emplace_back();
    box.chunk = int(chunks_.size()) - 1;
    const int index = int(boxes_.size());
    boxes_.push_back(box);
    chunks_.back().boxes.push_back(index);
    chunks_.back().dirty = true;

    for (int axis = 0; axis < 3; ++axis) {
        auto& line = lines_[KeyFor(box.group, axis, box.p)];
        const Entry entry{box.p[axis], index};
        line.insert(std::upper_bound(line.begin(), line.end(), entry,
                                     [](const Entry& a, const Entry& b) { return a.coord < b.coord; }),
                    entry);
    }
    std::vector<int> near;
    for (int face = 0; face < 6; ++face) {
        const int a = face / 2;
        glm::vec3 q = box.p;
        q[a] += (face % 2 == 0 ? 1.0f : -1.0f) * size_[a];
        for (int b = 0; b < 3; ++b)
            if (b != a) Neighbours(box.group, b, q, near);
    }
    for (int n : near) {
        ChunkState& c = chunks_[size_t(boxes_[size_t(n)].chunk)];
        if (&c != &chunks_.back()) c.stale = true;
    }
    return index;
}

void BoxBatchGeometry::Clear() {
    boxes_.clear();
    groups_.clear();
    chunks_.clear();
    lines_.clear();
}

bool BoxBatchGeometry::IsFaceHidden(int boxIndex, int face) const {
    assert(boxIndex >= 0 && boxIndex < BoxCount() && face >= 0 && face < 6);
    const Box& box = boxes_[size_t(boxIndex)];
    const int a = face / 2;
    glm::vec3 q = box.p;
    q[a] += (face % 2 == 0 ? 1.0f : -1.0f) * size_[a];
    // The face is covered if, along one in-plane axis, the touching layer has boxes aligned on the
    // other axis whose spans join over the whole face: one exactly in front, or two that straddle it
    // with no gap (running bond).
    for (int b = 0; b < 3; ++b) {
        if (b == a) continue;
        const auto it = lines_.find(KeyFor(box.group, b, q));
        if (it == lines_.end()) continue;
        const auto& line = it->second;
        const float c = box.p[b];
        auto e = std::lower_bound(line.begin(), line.end(), c - kEps,
                                  [](const Entry& en, float v) { return en.coord < v; });
        if (e != line.end() && e->coord <= c + kEps) return true;
        if (e == line.end() || e == line.begin()) continue;
        const float x2 = e->coord, x1 = std::prev(e)->coord;
        if (x2 - x1 <= size_[b] + kEps) return true;
    }
    return false;
}

int BoxBatchGeometry::VisibleFaceCount() const {
    int count = 0;
    for (int i = 0; i < BoxCount(); ++i)
        for (int f = 0; f < 6; ++f) count += IsFaceHidden(i, f) ? 0 : 1;
    return count;
}

bool BoxBatchGeometry::NeedsRebuild() const {
    for (const ChunkState& c : chunks_)
        if (c.dirty || c.stale) return true;
    return false;
}

void BoxBatchGeometry::BuildChunk(ChunkState& chunk) {
    // 1. Collect the visible faces and group them by orientation, direction and the line they lie
    //    on (along the face's longer edge); 2. sort each line; 3. merge runs of exactly adjacent faces
    //    into one long quad. The quad's local coordinate keeps counting along the run, and the shader
    //    wraps it per box, so each box still gets its own rim at a fraction of the triangles.
    BoxChunkMesh& m = chunk.mesh;
    m.vertices.clear();
    m.indices.clear();
    m.faceCount = 0;
    m.quadCount = 0;
    m.boundsMin = glm::vec3(1e30f);
    m.boundsMax = glm::vec3(-1e30f);
    const glm::vec3 half = size_ * 0.5f;
    struct Face {
        int64_t line;  // index into lineKeys
        float coord;
        int box;
    };
    std::vector<Face> faces;
    std::vector<std::array<int32_t, 5>> lineKeys;
    std::unordered_map<LineKey, int, LineKeyHash> lineIndex[6];
    for (int index : chunk.boxes) {
        const Box& box = boxes_[size_t(index)];
        for (int face = 0; face < 6; ++face) {
            if (IsFaceHidden(index, face)) continue;
            ++m.faceCount;
            const int a = face / 2;
            const int b = RunAxis(a);
            const LineKey key = KeyFor(box.group, b, box.p);
            auto [it, added] = lineIndex[face].try_emplace(key, int(lineKeys.size()));
            if (added) lineKeys.push_back({key.group, key.axis, key.u, key.v, face});
            faces.push_back({it->second, box.p[b], index});
        }
    }
    std::sort(faces.begin(), faces.end(),
              [](const Face& x, const Face& y) { return x.line != y.line ? x.line < y.line : x.coord < y.coord; });
    const int corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (size_t i = 0; i < faces.size();) {
        const int face = lineKeys[size_t(faces[i].line)][4];
        const int a = face / 2, b = RunAxis(a);
        size_t j = i + 1;
        while (j < faces.size() && faces[j].line == faces[i].line &&
               std::abs(faces[j].coord - faces[j - 1].coord - size_[b]) < kEps && j - i < 64)
            ++j;
        const int runLength = int(j - i);
        const Box& first = boxes_[size_t(faces[i].box)];
        const glm::mat3& r = groups_[size_t(first.group)].rotation;
        const glm::vec3 centre = r * first.p;
        const float s = face % 2 == 0 ? 1.0f : -1.0f;
        glm::vec3 n(0.0f);
        n[a] = s;
        const glm::vec3 worldNormal = r * n;
        const float shade = ShadeFor(firstIndex_ + faces[i].box);
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const uint16_t base = uint16_t(m.vertices.size());
        for (const auto& k : corner) {
            glm::vec3 local(0.0f);
            local[a] = s * half[a];
            local[u] = float(k[0]) * s * half[u];  // the sign keeps the winding outward
            local[v] = float(k[1]) * half[v];
            // Stretch the far end of the run.
            if (local[b] > 0.0f) local[b] += float(runLength - 1) * size_[b];
            const glm::vec3 p = centre + r * local;
            m.vertices.push_back({p, worldNormal, glm::vec4(local, shade)});
            m.boundsMin = glm::min(m.boundsMin, p);
            m.boundsMax = glm::max(m.boundsMax, p);
        }
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
        ++m.quadCount;
        i = j;
    }
    chunk.dirty = false;
    chunk.stale = false;
}

int BoxBatchGeometry::RunAxis(int faceAxis) const {
    const int u = (faceAxis + 1) % 3, v = (faceAxis + 2) % 3;
    return size_[v] > size_[u] + kEps ? v : u;
}

std::vector<int> BoxBatchGeometry::Rebuild(int staleBudget) {
    std::vector<int> rebuilt;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        if (!chunks_[i].dirty) continue;
        BuildChunk(chunks_[i]);
        rebuilt.push_back(int(i));
    }
    for (size_t i = 0; i < chunks_.size() && staleBudget > 0; ++i) {
        if (!chunks_[i].stale) continue;
        BuildChunk(chunks_[i]);
        rebuilt.push_back(int(i));
        --staleBudget;
    }
    return rebuilt;
}

}  // namespace engine
