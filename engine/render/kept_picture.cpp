// What the cached shadow map and the kept picture of what stands still show, and what a frame
// redraws of them: nothing, the whole, or (when only boxes were added to static batches) a piece per
// frame of the next picture while the added boxes are drawn over the kept one.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/renderer_internal.h"

namespace engine {

// Without `boxes` like StaticPictureKey's: equal such keys tell that boxes were only added.
uint64_t Renderer::Impl::StaticShadowKey(bool boxes) const {
    Hasher h;
    h.Add(frame.lightViewProj);
    for (const BatchDraw& d : frame.batchDraws) {
        if ((d.flags & (kDrawStatic | kDrawCastShadow)) != (kDrawStatic | kDrawCastShadow)) continue;
        h.Add(d.batch);
        h.Add(boxes ? batches[d.batch - 1].drawnVersion : batches[d.batch - 1].clears);
        h.Add(d.transform);
    }
    for (size_t i = 0; i < frame.buckets.size(); ++i) {
        if (frame.buckets[i].staticCast.empty()) continue;
        h.Add(i);
        h.Add(frame.buckets[i].staticCast.data(), frame.buckets[i].staticCast.size() * sizeof(Instance));
    }
    return h.h;
}

// The texels of the shadow map under the boxes added to static casting batches since it was
// drawn (x, y, width, height), with a margin; false when there are none.
bool Renderer::Impl::AddedBoxesTexels(glm::ivec4& rect) const {
    const float size = float(config.shadowMapSize);
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const BatchDraw& d : frame.batchDraws) {
        if ((d.flags & (kDrawStatic | kDrawCastShadow)) != (kDrawStatic | kDrawCastShadow)) continue;
        const BoxBatch& b = batches[d.batch - 1];
        const size_t from = d.batch - 1 < shadowMapBoxes.size() ? size_t(shadowMapBoxes[d.batch - 1]) : 0;
        const glm::vec3 half = b.geometry->BoxSize() * 0.5f;
        const glm::mat4 toLight = frame.lightViewProj * d.transform;
        for (size_t i = from; i < size_t(b.drawnBoxes); ++i) {
            const glm::mat4 boxToLight = toLight * b.boxes[i];
            for (int c = 0; c < 8; ++c) {
                const glm::vec3 corner((c & 1) ? half.x : -half.x, (c & 2) ? half.y : -half.y, (c & 4) ? half.z : -half.z);
                const glm::vec4 p = boxToLight * glm::vec4(corner, 1.0f);  // orthographic: w is 1
                const glm::vec2 texel = (glm::vec2(p) / p.w * 0.5f + 0.5f) * size;
                lo = glm::min(lo, texel);
                hi = glm::max(hi, texel);
            }
        }
    }
    if (lo.x > hi.x) return false;
    constexpr float kMargin = 2.0f;  // texels: rounding and the polygon offset's reach
    const glm::ivec2 a = glm::clamp(glm::ivec2(glm::floor(lo - kMargin)), glm::ivec2(0), glm::ivec2(config.shadowMapSize));
    const glm::ivec2 z = glm::clamp(glm::ivec2(glm::ceil(hi + kMargin)), glm::ivec2(0), glm::ivec2(config.shadowMapSize));
    rect = {a.x, a.y, z.x - a.x, z.y - a.y};
    return rect.z > 0 && rect.w > 0;
}

// The cached map is drawn again only when its casters changed. When only boxes were added since it
// was drawn, only the texels under them can change, so all the casters are drawn again scissored to
// those (the same depths there as a whole redraw).
void Renderer::Impl::UpdateShadowMap() {
    const uint64_t key = StaticShadowKey();
    if (staticShadowValid && key == staticShadowKey) return;
    const uint64_t base = StaticShadowKey(false);
    glm::ivec4 rect(0);
    const bool added = config.spreadPictureRedraw && staticShadowValid && base == staticShadowBase && AddedBoxesTexels(rect);
    gl.DrawStaticShadowMap(added ? rect : glm::ivec4(0));
    staticShadowBase = base;
    shadowMapBoxes.resize(batches.size());
    for (size_t i = 0; i < batches.size(); ++i) shadowMapBoxes[i] = batches[i].drawnBoxes;
    staticShadowKey = key;
    staticShadowValid = true;
    stats.staticShadowRedrawn = true;
}

// Everything the kept static picture depends on: the camera, the light, its size, and what the
// static batches and meshes are and where (the cached shadow follows from those and the light).
// Without `boxes` the batches count only as what they are since their last clear, not which boxes
// they hold: equal such keys tell that boxes were only added.
uint64_t Renderer::Impl::StaticPictureKey(glm::ivec2 scene, bool boxes) const {
    Hasher h;
    h.Add(scene);
    h.Add(frame.viewProj);
    h.Add(frame.viewMatrix);
    h.Add(frame.camera.position);
    h.Add(frame.camera.fovY);
    const Lighting& l = frame.lighting;
    for (const glm::vec3& v : {l.sunDirection, l.sunColor, l.skyAmbient, l.groundAmbient, l.skyTop, l.skyHorizon,
                               l.shadowCenter})
        h.Add(v);
    for (float f : {l.sunIntensity, l.ambientIntensity, l.fogStart, l.fogEnd, l.shadowRadius, l.groundHeight})
        h.Add(f);
    h.Add(l.fog);
    for (const BatchDraw& d : frame.batchDraws) {
        if (!(d.flags & kDrawStatic)) continue;
        h.Add(d.batch);
        h.Add(boxes ? batches[d.batch - 1].drawnVersion : batches[d.batch - 1].clears);
        h.Add(d.transform);
    }
    for (size_t i = 0; i < frame.buckets.size(); ++i) {
        const MeshBuckets& b = frame.buckets[i];
        if (b.StaticCount() == 0) continue;
        h.Add(i);
        h.Add(b.staticCast.size());
        h.Add(b.staticCast.data(), b.staticCast.size() * sizeof(Instance));
        h.Add(b.staticNoCast.data(), b.staticNoCast.size() * sizeof(Instance));
    }
    return h.h;
}

// The pieces one multisampled strip is drawn in when the picture is spread over frames.
int Renderer::Impl::SpreadCuts(glm::ivec2 scene) const {
    const int strips = gl.PictureStrips(scene);
    return std::max(1, (std::max(config.spreadPieces, 1) + strips - 1) / strips);
}

// The picture's targets were made again: there is no picture and no next one under way.
void Renderer::Impl::PictureLost() {
    pictureValid = false;
    nextUnderWay = false;
}

void Renderer::Impl::RecordPicture(uint64_t key, uint64_t base) {
    pictureKey = key;
    pictureBase = base;
    pictureValid = true;
    pictureBoxes.resize(batches.size());
    for (size_t i = 0; i < batches.size(); ++i) pictureBoxes[i] = batches[i].drawnBoxes;
    stats.staticPictureRedrawn = true;
}

// The kept picture no longer matches what stands still (its key is `key`). When only boxes were
// added to its batches, the next picture is drawn a piece per frame and the added boxes are drawn
// over the kept one meanwhile (DrawRecentBoxes); any other change draws it whole, now.
//   1. The frame that redraws the cached shadow map (the added boxes cast into it) draws no piece.
//   2. One piece a frame into the next picture's target, with this frame's view and shadow map,
//      which the key holds to the same as when it started (boxes added meanwhile wait, see
//      UploadBatches).
//   3. After the last piece the two pictures swap: from this frame on it is the one a whole
//      redraw would have given.
void Renderer::Impl::UpdatePicture(uint64_t key, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    constexpr int kMostRestarts = 3;  // it keeps changing faster than it is drawn: draw it whole
    const uint64_t base = StaticPictureKey(scene, false);
    if (pictureValid && base == pictureBase && config.spreadPictureRedraw) {
        bool drawNow = true;
        if (!nextUnderWay || nextKey != key) {
            nextRestarts = nextUnderWay ? nextRestarts + 1 : 0;
            if (!gl.HasNextTarget() && !gl.MakeNextTarget(scene)) {
                Log("[render] no second picture target: the picture is redrawn whole");
                config.spreadPictureRedraw = false;
                drawNow = false;
            }
            nextUnderWay = drawNow && nextRestarts <= kMostRestarts;
            nextKey = key;
            nextPieces = 0;
            if (nextUnderWay && stats.staticShadowRedrawn) return;
        }
        if (nextUnderWay) {
            const int cuts = SpreadCuts(scene);
            gl.DrawPicturePiece(nextPieces++, cuts, true, shadowMatrix, scene);
            if (nextPieces < gl.PictureStrips(scene) * cuts) return;
            gl.SwapPictureTargets();
            nextUnderWay = false;
            RecordPicture(key, base);
            return;
        }
    }
    nextUnderWay = false;
    for (int piece = 0; piece < gl.PictureStrips(scene); ++piece) gl.DrawPicturePiece(piece, 1, false, shadowMatrix, scene);
    RecordPicture(key, base);
}

// The boxes added to static batches since the kept picture was drawn, as a batch of their own
// with the same look, over the copy of the picture (its depth hides what stands behind others).
// Rebuilt only when more are added: a few dozen boxes, once every half second or so.
void Renderer::Impl::DrawRecentBoxes(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    bool bound = false;
    for (const BatchDraw& d : frame.batchDraws) {
        if (!(d.flags & kDrawStatic)) continue;
        BoxBatch& b = batches[d.batch - 1];
        const int from = d.batch - 1 < pictureBoxes.size() ? pictureBoxes[d.batch - 1] : 0;
        const int to = int(b.boxes.size());
        if (to <= from) continue;
        if (!b.recent || b.recentFrom != from || b.recentTo != to) {
            b.recent = std::make_unique<BoxBatchGeometry>(b.geometry->BoxSize(), config.boxesPerChunk, from);
            for (int i = from; i < to; ++i) b.recent->AddBox(b.boxes[size_t(i)]);
            b.recent->Rebuild(0);
            gl.UploadRecentChunks(d.batch - 1, *b.recent);
            b.recentFrom = from;
            b.recentTo = to;
        }
        gl.DrawRecentBoxes(d, bound, shadowMatrix, scene);
        bound = true;
        stats.boxesOverPicture += to - from;
    }
}

}  // namespace engine
