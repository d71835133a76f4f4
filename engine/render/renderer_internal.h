#pragma once
// The renderer's front end, shared by renderer.cpp (recording a frame, resources, the frame's order)
// and kept_picture.cpp (what the cached shadow map and the kept picture show, and when they are
// redrawn); the GL back end executes what it decides. Used only inside engine/render.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/draw_lists.h"
#include "engine/render/font.h"
#include "engine/render/gl_backend_internal.h"
#include "engine/render/renderer.h"

namespace engine {

struct Renderer::Impl {
    RendererConfig config;
    bool ready = false;
    Font font;
    std::vector<GlyphQuad> glyphScratch;
    RenderStats stats;
    Frame frame;
    std::vector<MeshInfo> meshes;    // id = index + 1
    std::vector<BoxBatch> batches;   // id = index + 1
    size_t imageCount = 0;           // id = index + 1

    // The cached shadow map: the key of what it shows; as for the kept picture, the key without the
    // boxes, and the boxes of each batch in it.
    uint64_t staticShadowKey = 0;
    bool staticShadowValid = false;
    uint64_t staticShadowBase = 0;
    std::vector<int> shadowMapBoxes;  // indexed like batches

    // The kept picture of what stands still (see EndFrame): its key, and for telling a change that
    // only added boxes from any other, its key without the boxes and how many boxes of each batch it
    // holds.
    uint64_t pictureKey = 0;
    bool pictureValid = false;
    uint64_t pictureBase = 0;
    std::vector<int> pictureBoxes;  // indexed like batches
    // The next picture, drawn a piece per frame while the kept one is still shown.
    uint64_t nextKey = 0;
    int nextPieces = 0;  // drawn so far
    bool nextUnderWay = false;
    int nextRestarts = 0;  // what it shows changed before it was done
    uint64_t lastPictureKey = 0;  // of the frame before, to tell a one-off change from a moving camera
    // Starts as if the view had just changed, so the very first frame is drawn straight in and the
    // picture is kept from the second on: its multisampled draw, resolve and copy have the software
    // rasteriser generate ~8 more pieces of code the first time (45-50 ms under Xvfb), which would
    // otherwise hold back the first sight of the game.
    bool changedLastFrame = true;

    GlBackend gl{config, stats, frame, meshes, batches};

    float CanvasScale() const {
        const glm::vec2 d(frame.ViewSize());
        return std::max(std::min(d.x / config.canvasSize.x, d.y / config.canvasSize.y), 1e-4f);
    }
    glm::vec2 CanvasSize() const { return glm::vec2(frame.ViewSize()) / CanvasScale(); }
    glm::ivec2 SceneSize() const {
        if (config.sceneScale >= 1.0f) return frame.ViewSize();
        return glm::max(glm::ivec2(glm::round(glm::vec2(frame.ViewSize()) * config.sceneScale)), glm::ivec2(1));
    }

    // renderer.cpp
    void UploadBatches();
    bool DrawnOnlyStill(uint32_t batch) const;
    void BuildInstances();

    // kept_picture.cpp
    uint64_t StaticShadowKey(bool boxes = true) const;
    bool AddedBoxesTexels(glm::ivec4& rect) const;
    void UpdateShadowMap();
    uint64_t StaticPictureKey(glm::ivec2 scene, bool boxes = true) const;
    int SpreadCuts(glm::ivec2 scene) const;
    void PictureLost();
    void RecordPicture(uint64_t key, uint64_t base);
    void UpdatePicture(uint64_t key, const glm::mat4& shadowMatrix, glm::ivec2 scene);
    void DrawRecentBoxes(const glm::mat4& shadowMatrix, glm::ivec2 scene);
};

}  // namespace engine
