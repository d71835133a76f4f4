// Around the scene: the backdrop beside a column view, the kept picture copied into the scene target
// at the start of a frame, and the reduced scene stretched over the view at its end.
#include <glm/glm.hpp>

#include "engine/render/gl_backend_internal.h"

namespace engine {

// Beside a column view: a soft vertical gradient from the sky's tone down to the sand's, in bands
// of scissored clears (a clear costs a software rasteriser next to nothing; a shaded quad would not).
void GlBackend::ClearBackdrop() {
    if (frame_.ViewIsWindow()) return;
    const glm::ivec2 drawable = frame_.drawable;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);
    constexpr int kBands = 48;
    for (int i = 0; i < kBands; ++i) {
        const float t = (float(i) + 0.5f) / float(kBands);  // 0 at the bottom
        const glm::vec3 c = glm::mix(config_.backdropBottom, config_.backdropTop, t);
        const int y0 = drawable.y * i / kBands, y1 = drawable.y * (i + 1) / kBands;
        glScissor(0, y0, drawable.x, y1 - y0);
        glClearColor(c.x, c.y, c.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// The kept picture's colour into the bound scene target of the same size, by a full-screen
// triangle that fetches texel for texel (depth is blitted, the stencil cleared).
void GlBackend::CopyPictureColour() {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(copyProg_.id);
    glUniform1i(copyProg_.Loc("uPicture"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, pictureColor_);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    stats_.drawCalls += 1;
    stats_.triangles += 1;
}

void GlBackend::CopyPictureIntoScene(glm::ivec2 scene) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo_);
    // The picture's stencil is always clear (only the movers' shadows use it): clearing it costs
    // less than copying it, in SwiftShader about half the copy of colour and depth.
    const GLbitfield copied = config_.copyPictureByDraw ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    glBlitFramebuffer(0, 0, scene.x, scene.y, 0, 0, scene.x, scene.y, copied, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (config_.copyPictureByDraw) CopyPictureColour();
}

void GlBackend::StretchToView(bool offscreen) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ViewportToView();
    // A textured triangle rather than a framebuffer blit: the blit made the software rasteriser
    // finish the scene and then copy it on the calling thread.
    if (!offscreen) return;
    glDisable(GL_BLEND);
    glUseProgram(stretchProg_.id);
    glUniform1i(stretchProg_.Loc("uScene"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneColor_);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_BLEND);
    stats_.drawCalls += 1;
    stats_.triangles += 1;
}

}  // namespace engine
