// World text and the interface, over the finished scene at the view's full resolution.
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_backend_internal.h"

namespace engine {

void GlBackend::DrawUiList(const UiList& list) {
    if (list.vertices.empty()) return;
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
                 GL_STREAM_DRAW);
    int mode = -1;
    bool blending = true;  // as the frame leaves it for the interface
    for (const UiRun& r : list.runs) {
        if (r.mode != mode) glUseProgram(uiProgs_[r.mode].id);
        mode = r.mode;
        if (r.opaque == blending) {
            blending = !r.opaque;
            if (blending)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, r.image ? images_[r.image - 1] : whiteTexture_);
        glDrawArrays(GL_TRIANGLES, r.first, r.count);
        stats_.drawCalls += 1;
        stats_.triangles += r.count / 3;
    }
    if (!blending) glEnable(GL_BLEND);
}

void GlBackend::DrawInterface(glm::vec2 canvas) {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Program& p : uiProgs_) {
        glUseProgram(p.id);
        glUniform2f(p.Loc("uCanvas"), canvas.x, canvas.y);
        glUniform1i(p.Loc("uFont"), 0);
        glUniform1i(p.Loc("uImage"), 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture_ ? fontTexture_ : whiteTexture_);
    DrawUiList(frame_.worldText);
    DrawUiList(frame_.ui);
}

void GlBackend::EndFrame() {
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

}  // namespace engine
