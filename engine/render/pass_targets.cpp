// Render targets: the cached shadow map, the scene at reduced size, the kept picture of what stands
// still with its multisampled strip, and the next picture drawn a piece per frame.
#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/gl_backend_internal.h"

namespace engine {

void GlBackend::MakeShadowMap(int size, GLuint& tex, GLuint& fbo) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    SetLinearClamp();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The view as GL wants it, from the bottom-left.
void GlBackend::ViewportToView() const {
    const glm::ivec4 v = frame_.view;
    glViewport(v.x, frame_.drawable.y - v.y - v.w, v.z, v.w);
}

bool GlBackend::BindSceneTarget(glm::ivec2 size) {
    bool lost = false;
    if (size == frame_.ViewSize()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ViewportToView();
        if (!frame_.ViewIsWindow()) {
            const glm::ivec4 v = frame_.view;
            glEnable(GL_SCISSOR_TEST);
            glScissor(v.x, frame_.drawable.y - v.y - v.w, v.z, v.w);
        }
        return lost;
    }
    if (size != sceneTargetSize_) {
        DeleteSceneTarget();
        lost = true;
        const bool made = MakeColorDepthTarget(size, sceneFbo_, sceneColor_, sceneDepth_) &&
                          (!config_.keepStaticPicture || MakeColorDepthTarget(size, pictureFbo_, pictureColor_, pictureDepth_));
        sceneTargetSize_ = size;
        // Without multisampling (a driver that has none) the picture is drawn as it is.
        if (made && config_.keepStaticPicture && config_.antiAlias && !MakeMultisampleTarget(size)) {
            Log("[render] no multisampled picture: its edges stay hard");
            DeleteMultisampleTarget();
        }
        if (!made) {
            Log("[render] no offscreen scene target: drawing at full size");
            DeleteSceneTarget();
            config_.sceneScale = 1.0f;
            BindSceneTarget(frame_.ViewSize());
            return lost;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, size.x, size.y);
    return lost;
}

// A colour texture (read by the stretch) with depth and stencil (the movers' shadows count
// pixels) in one buffer, as GLES wants. False if the framebuffer is not complete.
bool GlBackend::MakeColorDepthTarget(glm::ivec2 size, GLuint& fbo, GLuint& color, GLuint& depth) {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    SetLinearClamp();
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The multisampled twin of the kept picture: colour and depth-stencil renderbuffers, as tall as
// one strip of it. Desktop GL resolves a strip into any rows of the picture; GLES only into the
// same rows, so there the strip is the whole picture.
bool GlBackend::MakeMultisampleTarget(glm::ivec2 size) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const GLsizei samples = std::min<GLsizei>(4, most);
    if (samples < 2) return false;
    const int strips = gles_ ? 1 : std::max(config_.multisampleStrips, 1);
    pictureMsRows_ = (size.y + strips - 1) / strips;
    size.y = pictureMsRows_;
    glGenRenderbuffers(1, &pictureMsColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, pictureMsColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glGenRenderbuffers(1, &pictureMsDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, pictureMsDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
    glGenFramebuffers(1, &pictureMsFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureMsFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pictureMsColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pictureMsDepth_);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlBackend::DeleteMultisampleTarget() {
    glDeleteFramebuffers(1, &pictureMsFbo_);
    const GLuint rbs[] = {pictureMsColor_, pictureMsDepth_};
    glDeleteRenderbuffers(2, rbs);
    pictureMsFbo_ = pictureMsColor_ = pictureMsDepth_ = 0;
}

void GlBackend::DeleteNextTarget() {
    glDeleteFramebuffers(1, &nextFbo_);
    glDeleteRenderbuffers(1, &nextDepth_);
    glDeleteTextures(1, &nextColor_);
    nextFbo_ = nextDepth_ = nextColor_ = 0;
}

void GlBackend::DeleteSceneTarget() {
    DeleteMultisampleTarget();
    DeleteNextTarget();
    const GLuint fbos[] = {sceneFbo_, pictureFbo_};
    const GLuint depths[] = {sceneDepth_, pictureDepth_};
    const GLuint colors[] = {sceneColor_, pictureColor_};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(2, depths);
    glDeleteTextures(2, colors);
    sceneFbo_ = sceneDepth_ = sceneColor_ = 0;
    pictureFbo_ = pictureDepth_ = pictureColor_ = 0;
    sceneTargetSize_ = glm::ivec2(0);
}

// The picture drawn multisampled strip by strip, bottom up, each strip resolved into its rows of
// the picture: a strip of a quarter of the picture holds a quarter of the four samples' memory
// (14 MB at 504 x 896 for the whole), for drawing what stands still four times, which happens only
// when it changes. Without multisampling the picture is one strip.
int GlBackend::PictureStrips(glm::ivec2 scene) const {
    return pictureMsFbo_ ? (scene.y + pictureMsRows_ - 1) / pictureMsRows_ : 1;
}

bool GlBackend::MakeNextTarget(glm::ivec2 scene) {
    const bool made = MakeColorDepthTarget(scene, nextFbo_, nextColor_, nextDepth_);
    // Making it bound its colour where the frame's draws look for the shadow map.
    glBindTexture(GL_TEXTURE_2D, staticShadowTex_);
    if (!made) DeleteNextTarget();
    return made;
}

void GlBackend::SwapPictureTargets() {
    std::swap(pictureFbo_, nextFbo_);
    std::swap(pictureColor_, nextColor_);
    std::swap(pictureDepth_, nextDepth_);
}

}  // namespace engine
