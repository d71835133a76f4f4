// The navigation world over Recast, Detour and DetourCrowd, in sections:
//   1. helpers: the log, checks and clamps of outside values, the baked file's layout
//   2. building the mesh from the ground and the obstacles
//   3. queries and the crowd, made and grown
//   4. the baked mesh, saved and loaded
//   5. agents: added and removed, their parameters, paths and goals, speed, warps, what they report
//   6. stepping the crowd
//   7. paths and triangles for tools and tests
#include "engine/nav/nav_world.h"
#include "engine/core/portable_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>

#include <glm/gtc/matrix_transform.hpp>

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "engine/core/log.h"
#include "engine/core/probe.h"

namespace engine {

// ---------------------------------------------------------------- 1. helpers

namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 256;      // the crowd's corridors hold this many polygons
constexpr int kMaxStraightPoints = 256;
constexpr int kQueryNodes = 2048;
constexpr float kMaxSubstep = 1.0f / 30.0f;  // avoidance and braking misbehave on long steps
constexpr float kMaxFrame = 1.0f;            // longer frames are a hitch; we don't replay them
constexpr float kArriveEpsilon = 0.01f;      // arrival needs some tolerance even at stopping distance 0
constexpr int kMostAgents = 4096;            // a full crowd doubles up to this many

// Recast's messages come printf-style; they go out through the engine's log like every other.
void NavLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    engine::Log("nav: {}", line);
}

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Distance2D(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

glm::vec3 ToVec(const float* p) { return {p[0], p[1], p[2]}; }

// Forwards Recast's errors to our log; everything else it says is noise for us.
class BuildContext : public rcContext {
public:
    BuildContext() : rcContext(true) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR) NavLog("recast: %.*s", len, msg);
    }
};

// Owns the intermediate Recast buffers of one build so every early return frees them.
struct RecastBuffers {
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* compact = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* poly = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    ~RecastBuffers() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(poly);
        rcFreePolyMeshDetail(detail);
    }
};

// The 8 corners of a box turned about +Y; index bit 0 = +x, bit 1 = +y, bit 2 = +z.
std::array<glm::vec3, 8> BoxCorners(const NavBox& box) {
    const glm::mat4 turn = RotationMatrix(glm::radians(box.yawDegrees), glm::vec3(0, 1, 0));
    std::array<glm::vec3, 8> corners{};
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        corners[i] = box.center + glm::vec3(turn * glm::vec4(sign * box.halfExtents, 0.0f));
    }
    return corners;
}

// Saved mesh layout: magic, version, the input key, the build settings, tile size, tile checksum, then
// the tile. Every field is fixed-size and the tile holds no pointers, so the bytes are the same on every
// little-endian platform (the web build loads the mesh the desktop build baked).
constexpr char kMagic[4] = {'B', 'N', 'A', 'V'};
constexpr uint32_t kVersion = 2;  // bump when NavBuildSettings or the layout changes
static_assert(std::is_trivially_copyable_v<NavBuildSettings>);

uint32_t Checksum(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a: cheap and catches truncation or flipped bytes
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
bool Take(const std::vector<uint8_t>& in, size_t& at, T& value) {
    if (in.size() - at < sizeof(T)) return false;
    std::memcpy(&value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

// The size a Detour tile must have for the counts its header claims; a mismatch means the data would
// send the mesh reading past the buffer, so we refuse it before Detour sees it.
bool TileLayoutMatches(const uint8_t* data, size_t size) {
    if (size < sizeof(dtMeshHeader)) return false;
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
    const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                          h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
    for (int c : counts)
        if (c < 0 || c > (1 << 20)) return false;
    auto align4 = [](size_t x) { return (x + 3) & ~size_t(3); };
    const size_t expected = align4(sizeof(dtMeshHeader)) + align4(sizeof(float) * 3 * h.vertCount) +
                            align4(sizeof(dtPoly) * h.polyCount) + align4(sizeof(dtLink) * h.maxLinkCount) +
                            align4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                            align4(sizeof(float) * 3 * h.detailVertCount) + align4(4 * h.detailTriCount) +
                            align4(sizeof(dtBVNode) * h.bvNodeCount) +
                            align4(sizeof(dtOffMeshConnection) * h.offMeshConCount);
    return expected == size;
}

// Cleans caller settings: nonsense becomes the default, with one log line for the lot.
NavBuildSettings Sanitize(const NavBuildSettings& in) {
    NavBuildSettings out = in;
    const NavBuildSettings def;
    bool fixed = false;
    auto positive = [&fixed](float& v, float fallback) {
        if (!(std::isfinite(v) && v > 0.0f)) { v = fallback; fixed = true; }
    };
    auto nonNegative = [&fixed](float& v, float fallback) {
        if (!(std::isfinite(v) && v >= 0.0f)) { v = fallback; fixed = true; }
    };
    positive(out.cellSize, def.cellSize);
    positive(out.cellHeight, def.cellHeight);
    nonNegative(out.agentRadius, def.agentRadius);
    positive(out.agentHeight, def.agentHeight);
    nonNegative(out.agentMaxClimb, def.agentMaxClimb);
    nonNegative(out.snapDistance, def.snapDistance);
    positive(out.maxAgentRadius, def.maxAgentRadius);
    if (!(std::isfinite(out.agentMaxSlopeDegrees) && out.agentMaxSlopeDegrees >= 0.0f &&
          out.agentMaxSlopeDegrees < 90.0f)) {
        out.agentMaxSlopeDegrees = def.agentMaxSlopeDegrees;
        fixed = true;
    }
    if (out.maxAgents < 1 || out.maxAgents > 1024) { out.maxAgents = def.maxAgents; fixed = true; }
    if (fixed) NavLog("build settings out of range; defaults used for the bad fields");
    return out;
}

NavAgentParams Sanitize(const NavAgentParams& in, float maxRadius) {
    NavAgentParams out = in;
    const NavAgentParams def;
    bool fixed = false;
    auto clampField = [&fixed](float& v, float lo, float hi, float fallback) {
        if (!std::isfinite(v) || v < lo) { v = fallback; fixed = true; }
        if (v > hi) { v = hi; fixed = true; }
    };
    clampField(out.radius, 0.01f, maxRadius, std::min(def.radius, maxRadius));
    clampField(out.height, 0.01f, 1e3f, def.height);
    clampField(out.speed, 0.0f, 1e3f, def.speed);
    clampField(out.acceleration, 0.0f, 1e4f, def.acceleration);
    clampField(out.stoppingDistance, 0.0f, 1e3f, def.stoppingDistance);
    if (fixed) NavLog("agent parameters out of range; clamped");
    return out;
}

}  // namespace

// ---------------------------------------------------------------- 2. building the mesh

NavWorld::NavWorld()
    : mesh_(nullptr, dtFreeNavMesh), query_(nullptr, dtFreeNavMeshQuery), crowd_(nullptr, dtFreeCrowd),
      filter_(std::make_unique<dtQueryFilter>()) {
    filter_->setIncludeFlags(kWalkFlag);
}

NavWorld::~NavWorld() = default;

bool NavWorld::Build(const std::vector<glm::vec3>& groundVerts, const std::vector<int>& groundTris,
                     const std::vector<NavBox>& obstacles, const NavBuildSettings& rawSettings) {
    ClearAgents();
    crowd_.reset();
    query_.reset();
    mesh_.reset();
    goals_ = {};
    const NavBuildSettings s = Sanitize(rawSettings);

    // 1. Gather the geometry: ground triangles (walkable if flat enough, either winding), then the boxes as
    //    solid unwalkable triangles. Ground goes first so a box always caps the ground column it covers.
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    const int groundVertCount = static_cast<int>(groundVerts.size());
    for (const glm::vec3& v : groundVerts) {
        if (!Finite(v)) {
            NavLog("build: ground vertex is not finite");
            return false;
        }
        verts.insert(verts.end(), {v.x, v.y, v.z});
    }
    const float minUp = Cos(glm::radians(s.agentMaxSlopeDegrees));
    int badTris = 0;
    for (size_t t = 0; t + 2 < groundTris.size(); t += 3) {
        const int a = groundTris[t], b = groundTris[t + 1], c = groundTris[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= groundVertCount || b >= groundVertCount || c >= groundVertCount) {
            ++badTris;
            continue;
        }
        const glm::vec3 n = glm::cross(groundVerts[b] - groundVerts[a], groundVerts[c] - groundVerts[a]);
        const float len = glm::length(n);
        tris.insert(tris.end(), {a, b, c});
        areas.push_back(len > 0.0f && std::abs(n.y) / len >= minUp ? RC_WALKABLE_AREA : RC_NULL_AREA);
    }
    if (badTris > 0 || groundTris.size() % 3 != 0) NavLog("build: skipped %d ground triangles with bad indices", badTris);
    if (tris.empty()) {
        NavLog("build: no ground triangles");
        return false;
    }
    float bmin[3], bmax[3];
    rcCalcBounds(verts.data(), groundVertCount, bmin, bmax);

    // Box faces as (corner, corner, corner); outward winding does not matter to the rasterizer.
    static constexpr int kBoxTris[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::vector<NavBox> boxes;
    for (const NavBox& box : obstacles) {
        if (!Finite(box.center) || !Finite(box.halfExtents) || !std::isfinite(box.yawDegrees) ||
            box.halfExtents.x <= 0 || box.halfExtents.y <= 0 || box.halfExtents.z <= 0) {
            NavLog("build: skipped an obstacle box with bad size or position");
            continue;
        }
        boxes.push_back(box);
        const int base = static_cast<int>(verts.size() / 3);
        for (const glm::vec3& c : BoxCorners(box)) {
            verts.insert(verts.end(), {c.x, c.y, c.z});
            bmax[1] = std::max(bmax[1], c.y);
        }
        for (const auto& tri : kBoxTris) {
            tris.insert(tris.end(), {base + tri[0], base + tri[1], base + tri[2]});
            areas.push_back(RC_NULL_AREA);
        }
    }
    // Recast puts a surface at the top of its voxel; starting the grid just under the lowest ground makes
    // that top land on the ground itself instead of up to one cell height above it.
    bmin[1] -= 0.99f * s.cellHeight;
    bmax[1] += s.agentHeight;

    // 2. Voxelize. Sizes in voxels follow from the agent: height and radius round up, climb rounds down.
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    cfg.walkableSlopeAngle = s.agentMaxSlopeDegrees;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    if (cfg.width < 1 || cfg.height < 1 || int64_t(cfg.width) * cfg.height > 4'000'000) {
        NavLog("build: ground of %dx%d cells is empty or too large for one tile", cfg.width, cfg.height);
        return false;
    }

    BuildContext ctx;
    RecastBuffers rc;
    const int triCount = static_cast<int>(areas.size());
    if (!rcCreateHeightfield(&ctx, *rc.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
        !rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(), areas.data(),
                              triCount, *rc.solid, cfg.walkableClimb)) {
        NavLog("build: rasterizing failed");
        return false;
    }

    // 3. Keep only spans an agent can stand on, then shrink the walkable area by the agent radius. The box
    //    footprints are cleared again before shrinking, so their roofs never count and walls get a margin.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *rc.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *rc.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *rc.solid);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *rc.solid, *rc.compact)) {
        NavLog("build: compact heightfield failed");
        return false;
    }
    for (const NavBox& box : boxes) {
        const auto c = BoxCorners(box);
        const float footprint[4 * 3] = {c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z,
                                        c[5].x, c[5].y, c[5].z, c[4].x, c[4].y, c[4].z};
        const float bottom = box.center.y - box.halfExtents.y;
        const float top = box.center.y + box.halfExtents.y;
        rcMarkConvexPolyArea(&ctx, footprint, 4, bottom - s.agentMaxClimb, top + s.agentHeight, RC_NULL_AREA,
                             *rc.compact);
    }
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *rc.compact)) {
        NavLog("build: eroding failed");
        return false;
    }

    // 4. Regions, outlines, polygons, and the height detail the agents stand on.
    if (!rcBuildDistanceField(&ctx, *rc.compact) ||
        !rcBuildRegions(&ctx, *rc.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *rc.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *rc.contours) ||
        !rcBuildPolyMesh(&ctx, *rc.contours, cfg.maxVertsPerPoly, *rc.poly) ||
        !rcBuildPolyMeshDetail(&ctx, *rc.poly, *rc.compact, cfg.detailSampleDist, cfg.detailSampleMaxError,
                               *rc.detail)) {
        NavLog("build: polygon mesh failed");
        return false;
    }
    if (rc.poly->npolys == 0) {
        NavLog("build: nothing walkable left (obstacles cover the ground, or the agent does not fit)");
        return false;
    }
    for (int i = 0; i < rc.poly->npolys; ++i) {
        rc.poly->flags[i] = rc.poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    }

    // 5. Pack it as one Detour tile.
    dtNavMeshCreateParams params{};
    params.verts = rc.poly->verts;
    params.vertCount = rc.poly->nverts;
    params.polys = rc.poly->polys;
    params.polyAreas = rc.poly->areas;
    params.polyFlags = rc.poly->flags;
    params.polyCount = rc.poly->npolys;
    params.nvp = rc.poly->nvp;
    params.detailMeshes = rc.detail->meshes;
    params.detailVerts = rc.detail->verts;
    params.detailVertsCount = rc.detail->nverts;
    params.detailTris = rc.detail->tris;
    params.detailTriCount = rc.detail->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, rc.poly->bmin);
    rcVcopy(params.bmax, rc.poly->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        NavLog("build: packing the tile failed (too many vertices for one tile?)");
        return false;
    }
    mesh_.reset(dtAllocNavMesh());
    if (!mesh_ || dtStatusFailed(mesh_->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        mesh_.reset();
        NavLog("build: mesh init failed");
        return false;
    }
    return InitRuntime(s);
}

// ---------------------------------------------------------------- 3. queries and the crowd

bool NavWorld::InitRuntime(const NavBuildSettings& s) {
    settings_ = s;
    goals_ = {};
    query_.reset(dtAllocNavMeshQuery());
    crowd_ = MakeCrowd(s.maxAgents);
    if (!query_ || dtStatusFailed(query_->init(mesh_.get(), kQueryNodes)) || !crowd_) {
        NavLog("navigation queries failed to start");
        crowd_.reset();
        query_.reset();
        mesh_.reset();
        return false;
    }
    capacity_ = s.maxAgents;
    return true;
}

NavWorld::CrowdPtr NavWorld::MakeCrowd(int capacity) const {
    CrowdPtr crowd(dtAllocCrowd(), dtFreeCrowd);
    if (!crowd || !crowd->init(capacity, settings_.maxAgentRadius, mesh_.get())) return CrowdPtr(nullptr, dtFreeCrowd);
    crowd->getEditableFilter(0)->setIncludeFlags(kWalkFlag);
    // Medium-quality avoidance: a few adaptive samples, good enough for a few dozen agents in open ground.
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    // The crowd counts mesh edges as walls to avoid, and the mesh already keeps a radius from the real
    // walls; at full weight agents crawl toward goals near a wall. Lighter impact weight, same agent dodging.
    avoid.weightToi = 1.0f;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    return crowd;
}

bool NavWorld::GrowCrowd() {
    const int capacity = std::min(kMostAgents, capacity_ * 2);
    if (capacity <= capacity_) return false;
    CrowdPtr crowd = MakeCrowd(capacity);
    if (!crowd) return false;
    // 1. Every agent moves over as it stands: place, parameters, velocity.
    std::vector<int> indices;
    indices.reserve(agents_.size());
    for (const auto& [id, agent] : agents_) {
        const dtCrowdAgent* was = crowd_->getAgent(agent.crowdIndex);
        const int index = crowd->addAgent(was->npos, &was->params);
        if (index < 0) return false;  // nothing changed yet
        dtCrowdAgent* now = crowd->getEditableAgent(index);
        dtVcopy(now->vel, was->vel);
        dtVcopy(now->nvel, was->nvel);
        dtVcopy(now->dvel, was->dvel);
        indices.push_back(index);
    }
    size_t k = 0;
    for (auto& [id, agent] : agents_) agent.crowdIndex = indices[k++];
    crowd_ = std::move(crowd);
    capacity_ = capacity;
    // 2. Paths are planned afresh from where each agent stands.
    for (auto& [id, agent] : agents_)
        if (agent.hasPath && !PlanPath(agent, agent.destination)) agent.hasPath = false;
    return true;
}

// ---------------------------------------------------------------- 4. the baked mesh, saved and loaded

std::vector<uint8_t> NavWorld::SaveMesh(uint64_t inputKey) const {
    std::vector<uint8_t> out;
    if (!mesh_) return out;
    const dtNavMesh* mesh = mesh_.get();
    const dtMeshTile* tile = mesh->getTile(0);
    if (!tile || !tile->header || !tile->data) return out;
    const auto* data = static_cast<const uint8_t*>(tile->data);
    const auto size = static_cast<uint32_t>(tile->dataSize);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    Put(out, kVersion);
    Put(out, inputKey);
    Put(out, settings_);
    Put(out, size);
    Put(out, Checksum(data, size));
    out.insert(out.end(), data, data + size);
    return out;
}

bool NavWorld::LoadMesh(const std::vector<uint8_t>& bytes, std::optional<uint64_t> inputKey) {
    size_t at = 0;
    char magic[4];
    uint32_t version = 0, size = 0, sum = 0;
    uint64_t key = 0;
    NavBuildSettings s;
    auto damaged = [] {
        NavLog("load: not a navigation mesh, or damaged");
        return false;
    };
    if (!Take(bytes, at, magic) || std::memcmp(magic, kMagic, 4) != 0 || !Take(bytes, at, version)) return damaged();
    // A mesh of another version, or built from other input, is out of date rather than damaged.
    if (version != kVersion) return false;
    if (!Take(bytes, at, key)) return damaged();
    if (inputKey && key != *inputKey) return false;
    if (!Take(bytes, at, s) || !Take(bytes, at, size) || !Take(bytes, at, sum) || bytes.size() - at != size ||
        Checksum(bytes.data() + at, size) != sum || !TileLayoutMatches(bytes.data() + at, size)) {
        return damaged();
    }
    s = Sanitize(s);
    auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    if (!data) return false;
    std::memcpy(data, bytes.data() + at, size);
    std::unique_ptr<dtNavMesh, void (*)(dtNavMesh*)> mesh(dtAllocNavMesh(), dtFreeNavMesh);
    if (!mesh || dtStatusFailed(mesh->init(data, static_cast<int>(size), DT_TILE_FREE_DATA))) {
        dtFree(data);
        NavLog("load: mesh init failed");
        return false;
    }
    ClearAgents();
    crowd_.reset();
    query_.reset();
    mesh_ = std::move(mesh);
    return InitRuntime(s);
}

bool NavWorld::SaveMeshFile(const std::string& path, uint64_t inputKey) const {
    const std::vector<uint8_t> bytes = SaveMesh(inputKey);
    std::ofstream file(path, std::ios::binary);
    if (bytes.empty() || !file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        NavLog("save: could not write %s", path.c_str());
        return false;
    }
    return true;
}

bool NavWorld::LoadMeshFile(const std::string& path, std::optional<uint64_t> inputKey) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        NavLog("load: could not open %s", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LoadMesh(bytes, inputKey);
}

// ---------------------------------------------------------------- 5. agents

void NavWorld::ClearAgents() {
    if (crowd_)
        for (const auto& [id, agent] : agents_) crowd_->removeAgent(agent.crowdIndex);
    agents_.clear();
    byId_.clear();
}

NavWorld::Agent* NavWorld::Find(int id, const char* op) {
    Agent* agent = id >= 0 && size_t(id) < byId_.size() ? byId_[size_t(id)] : nullptr;
    if (!agent) NavLog("%s: no agent %d", op, id);
    return agent;
}

const NavWorld::Agent* NavWorld::Find(int id, const char* op) const {
    return const_cast<NavWorld*>(this)->Find(id, op);
}

std::optional<glm::vec3> NavWorld::NearestPoint(glm::vec3 p) const {
    if (!query_ || !Finite(p)) return std::nullopt;
    const float snap = settings_.snapDistance;
    const float extents[3] = {snap, std::max(snap, settings_.agentHeight), snap};
    const float center[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(query_->findNearestPoly(center, extents, filter_.get(), &ref, nearest)) || ref == 0 ||
        Distance2D(center, nearest) > snap) {
        return std::nullopt;
    }
    return ToVec(nearest);
}

int NavWorld::AddAgent(glm::vec3 position, const NavAgentParams& rawParams) {
    if (!crowd_) {
        NavLog("add agent: no mesh built");
        return -1;
    }
    const std::optional<glm::vec3> at = NearestPoint(position);
    if (!at) {
        NavLog("add agent: (%.2f, %.2f, %.2f) is off the mesh", position.x, position.y, position.z);
        return -1;
    }
    Agent agent;
    agent.params = Sanitize(rawParams, settings_.maxAgentRadius);
    agent.destination = *at;
    dtCrowdAgentParams cp{};
    cp.radius = agent.params.radius;
    cp.height = agent.params.height;
    const float pos[3] = {at->x, at->y, at->z};
    agent.crowdIndex = crowd_->addAgent(pos, &cp);
    // A full crowd grows: it holds as many agents as are added, not as many as it was made for.
    if (agent.crowdIndex < 0 && GrowCrowd()) agent.crowdIndex = crowd_->addAgent(pos, &cp);
    if (agent.crowdIndex < 0) {
        NavLog("add agent: crowd is full (%d agents)", capacity_);
        return -1;
    }
    ApplyParams(agent);
    const int id = nextId_++;
    Agent& added = agents_.emplace(id, agent).first->second;
    if (byId_.size() <= size_t(id)) byId_.resize(size_t(id) + 1, nullptr);
    byId_[size_t(id)] = &added;
    return id;
}

void NavWorld::ApplyParams(const Agent& agent) {
    const NavAgentParams& p = agent.params;
    dtCrowdAgentParams cp{};
    cp.radius = p.radius;
    cp.height = p.height;
    cp.maxAcceleration = p.acceleration;
    cp.maxSpeed = p.speed;
    cp.collisionQueryRange = p.radius * 12.0f;
    cp.pathOptimizationRange = p.radius * 30.0f;
    // No separation steering: it pushes across the whole query range, so agents standing at spots a
    // stride apart never settle. Avoidance plus the crowd's contact resolution keep them from overlapping.
    cp.separationWeight = 0.0f;
    cp.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (p.avoidOthers) cp.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    cp.obstacleAvoidanceType = 0;
    cp.queryFilterType = 0;
    crowd_->updateAgentParameters(agent.crowdIndex, &cp);
}

void NavWorld::RemoveAgent(int id) {
    if (const Agent* agent = Find(id, "remove agent")) {
        crowd_->removeAgent(agent->crowdIndex);
        agents_.erase(id);
        byId_[size_t(id)] = nullptr;
    }
}

bool NavWorld::PlanPath(Agent& agent, glm::vec3 target) {
    agent.goalDistanceKnown = false;
    const Goal& found = GoalFor(target);
    const std::optional<glm::vec3> goal = found.point;
    if (!goal) return false;
    dtCrowdAgent* ca = crowd_->getEditableAgent(agent.crowdIndex);
    const float goalPos[3] = {goal->x, goal->y, goal->z};
    const dtPolyRef goalRef = dtPolyRef(found.ref);
    const dtPolyRef startRef = ca->corridor.getFirstPoly();
    if (startRef == 0 || goalRef == 0) return false;
    // A partial path ends somewhere else than asked; treat it as no path so the caller can pick another spot.
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    const dtStatus status = query_->findPath(startRef, goalRef, ca->npos, goalPos, filter_.get(), path, &count,
                                             kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0 || path[count - 1] != goalRef) return false;

    agent.destination = *goal;
    agent.hasPath = true;
    crowd_->requestMoveTarget(agent.crowdIndex, goalRef, goalPos);
    // Hand the crowd the finished corridor now instead of letting it search again next update, so the
    // path and its length are known the moment SetDestination returns.
    ca->corridor.setCorridor(goalPos, path, count);
    ca->targetState = DT_CROWDAGENT_TARGET_VALID;
    ca->targetReplan = false;
    ca->targetReplanTime = 0.0f;
    ca->partial = false;
    agent.goalDistance = DistanceToGoal(agent);
    agent.goalDistanceKnown = true;
    if (agent.goalDistance <= std::max(agent.params.stoppingDistance, kArriveEpsilon)) {
        crowd_->resetMoveTarget(agent.crowdIndex);
        agent.hasPath = false;
    }
    return true;
}

const NavWorld::Goal& NavWorld::GoalFor(glm::vec3 target) {
    uint32_t bits[3];
    std::memcpy(bits, &target.x, sizeof(float));
    std::memcpy(bits + 1, &target.y, sizeof(float));
    std::memcpy(bits + 2, &target.z, sizeof(float));
    for (const GoalEntry& e : goals_)
        if (e.used && e.bits[0] == bits[0] && e.bits[1] == bits[1] && e.bits[2] == bits[2]) return e.goal;
    GoalEntry& e = goals_[nextGoal_];
    nextGoal_ = (nextGoal_ + 1) % goals_.size();
    std::memcpy(e.bits, bits, sizeof bits);
    e.goal = SnapToMesh(target);
    e.used = true;
    return e.goal;
}

NavWorld::Goal NavWorld::SnapToMesh(glm::vec3 p) const {
    // 1. The nearest mesh point within the snap distance. 2. The polygon right under that point.
    Goal goal;
    goal.point = NearestPoint(p);
    if (!goal.point) return goal;
    const float at[3] = {goal.point->x, goal.point->y, goal.point->z};
    const float snap[3] = {0.1f, settings_.agentHeight, 0.1f};
    dtPolyRef ref = 0;
    if (dtStatusSucceed(query_->findNearestPoly(at, snap, filter_.get(), &ref, nullptr))) goal.ref = ref;
    return goal;
}

bool NavWorld::SetDestination(int id, glm::vec3 target) {
    Agent* agent = Find(id, "set destination");
    if (!agent) return false;
    if (!Finite(target)) {
        NavLog("set destination: target is not finite");
        return false;
    }
    return PlanPath(*agent, target);
}

void NavWorld::ResetPath(int id) {
    Agent* agent = Find(id, "reset path");
    if (!agent) return;
    agent->goalDistanceKnown = false;
    crowd_->resetMoveTarget(agent->crowdIndex);
    dtCrowdAgent* ca = crowd_->getEditableAgent(agent->crowdIndex);
    dtVset(ca->vel, 0, 0, 0);
    dtVset(ca->nvel, 0, 0, 0);
    dtVset(ca->dvel, 0, 0, 0);
    agent->hasPath = false;
    agent->destination = ToVec(ca->npos);
}

void NavWorld::SetSpeed(int id, float speed) {
    if (Agent* agent = Find(id, "set speed")) {
        // Callers may set the speed every frame; the same value changes nothing (each step works out the
        // crowd's speed cap and flags from these values anyway). The kept value is a checked one, so the
        // same value again needs no check.
        if (speed == agent->params.speed) return;
        NavAgentParams p = agent->params;
        p.speed = speed;
        p = Sanitize(p, settings_.maxAgentRadius);
        if (p.speed == agent->params.speed) return;
        agent->params = p;
        ApplyParams(*agent);
    }
}

void NavWorld::SetAcceleration(int id, float acceleration) {
    if (Agent* agent = Find(id, "set acceleration")) {
        if (acceleration == agent->params.acceleration) return;
        NavAgentParams p = agent->params;
        p.acceleration = acceleration;
        p = Sanitize(p, settings_.maxAgentRadius);
        if (p.acceleration == agent->params.acceleration) return;
        agent->params = p;
        ApplyParams(*agent);
    }
}

void NavWorld::SetStoppingDistance(int id, float distance) {
    if (Agent* agent = Find(id, "set stopping distance")) {
        agent->params.stoppingDistance = distance;
        agent->params = Sanitize(agent->params, settings_.maxAgentRadius);
    }
}

void NavWorld::Warp(int id, glm::vec3 position) {
    Agent* agent = Find(id, "warp");
    if (!agent) return;
    agent->goalDistanceKnown = false;
    const Goal at = SnapToMesh(position);
    if (!at.point) {
        NavLog("warp: (%.2f, %.2f, %.2f) is off the mesh", position.x, position.y, position.z);
        return;
    }
    const dtPolyRef ref = dtPolyRef(at.ref);
    if (ref == 0) return;
    const float pos[3] = {at.point->x, at.point->y, at.point->z};
    // The crowd has no teleport, so put the agent back in the state it had when first added.
    dtCrowdAgent* ca = crowd_->getEditableAgent(agent->crowdIndex);
    ca->corridor.reset(ref, pos);
    ca->boundary.reset();
    ca->partial = false;
    ca->topologyOptTime = 0.0f;
    ca->nneis = 0;
    ca->ncorners = 0;
    ca->state = DT_CROWDAGENT_STATE_WALKING;
    dtVcopy(ca->npos, pos);
    dtVset(ca->disp, 0, 0, 0);
    dtVset(ca->vel, 0, 0, 0);
    dtVset(ca->nvel, 0, 0, 0);
    dtVset(ca->dvel, 0, 0, 0);
    if (!agent->hasPath || !PlanPath(*agent, agent->destination)) {
        crowd_->resetMoveTarget(agent->crowdIndex);
        agent->hasPath = false;
        agent->destination = *at.point;
    }
}

glm::vec3 NavWorld::Position(int id) const {
    const Agent* agent = Find(id, "position");
    return agent ? ToVec(crowd_->getAgent(agent->crowdIndex)->npos) : glm::vec3(0.0f);
}

glm::vec3 NavWorld::Velocity(int id) const {
    const Agent* agent = Find(id, "velocity");
    return agent ? ToVec(crowd_->getAgent(agent->crowdIndex)->vel) : glm::vec3(0.0f);
}

glm::vec3 NavWorld::Destination(int id) const {
    const Agent* agent = Find(id, "destination");
    if (!agent) return glm::vec3(0.0f);
    return agent->hasPath ? agent->destination : ToVec(crowd_->getAgent(agent->crowdIndex)->npos);
}

bool NavWorld::HasPath(int id) const {
    const Agent* agent = Find(id, "has path");
    return agent && agent->hasPath;
}

float NavWorld::RemainingDistance(int id) const {
    const Agent* agent = Find(id, "remaining distance");
    return agent ? DistanceToGoal(*agent) : 0.0f;
}

// True when the agent's path to its target is surely longer than `reach`: the straight line from where it
// stands is, with room for the rounding of either length.
bool NavWorld::FartherThan(const Agent& agent, float reach) const {
    const dtCrowdAgent* ca = crowd_->getAgent(agent.crowdIndex);
    return dtVdist(ca->npos, ca->corridor.getTarget()) > reach * 1.001f + 1e-3f;
}

// Length of the straight path through the agent's corridor, from where it stands to its target.
float NavWorld::DistanceToGoal(const Agent& agent) const {
    if (!agent.hasPath) return 0.0f;
    const dtCrowdAgent* ca = crowd_->getAgent(agent.crowdIndex);
    const dtPathCorridor& corridor = ca->corridor;
    float points[kMaxStraightPoints * 3];
    int count = 0;
    query_->findStraightPath(ca->npos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(), points,
                             nullptr, nullptr, &count, kMaxStraightPoints);
    float total = 0.0f;
    const float* from = ca->npos;
    for (int i = 0; i < count; ++i) {
        total += dtVdist(from, &points[i * 3]);
        from = &points[i * 3];
    }
    return total + dtVdist(from, corridor.getTarget());
}

// ---------------------------------------------------------------- 6. stepping the crowd

void NavWorld::Step(float dt) {
    if (!crowd_ || !std::isfinite(dt) || dt <= 0.0f) return;
    if (dt > kMaxFrame) {
        NavLog("step: %.2f s frame clamped to %.2f s", dt, kMaxFrame);
        dt = kMaxFrame;
    }
    const int steps = static_cast<int>(std::ceil(dt / kMaxSubstep));
    for (int i = 0; i < steps; ++i) StepOnce(dt / static_cast<float>(steps));
}

void NavWorld::StepOnce(float dt) {
    // 1. Braking: cap the speed so the agent could still stop on the destination with its acceleration
    //    (v^2 = 2 a d). The crowd only slows down within two radii, which is too late for a slow brake.
    //    Aiming at the destination itself, not at the stopping distance, keeps some speed at the arrival
    //    line so the last few centimetres don't crawl.
    //    The cap only bites within v^2 / 2a of the goal, and the path is never shorter than the straight
    //    line, so an agent farther off than that needs no path length at all.
    for (auto& [id, agent] : agents_) {
        dtCrowdAgent* ca = crowd_->getEditableAgent(agent.crowdIndex);
        float speed = agent.params.speed;
        const float a = agent.params.acceleration;
        if (agent.hasPath && (agent.goalDistanceKnown || a <= 0.0f || !FartherThan(agent, speed * speed / (2.0f * a)))) {
            const float d = agent.goalDistanceKnown ? agent.goalDistance : DistanceToGoal(agent);
            speed = std::min(speed, std::sqrt(2.0f * a * d));
        }
        ca->params.maxSpeed = speed;
        // A top speed of 0 stops the agent where it is, also with no acceleration to brake with (which
        // would otherwise keep its last velocity and glide it on to the mesh's edge).
        if (agent.params.speed <= 0.0f) {
            dtVset(ca->vel, 0.0f, 0.0f, 0.0f);
            dtVset(ca->dvel, 0.0f, 0.0f, 0.0f);
            dtVset(ca->nvel, 0.0f, 0.0f, 0.0f);
        }
        // Avoidance is for agents that walk among others. Alone, the corridor already keeps the agent clear
        // of walls and the avoidance would only slow it near them; standing (no path), it has nowhere to go,
        // and the walkers steer round it (contact resolution still keeps the two apart).
        const bool dodge = agent.params.avoidOthers && agent.hasPath && ca->nneis > 0;
        ca->params.updateFlags = static_cast<unsigned char>(
            dodge ? ca->params.updateFlags | DT_CROWD_OBSTACLE_AVOIDANCE
                  : ca->params.updateFlags & ~DT_CROWD_OBSTACLE_AVOIDANCE);
    }

    // 2. Steering, avoidance, integration and collision, all inside the crowd.
    {
        ProbeScope probe(Section::CrowdUpdate);
        crowd_->update(dt, nullptr);
    }
    for (auto& [id, agent] : agents_) agent.goalDistanceKnown = false;

    // 3. Arrival: drop the target within stopping distance; the leftover velocity brakes out normally.
    //    Farther off than that in a straight line, the agent has not arrived whatever its path.
    for (auto& [id, agent] : agents_) {
        if (!agent.hasPath) continue;
        const dtCrowdAgent* ca = crowd_->getAgent(agent.crowdIndex);
        const bool lost = ca->targetState == DT_CROWDAGENT_TARGET_NONE || ca->targetState == DT_CROWDAGENT_TARGET_FAILED;
        const float arrive = std::max(agent.params.stoppingDistance, kArriveEpsilon);
        if (!lost && FartherThan(agent, arrive)) continue;
        if (!lost) {
            agent.goalDistance = DistanceToGoal(agent);
            agent.goalDistanceKnown = true;
        }
        if (lost || agent.goalDistance <= arrive) {
            crowd_->resetMoveTarget(agent.crowdIndex);
            agent.hasPath = false;
        }
    }
}

// ---------------------------------------------------------------- 7. paths and triangles for tools and tests

std::vector<glm::vec3> NavWorld::FindPath(glm::vec3 from, glm::vec3 to) const {
    std::vector<glm::vec3> corners;
    const Goal a = SnapToMesh(from), b = SnapToMesh(to);
    if (!a.point || !b.point) return corners;
    const float pa[3] = {a.point->x, a.point->y, a.point->z}, pb[3] = {b.point->x, b.point->y, b.point->z};
    const dtPolyRef ra = dtPolyRef(a.ref), rb = dtPolyRef(b.ref);
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    if (ra == 0 || rb == 0 ||
        dtStatusFailed(query_->findPath(ra, rb, pa, pb, filter_.get(), path, &count, kMaxPathPolys)) ||
        count == 0 || path[count - 1] != rb) {
        return corners;
    }
    float points[kMaxStraightPoints * 3];
    int n = 0;
    query_->findStraightPath(pa, pb, path, count, points, nullptr, nullptr, &n, kMaxStraightPoints);
    for (int i = 0; i < n; ++i) corners.push_back(ToVec(&points[i * 3]));
    return corners;
}

std::vector<glm::vec3> NavWorld::MeshTriangles() const {
    std::vector<glm::vec3> out;
    if (!mesh_) return out;
    const dtNavMesh* mesh = mesh_.get();
    for (int t = 0; t < mesh->getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh->getTile(t);
        if (!tile || !tile->header) continue;
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& poly = tile->polys[i];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            const dtPolyDetail& detail = tile->detailMeshes[i];
            for (int j = 0; j < detail.triCount; ++j) {
                const unsigned char* tri = &tile->detailTris[(detail.triBase + j) * 4];
                for (int k = 0; k < 3; ++k) {
                    // Detail triangles index the polygon's own vertices first, then the extra detail ones.
                    const float* v = tri[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[tri[k]] * 3]
                                         : &tile->detailVerts[(detail.vertBase + tri[k] - poly.vertCount) * 3];
                    out.push_back(ToVec(v));
                }
            }
        }
    }
    return out;
}

}  // namespace engine
