// The 3D scene: lit box batches and meshes, the sky, the kept picture's pieces and the boxes drawn
// over it, and the particles.
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_backend_internal.h"

namespace engine {

void GlBackend::BeginWorld() {
    viewProj_ = frame_.viewProj;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
}

void GlBackend::BindShadowMap() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, staticShadowTex_);
}

void GlBackend::ClearScene() {
    const Lighting& l = frame_.lighting;
    glClearColor(l.skyHorizon.x, l.skyHorizon.y, l.skyHorizon.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Sets the per-instance attributes 3..7 of the bound mesh VAO to a slice of the instance buffer.
void GlBackend::BindInstances(GLintptr offset) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(offset + GLintptr(sizeof(glm::vec4)) * c));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<const void*>(offset + GLintptr(offsetof(Instance, tint))));
}

void GlBackend::DrawMeshRange(size_t mesh, GLintptr bucketOffset, size_t first, size_t count) {
    if (count == 0) return;
    const MeshGpu& m = meshes_[mesh];
    glBindVertexArray(m.vao);
    BindInstances(bucketOffset + GLintptr(first * sizeof(Instance)));
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    stats_.drawCalls += 1;
    stats_.triangles += int(m.indexCount / 3) * int(count);
}

// A batch's chunks with whatever program and state are bound.
void GlBackend::DrawChunks(const std::vector<ChunkGpu>& chunks, const glm::mat4* model) {
    for (const ChunkGpu& g : chunks) {
        if (g.indexCount == 0 || (model && OutsideRows(g, *model))) continue;
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr);
        stats_.drawCalls += 1;
        stats_.triangles += g.indexCount / 3;
    }
}

void GlBackend::SetLitUniforms(const Program& p, const glm::mat4& shadowMatrix) {
    const Lighting& lighting = frame_.lighting;
    const glm::vec3 sun = -glm::normalize(lighting.sunDirection);
    glUniform3fv(p.Loc("uSunDir"), 1, glm::value_ptr(sun));
    const glm::vec3 sunColor = ToLinear(lighting.sunColor) * lighting.sunIntensity;
    glUniform3fv(p.Loc("uSunColor"), 1, glm::value_ptr(sunColor));
    const glm::vec3 sky = ToLinear(lighting.skyAmbient) * lighting.ambientIntensity;
    const glm::vec3 ground = ToLinear(lighting.groundAmbient) * lighting.ambientIntensity;
    glUniform3fv(p.Loc("uSkyAmbient"), 1, glm::value_ptr(sky));
    glUniform3fv(p.Loc("uGroundAmbient"), 1, glm::value_ptr(ground));
    glUniform1i(p.Loc("uShadowStatic"), 0);
    glUniformMatrix4fv(p.Loc("uView"), 1, GL_FALSE, glm::value_ptr(frame_.viewMatrix));
    glUniform3fv(p.Loc("uFogColor"), 1, glm::value_ptr(lighting.skyHorizon));
    glUniform2f(p.Loc("uFogRange"), lighting.fogStart, lighting.fog ? lighting.fogEnd : lighting.fogStart);
    glUniformMatrix4fv(p.Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniformMatrix4fv(p.Loc("uShadowMatrix"), 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    // About one static texel, so lit faces do not shadow themselves.
    glUniform1f(p.Loc("uNormalOffset"), 2.0f * lighting.shadowRadius / float(config_.shadowMapSize) * 1.5f);
}

namespace {

bool InLayer(uint32_t flags, Layer layer) {
    return layer == Layer::All || ((flags & kDrawStatic) != 0) == (layer == Layer::Static);
}

}  // namespace

void GlBackend::BindBatchProgram(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    glUseProgram(batchProg_.id);
    SetLitUniforms(batchProg_, shadowMatrix);
    glUniform1f(batchProg_.Loc("uPixelAngle"), 2.0f * std::tan(frame_.camera.fovY * 0.5f) / float(std::max(scene.y, 1)));
}

void GlBackend::SetBatchUniforms(const BatchDraw& d, const BoxBatch& b) {
    const glm::vec3 half = b.geometry->BoxSize() * 0.5f;
    glUniformMatrix4fv(batchProg_.Loc("uModel"), 1, GL_FALSE, glm::value_ptr(d.transform));
    glUniform4fv(batchProg_.Loc("uColor"), 1, glm::value_ptr(b.color));
    // Lighting scales both colours alike, so the rim is the body times a fixed ratio.
    const glm::vec3 edgeRatio = glm::vec3(b.edgeColor) / glm::max(glm::vec3(b.color), glm::vec3(1e-3f));
    glUniform3fv(batchProg_.Loc("uEdgeRatio"), 1, glm::value_ptr(edgeRatio));
    glUniform3fv(batchProg_.Loc("uHalfSize"), 1, glm::value_ptr(half));
    const glm::vec3 invSize = 0.5f / half;
    glUniform3fv(batchProg_.Loc("uInvSize"), 1, glm::value_ptr(invSize));
    glUniform1f(batchProg_.Loc("uBevel"), std::min(half.x, std::min(half.y, half.z)) * 0.14f);
}

void GlBackend::DrawBatches(Layer layer, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    bool bound = false;
    for (const BatchDraw& d : frame_.batchDraws) {
        if (!InLayer(d.flags, layer)) continue;
        if (!bound) {
            BindBatchProgram(shadowMatrix, scene);
            bound = true;
        }
        SetBatchUniforms(d, boxBatches_[d.batch - 1]);
        DrawChunks(batches_[d.batch - 1].chunks, &d.transform);
    }
}

void GlBackend::DrawMeshes(Layer layer, const glm::mat4& shadowMatrix) {
    glUseProgram(meshProg_.id);
    SetLitUniforms(meshProg_, shadowMatrix);
    // Newest meshes first: the ground is usually made first and is then drawn last, behind
    // everything already in the depth buffer, which saves fill on a software rasteriser.
    for (size_t i = frame_.buckets.size(); i-- > 0;) {
        const MeshBuckets& b = frame_.buckets[i];
        if (!meshInfo_[i].alive) continue;
        const size_t first = layer == Layer::Moving ? b.StaticCount() : 0;
        const size_t count = layer == Layer::Static ? b.StaticCount() : layer == Layer::Moving ? b.DynamicCount() : b.Count();
        if (layer == Layer::Static && cullRows_.z > 0.0f) {
            DrawStaticInRows(i);
            continue;
        }
        DrawMeshRange(i, b.offset, first, count);
        stats_.instances += int(count);
    }
}

// A piece of the picture: of a mesh's still instances only the runs that reach its rows, in
// their order (a vertex costs a software rasteriser as much whether its triangle lands or not).
void GlBackend::DrawStaticInRows(size_t mesh) {
    const MeshBuckets& b = frame_.buckets[mesh];
    const MeshInfo& m = meshInfo_[mesh];
    const size_t n = b.StaticCount();
    size_t runStart = 0;
    bool inRun = false;
    for (size_t j = 0; j <= n; ++j) {
        const bool in = j < n && !OutsideRows(m.boundsLo, m.boundsHi,
                                              j < b.staticCast.size() ? b.staticCast[j].world
                                                                      : b.staticNoCast[j - b.staticCast.size()].world);
        if (in && !inRun) runStart = j;
        if (!in && inRun) {
            DrawMeshRange(mesh, b.offset, runStart, j - runStart);
            stats_.instances += int(j - runStart);
        }
        inRun = in;
    }
}

// Whether a chunk (or a mesh instance) can put no pixel into the rows of the viewport being drawn
// (cullRows): its bounds' corners all in front of the eye, and all above or all below those rows.
bool GlBackend::OutsideRows(glm::vec3 boundsMin, glm::vec3 boundsMax, const glm::mat4& model) const {
    if (cullRows_.z <= 0.0f) return false;
    // Once per instance, not per corner: a piece tests every still instance of every mesh.
    const glm::mat4 toClip = viewProj_ * model;
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c((i & 1) ? boundsMax.x : boundsMin.x, (i & 2) ? boundsMax.y : boundsMin.y,
                          (i & 4) ? boundsMax.z : boundsMin.z);
        const glm::vec4 clip = toClip * glm::vec4(c, 1.0f);
        if (clip.w <= 1e-3f) return false;
        const float row = (clip.y / clip.w * 0.5f + 0.5f) * cullRows_.z;
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    constexpr float kMargin = 2.0f;  // rows: the samples of a pixel and rounding
    return hi < cullRows_.x - kMargin || lo > cullRows_.y + kMargin;
}

// Horizontal bands at the far plane where nothing was drawn; leaves depth writes off.
void GlBackend::DrawSky() {
    glUseProgram(skyProg_.id);
    const glm::mat4 invViewProj = glm::inverse(viewProj_);
    glUniformMatrix4fv(skyProg_.Loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invViewProj));
    glUniform3fv(skyProg_.Loc("uEyePos"), 1, glm::value_ptr(frame_.camera.position));
    glUniform3fv(skyProg_.Loc("uTop"), 1, glm::value_ptr(frame_.lighting.skyTop));
    glUniform3fv(skyProg_.Loc("uHorizon"), 1, glm::value_ptr(frame_.lighting.skyHorizon));
    constexpr int kSkyBands = 24;
    glUniform1f(skyProg_.Loc("uBands"), float(kSkyBands));
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * (kSkyBands + 1));
    glDepthMask(GL_TRUE);
    stats_.drawCalls += 1;
    stats_.triangles += 2 * kSkyBands;
}

// What stands still, and the sky behind it, into the bound target.
void GlBackend::DrawPicture(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    ClearScene();
    DrawBatches(Layer::Static, shadowMatrix, scene);
    DrawMeshes(Layer::Static, shadowMatrix);
    DrawSky();
}

// A strip of the picture is drawn multisampled and resolved into its rows of the target: colour
// averaged, depth from one sample (the stencil is the movers', later). A strip can be drawn in
// `cuts` pieces of its rows (scissored, with the strip's own projection, so the pixels are those of
// the whole strip).
void GlBackend::DrawPicturePiece(int piece, int cuts, bool intoNext, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    stats_.picturePiecesDrawn += 1;
    const GLuint target = intoNext ? nextFbo_ : pictureFbo_;
    const int rows = pictureMsFbo_ ? pictureMsRows_ : scene.y;
    const int y0 = piece / cuts * rows;
    const int h = std::min(rows, scene.y - y0);
    // The piece's rows [a, b) of the strip.
    const int a = h * (piece % cuts) / cuts, b = h * (piece % cuts + 1) / cuts;
    if (b <= a) return;
    const glm::mat4 fullViewProj = viewProj_;
    // The strip's rows [y0, y0 + rows) of the picture fill its viewport: clip y scaled by
    // scene.y / rows and shifted, so pixels keep their size and place in the picture.
    glm::mat4 strip(1.0f);
    strip[1][1] = float(scene.y) / float(rows);
    strip[3][1] = float(scene.y - 2 * y0) / float(rows) - 1.0f;
    viewProj_ = strip * fullViewProj;
    glBindFramebuffer(GL_FRAMEBUFFER, pictureMsFbo_ ? pictureMsFbo_ : target);
    glViewport(0, 0, scene.x, rows);
    if (cuts > 1) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, a, scene.x, b - a);
    }
    cullRows_ = {float(a), float(b), float(rows)};
    DrawPicture(shadowMatrix, scene);
    cullRows_ = glm::vec3(0.0f);
    glDisable(GL_SCISSOR_TEST);
    if (pictureMsFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureMsFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, a, scene.x, b, 0, y0 + a, scene.x, y0 + b, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBlitFramebuffer(0, a, scene.x, b, 0, y0 + a, scene.x, y0 + b, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    viewProj_ = fullViewProj;
    glViewport(0, 0, scene.x, scene.y);
}

void GlBackend::DrawRecentBoxes(const BatchDraw& draw, bool bound, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
    if (!bound) BindBatchProgram(shadowMatrix, scene);
    SetBatchUniforms(draw, boxBatches_[draw.batch - 1]);
    DrawChunks(batches_[draw.batch - 1].recentChunks);
}

void GlBackend::DrawParticleList(const std::vector<ParticleInstance>& list) {
    if (list.empty()) return;
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(ParticleInstance)), list.data(), GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(list.size()));
    stats_.drawCalls += 1;
    stats_.triangles += 2 * int(list.size());
}

// They test depth, never write it.
void GlBackend::DrawParticles() {
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (frame_.alphaParticles.empty() && frame_.additiveParticles.empty()) return;
    glUseProgram(particleProg_.id);
    glUniformMatrix4fv(particleProg_.Loc("uView"), 1, GL_FALSE, glm::value_ptr(frame_.viewMatrix));
    glUniformMatrix4fv(particleProg_.Loc("uProj"), 1, GL_FALSE, glm::value_ptr(frame_.proj));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawParticleList(frame_.alphaParticles);
    glBlendFunc(GL_ONE, GL_ONE);
    DrawParticleList(frame_.additiveParticles);
}

}  // namespace engine
