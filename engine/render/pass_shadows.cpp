// Shadows: the cached map of everything static, and the movers' shadows squashed onto the ground.
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_backend_internal.h"

namespace engine {

void GlBackend::DrawBatchDepth(const BatchDraw& d) {
    const BatchGpu& b = batches_[d.batch - 1];
    // The batch VAO leaves attributes 3..6 disabled, so these constants are its model matrix.
    for (int c = 0; c < 4; ++c) glVertexAttrib4fv(GLuint(3 + c), glm::value_ptr(d.transform[c]));
    DrawChunks(b.chunks);
}

void GlBackend::DrawStaticShadowMap(glm::ivec4 scissor) {
    glUseProgram(depthProg_.id);
    glUniformMatrix4fv(depthProg_.Loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(frame_.lightViewProj));
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glBindFramebuffer(GL_FRAMEBUFFER, staticShadowFbo_);
    glViewport(0, 0, config_.shadowMapSize, config_.shadowMapSize);
    if (scissor.z > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.x, scissor.y, scissor.z, scissor.w);
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    for (const BatchDraw& d : frame_.batchDraws)
        if ((d.flags & kDrawStatic) && (d.flags & kDrawCastShadow)) DrawBatchDepth(d);
    for (size_t i = 0; i < frame_.buckets.size(); ++i)
        DrawMeshRange(i, frame_.buckets[i].offset, 0, frame_.buckets[i].staticCast.size());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Movers' shadows: their bounding boxes (and moving batches' triangles) squashed onto the ground
// along the sun, multiplied in once per pixel (stencil) so overlapping parts do not darken twice.
// A mover's shadow is a few pixels of flat colour: the squashed box gives nearly the same patch.
void GlBackend::DrawPlanarShadows() {
    if (!frame_.anyDynamic) return;
    const Lighting& lighting = frame_.lighting;
    glUseProgram(planarProg_.id);
    const glm::vec3 dir = glm::normalize(lighting.sunDirection);
    glUniform3fv(planarProg_.Loc("uLightDir"), 1, glm::value_ptr(dir));
    glUniform1f(planarProg_.Loc("uGroundY"), lighting.groundHeight + 0.015f);
    glUniformMatrix4fv(planarProg_.Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
    // Darken like the cached shadow does on flat, upward-facing ground: sqrt(ambient / (ambient + sun)).
    const glm::vec3 amb = ToLinear(lighting.skyAmbient) * lighting.ambientIntensity;
    const glm::vec3 sun = ToLinear(lighting.sunColor) * lighting.sunIntensity * std::max(-dir.y, 0.0f);
    const glm::vec3 ratio = glm::sqrt(amb / glm::max(amb + sun, glm::vec3(1e-4f)));
    glUniform3fv(planarProg_.Loc("uShadowColor"), 1, glm::value_ptr(ratio));
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glDisable(GL_CULL_FACE);  // a batch's squashed triangles face either way
    for (const BatchDraw& d : frame_.batchDraws)
        if (!(d.flags & kDrawStatic) && (d.flags & kDrawCastShadow)) DrawBatchDepth(d);
    if (!frame_.shadowBoxes.empty()) {
        // Squashed onto the ground, the faces of a box that face the sun cover its shadow exactly
        // and keep their turn seen from above; the faces turned away cover it again, reversed. So
        // half the triangles are culled (a mirrored box keeps the other half, the same patch).
        glEnable(GL_CULL_FACE);
        glBindVertexArray(cubeVao_);
        BindInstances(frame_.shadowBoxOffset);
        glDrawElementsInstanced(GL_TRIANGLES, kUnitCubeIndexCount, GL_UNSIGNED_SHORT, nullptr,
                                GLsizei(frame_.shadowBoxes.size()));
        stats_.drawCalls += 1;
        stats_.triangles += int(kUnitCubeIndexCount / 3) * int(frame_.shadowBoxes.size());
    }
    glEnable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace engine
