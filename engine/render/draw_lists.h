#pragma once
// The renderer's front end: what a frame draws, as its Draw* calls record it and the GL passes read it.
// Mesh instances by mesh and kind, batch draws, particles, and the quads of world text and the
// interface; what the front end keeps of each mesh and box batch between frames. No GL here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/box_batch.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"

namespace engine {

// FNV-1a over raw bytes: enough to notice that the static casters changed between frames.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void Add(const T& v) { Add(&v, sizeof(T)); }
};

struct Instance {
    glm::mat4 world;
    glm::vec4 tint;
};

struct ParticleInstance {
    glm::vec4 positionSize;
    glm::vec4 color;
    glm::vec2 shapeRotation;
};

struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec4 color2;
    glm::vec4 params;
    glm::vec4 params2;
};

struct UiRun {
    int first = 0;
    int count = 0;
    uint32_t image = 0;  // an ImageId's value; 0: none (the white texture)
    int mode = 0;  // which interface program: 0 rectangle, 1 text, 2 image, 3 flat inside
    bool opaque = false;  // drawn without blending: the pixels are covered and need no read-back
};

struct UiList {
    std::vector<UiVertex> vertices;
    std::vector<UiRun> runs;
    void Clear() {
        vertices.clear();
        runs.clear();
    }
    // A run is one program, one image and one blend state: quads split runs when any changes.
    void Quad(const UiVertex& tl, const UiVertex& br, uint32_t image, bool opaque = false);
};

// Text as quads of the font's atlas (mode 1), its box's `anchor` at `position`.
void AddText(UiList& list, const Font& font, std::vector<GlyphQuad>& scratch, std::string_view text,
             glm::vec2 position, const TextStyle& style);
// A rounded rectangle, its border and its drop shadow, cut into flat and shaded quads (see there);
// `canvasScale` is drawable pixels per canvas pixel.
void AddRoundedRect(UiList& list, const ScreenRect& rect, const RectStyle& style, float canvasScale);

struct BatchDraw {
    uint32_t batch;
    glm::mat4 transform;
    uint32_t flags;
};

// Per-mesh instance lists; the order inside one mesh's range is static casters, other static ones,
// moving casters, other moving ones, so the shadow passes, the kept static picture and the movers
// each draw one contiguous slice.
struct MeshBuckets {
    std::vector<Instance> staticCast, staticNoCast, dynamicCast, noCast;
    std::ptrdiff_t offset = 0;  // into the instance buffer, bytes
    size_t StaticCount() const { return staticCast.size() + staticNoCast.size(); }
    size_t DynamicCount() const { return dynamicCast.size() + noCast.size(); }
    size_t Count() const { return StaticCount() + DynamicCount(); }
    void Clear() {
        staticCast.clear();
        staticNoCast.clear();
        dynamicCast.clear();
        noCast.clear();
    }
};

// A mesh as the front end knows it: its bounding box, which stands in for it in the movers' ground
// shadow and in culling a piece of the kept picture.
struct MeshInfo {
    glm::vec3 boundsLo{0.0f}, boundsHi{0.0f};
    bool alive = false;
};

// A box batch's boxes and the versions the cached shadow map and the kept picture follow.
struct BoxBatch {
    std::unique_ptr<BoxBatchGeometry> geometry;
    glm::vec4 color{1.0f}, edgeColor{1.0f};
    uint64_t version = 0;  // bumps when boxes change
    // The version the chunks on the GPU show: the cached shadow and the kept picture follow it.
    uint64_t drawnVersion = 0;
    uint64_t clears = 0;   // bumps when the boxes are taken away: then the kept picture is redrawn whole
    uint64_t drawnClears = 0;  // clears when boxes last went up
    std::vector<glm::mat4> boxes;  // as added, since the last clear
    int drawnBoxes = 0;            // of them on the GPU
    // The boxes from `recentFrom` on as a batch of their own, drawn over a kept picture that does not
    // show them yet (see EndFrame).
    std::unique_ptr<BoxBatchGeometry> recent;
    int recentFrom = 0, recentTo = 0;
};

// One frame as recorded, from BeginFrame to EndFrame. The game's view is a rectangle of the drawable
// (the whole of it on a phone; a centred column in a landscape window, with the backdrop beside it).
struct Frame {
    bool inFrame = false;
    glm::ivec2 drawable{1};
    glm::ivec4 view{0, 0, 1, 1};  // x, y from the top-left, width, height
    ViewCamera camera;
    Lighting lighting;
    glm::mat4 viewMatrix{1.0f}, proj{1.0f}, viewProj{1.0f}, lightViewProj{1.0f};
    std::vector<MeshBuckets> buckets;  // indexed like meshes
    std::vector<BatchDraw> batchDraws;
    std::vector<ParticleInstance> alphaParticles, additiveParticles;
    UiList worldText, ui;
    // Made by EndFrame: every instance in buffer order, and of them the movers' ground-shadow boxes
    // (each mover's matrix times its mesh's bounding box), which start at shadowBoxOffset.
    std::vector<Instance> instances;
    std::vector<Instance> shadowBoxes;
    std::ptrdiff_t shadowBoxOffset = 0;
    bool anyDynamic = false;  // something casts a mover's shadow

    glm::ivec2 ViewSize() const { return {view.z, view.w}; }
    bool ViewIsWindow() const { return view == glm::ivec4(0, 0, drawable.x, drawable.y); }
};

}  // namespace engine
