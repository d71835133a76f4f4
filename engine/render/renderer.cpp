#include "engine/render/renderer.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/box_batch.h"
#include "engine/render/shaders.h"

namespace engine {
namespace {

glm::vec3 ToLinear(glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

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

// The bound 2D texture filters linearly and stops at its edges.
void SetLinearClamp() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

struct Program {
    GLuint id = 0;
    GLint Loc(const char* name) const { return glGetUniformLocation(id, name); }
};

GLuint CompileStage(GLenum stage, const std::string& source, const char* name) {
    const GLuint s = glCreateShader(stage);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof(log), nullptr, log);
        Log("[render] shader {} does not compile: {}", name, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

struct MeshGpu {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    // The mesh's bounding box, which stands in for it in the movers' ground shadow.
    glm::vec3 boundsLo{0.0f}, boundsHi{0.0f};
    bool alive = false;
};

// The unit cube [0,1]^3 as 8 corners and 12 triangles: every mover's ground shadow is this cube fitted
// to its bounding box, so all of them go in one instanced draw (a software GPU pays for each draw far
// more than for the few triangles of a box). Laid out like a mesh's VAO (instance matrix in attributes
// 3..7); only positions, which is all the shadow shader reads.
constexpr GLsizei kCubeIndexCount = 36;
void MakeUnitCube(GLuint& vao, GLuint& vbo, GLuint& ebo) {
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
    // Faces as corner cycles: -x, +x, -y, +y, -z, +z, each turned counter-clockwise seen from outside
    // (the shadow pass culls by it).
    const uint16_t faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    uint16_t indices[kCubeIndexCount];
    for (int f = 0; f < 6; ++f) {
        const uint16_t* q = faces[f];
        glm::vec3 outward(0.0f);
        outward[f / 2] = f % 2 ? 1.0f : -1.0f;
        const bool ccw = glm::dot(glm::cross(corners[q[1]] - corners[q[0]], corners[q[2]] - corners[q[0]]), outward) > 0.0f;
        const uint16_t tri[6] = {q[0], ccw ? q[1] : q[2], ccw ? q[2] : q[1], q[0], ccw ? q[2] : q[3], ccw ? q[3] : q[2]};
        std::copy(tri, tri + 6, indices + f * 6);
    }
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
}

void DeleteMeshGpu(MeshGpu& m) {
    glDeleteVertexArrays(1, &m.vao);
    const GLuint buffers[] = {m.vbo, m.ebo};
    glDeleteBuffers(2, buffers);
}

struct ChunkGpu {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

void DeleteChunks(std::vector<ChunkGpu>& chunks) {
    for (ChunkGpu& g : chunks) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    chunks.clear();
}

struct BatchSlot {
    std::unique_ptr<BoxBatchGeometry> geometry;
    std::vector<ChunkGpu> chunks;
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
    std::vector<ChunkGpu> recentChunks;
    int recentFrom = 0, recentTo = 0;
};

struct ImageSlot {
    GLuint texture = 0;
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
    GLint first = 0;
    GLsizei count = 0;
    GLuint image = 0;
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
    void Quad(const UiVertex& tl, const UiVertex& br, GLuint image, bool opaque = false) {
        const int mode = std::clamp(int(tl.params.x + 0.5f), 0, 3);
        if (runs.empty() || runs.back().mode != mode || runs.back().opaque != opaque ||
            (image != 0 && runs.back().image != 0 && runs.back().image != image)) {
            runs.push_back({GLint(vertices.size()), 0, image, mode, opaque});
        }
        if (image != 0) runs.back().image = image;
        UiVertex tr = tl, bl = tl;
        tr.position = {br.position.x, tl.position.y};
        tr.uv = {br.uv.x, tl.uv.y};
        tr.params2 = {br.params2.x, tl.params2.y, tl.params2.z, tl.params2.w};
        bl.position = {tl.position.x, br.position.y};
        bl.uv = {tl.uv.x, br.uv.y};
        bl.params2 = {tl.params2.x, br.params2.y, tl.params2.z, tl.params2.w};
        UiVertex b = tl;
        b.position = br.position;
        b.uv = br.uv;
        b.params2 = {br.params2.x, br.params2.y, tl.params2.z, tl.params2.w};
        vertices.insert(vertices.end(), {tl, bl, b, tl, b, tr});
        runs.back().count += 6;
    }
};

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
    GLintptr offset = 0;  // into the instance buffer, bytes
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

}  // namespace

struct Renderer::Impl {
    RendererConfig config;
    bool ready = false;
    bool gles = false;
    Font font;
    GLuint fontTexture = 0;
    GLuint whiteTexture = 0;

    Program meshProg, batchProg, depthProg, planarProg, skyProg, particleProg, stretchProg, copyProg;
    Program uiProgs[4];  // by interface mode

    std::vector<MeshGpu> meshes;      // id = index + 1
    std::vector<BatchSlot> batches;   // id = index + 1
    std::vector<ImageSlot> images;    // id = index + 1

    GLuint instanceVbo = 0;
    GLuint cubeVao = 0, cubeVbo = 0, cubeEbo = 0;
    // This frame's ground-shadow boxes of the moving meshes, and where they start in the instance buffer.
    std::vector<Instance> shadowBoxes;
    GLintptr shadowBoxOffset = 0;
    GLuint particleVao = 0, particleVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint emptyVao = 0;

    // Shadows: one cached map with everything static, redrawn only when that set changes. Movers
    // (agents, vehicles, carried stacks) cast flattened copies of themselves onto the ground instead:
    // no per-frame shadow pass and one map lookup per pixel, which is what a software rasteriser
    // can afford. They do not shadow walls or each other; at their size nobody notices.
    GLuint staticShadowTex = 0, staticShadowFbo = 0;
    uint64_t staticShadowKey = 0;
    bool staticShadowValid = false;
    // As for the kept picture: the key without the boxes, and the boxes of each batch in the map.
    uint64_t staticShadowBase = 0;
    std::vector<int> shadowMapBoxes;  // indexed like batches

    // The reduced-resolution scene target (sceneScale < 1), remade when its size changes.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    glm::ivec2 sceneTargetSize{0};
    // The kept picture of what stands still, the same size (see EndFrame). With anti-aliasing it is
    // drawn multisampled and resolved into pictureFbo once per redraw: smooth edges for what stands
    // still, at no cost in the frames that only copy it.
    GLuint pictureFbo = 0, pictureColor = 0, pictureDepth = 0;
    GLuint pictureMsFbo = 0, pictureMsColor = 0, pictureMsDepth = 0;
    int pictureMsRows = 0;  // the multisampled target's height: a strip of the picture (see EndFrame)
    uint64_t pictureKey = 0;
    bool pictureValid = false;
    // What the kept picture shows, for telling a change that only added boxes from any other: its key
    // without the boxes, and how many boxes of each batch it holds.
    uint64_t pictureBase = 0;
    std::vector<int> pictureBoxes;  // indexed like batches
    // The next picture, drawn a piece per frame while the kept one is still shown (see EndFrame).
    GLuint nextFbo = 0, nextColor = 0, nextDepth = 0;
    uint64_t nextKey = 0;
    int nextPieces = 0;  // drawn so far
    // While a piece of the picture is drawn: its rows [x, y) of a viewport z rows tall; z = 0: none.
    glm::vec3 cullRows{0.0f};
    bool nextUnderWay = false;
    int nextRestarts = 0;  // what it shows changed before it was done
    uint64_t lastPictureKey = 0;  // of the frame before, to tell a one-off change from a moving camera
    // Starts as if the view had just changed, so the very first frame is drawn straight in and the
    // picture is kept from the second on: its multisampled draw, resolve and copy have the software
    // rasteriser generate ~8 more pieces of code the first time (45-50 ms under Xvfb), which would
    // otherwise hold back the first sight of the game.
    bool changedLastFrame = true;

    // Frame state. The game's view is a rectangle of the drawable (the whole of it on a phone; a
    // centred column in a landscape window, with the backdrop beside it).
    bool inFrame = false;
    glm::ivec2 drawable{1};
    glm::ivec4 view{0, 0, 1, 1};  // x, y from the top-left, width, height
    ViewCamera camera;
    Lighting lighting;
    glm::mat4 viewMatrix{1.0f}, proj{1.0f}, viewProj{1.0f}, lightViewProj{1.0f};
    std::vector<MeshBuckets> buckets;  // indexed like meshes
    std::vector<BatchDraw> batchDraws;
    std::vector<ParticleInstance> alphaParticles, additiveParticles;
    std::vector<float> alphaDepth;
    UiList worldText, ui;
    std::vector<GlyphQuad> glyphScratch;
    RenderStats stats;

    glm::ivec2 ViewSize() const { return {view.z, view.w}; }
    bool ViewIsWindow() const { return view == glm::ivec4(0, 0, drawable.x, drawable.y); }
    // The view as GL wants it, from the bottom-left.
    void ViewportToView() const { glViewport(view.x, drawable.y - view.y - view.w, view.z, view.w); }
    float CanvasScale() const {
        const glm::vec2 d(ViewSize());
        return std::max(std::min(d.x / config.canvasSize.x, d.y / config.canvasSize.y), 1e-4f);
    }
    glm::vec2 CanvasSize() const { return glm::vec2(ViewSize()) / CanvasScale(); }

    // Beside a column view: a soft vertical gradient from the sky's tone down to the sand's, in bands
    // of scissored clears (a clear costs a software rasteriser next to nothing; a shaded quad would not).
    void ClearBackdrop() {
        if (ViewIsWindow()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_SCISSOR_TEST);
        constexpr int kBands = 48;
        for (int i = 0; i < kBands; ++i) {
            const float t = (float(i) + 0.5f) / float(kBands);  // 0 at the bottom
            const glm::vec3 c = glm::mix(config.backdropBottom, config.backdropTop, t);
            const int y0 = drawable.y * i / kBands, y1 = drawable.y * (i + 1) / kBands;
            glScissor(0, y0, drawable.x, y1 - y0);
            glClearColor(c.r, c.g, c.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    bool Link(Program& p, const char* vs, const char* fs, bool lit, const char* name, const std::string& defines = {}) {
        const std::string prelude = std::string(gles ? shaders::kEsPrelude : shaders::kDesktopPrelude) + defines;
        const std::string vsSource = prelude + (lit ? shaders::kLightingVertex : "") + vs;
        const std::string fsSource = prelude + (lit ? shaders::kLightingFragment : "") + fs;
        const GLuint v = CompileStage(GL_VERTEX_SHADER, vsSource, name);
        const GLuint f = CompileStage(GL_FRAGMENT_SHADER, fsSource, name);
        if (!v || !f) return false;
        p.id = glCreateProgram();
        glAttachShader(p.id, v);
        glAttachShader(p.id, f);
        glLinkProgram(p.id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(p.id, sizeof(log), nullptr, log);
            Log("[render] program {} does not link: {}", name, log);
            return false;
        }
        return true;
    }

    static void MakeShadowMap(int size, GLuint& tex, GLuint& fbo) {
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

    glm::ivec2 SceneSize() const {
        if (config.sceneScale >= 1.0f) return ViewSize();
        return glm::max(glm::ivec2(glm::round(glm::vec2(ViewSize()) * config.sceneScale)), glm::ivec2(1));
    }

    // Binds the framebuffer the 3D scene goes to, with its viewport: the window's (the view of it,
    // scissored so that clears stay inside), or the smaller offscreen one.
    void BindSceneTarget(glm::ivec2 size) {
        if (size == ViewSize()) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ViewportToView();
            if (!ViewIsWindow()) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(view.x, drawable.y - view.y - view.w, view.z, view.w);
            }
            return;
        }
        if (size != sceneTargetSize) {
            DeleteSceneTarget();
            const bool made = MakeColorDepthTarget(size, sceneFbo, sceneColor, sceneDepth) &&
                              (!config.keepStaticPicture || MakeColorDepthTarget(size, pictureFbo, pictureColor, pictureDepth));
            sceneTargetSize = size;
            // Without multisampling (a driver that has none) the picture is drawn as it is.
            if (made && config.keepStaticPicture && config.antiAlias && !MakeMultisampleTarget(size)) {
                Log("[render] no multisampled picture: its edges stay hard");
                DeleteMultisampleTarget();
            }
            if (!made) {
                Log("[render] no offscreen scene target: drawing at full size");
                DeleteSceneTarget();
                config.sceneScale = 1.0f;
                BindSceneTarget(ViewSize());
                return;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glViewport(0, 0, size.x, size.y);
    }

    // A colour texture (read by the stretch) with depth and stencil (the movers' shadows count
    // pixels) in one buffer, as GLES wants. False if the framebuffer is not complete.
    static bool MakeColorDepthTarget(glm::ivec2 size, GLuint& fbo, GLuint& color, GLuint& depth) {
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
    bool MakeMultisampleTarget(glm::ivec2 size) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        const GLsizei samples = std::min<GLsizei>(4, most);
        if (samples < 2) return false;
        const int strips = gles ? 1 : std::max(config.multisampleStrips, 1);
        pictureMsRows = (size.y + strips - 1) / strips;
        size.y = pictureMsRows;
        glGenRenderbuffers(1, &pictureMsColor);
        glBindRenderbuffer(GL_RENDERBUFFER, pictureMsColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
        glGenRenderbuffers(1, &pictureMsDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, pictureMsDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
        glGenFramebuffers(1, &pictureMsFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, pictureMsFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pictureMsColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pictureMsDepth);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void DeleteMultisampleTarget() {
        glDeleteFramebuffers(1, &pictureMsFbo);
        const GLuint rbs[] = {pictureMsColor, pictureMsDepth};
        glDeleteRenderbuffers(2, rbs);
        pictureMsFbo = pictureMsColor = pictureMsDepth = 0;
    }

    void DeleteNextPicture() {
        glDeleteFramebuffers(1, &nextFbo);
        glDeleteRenderbuffers(1, &nextDepth);
        glDeleteTextures(1, &nextColor);
        nextFbo = nextDepth = nextColor = 0;
        nextUnderWay = false;
    }

    void DeleteSceneTarget() {
        DeleteMultisampleTarget();
        DeleteNextPicture();
        const GLuint fbos[] = {sceneFbo, pictureFbo};
        const GLuint depths[] = {sceneDepth, pictureDepth};
        const GLuint colors[] = {sceneColor, pictureColor};
        glDeleteFramebuffers(2, fbos);
        glDeleteRenderbuffers(2, depths);
        glDeleteTextures(2, colors);
        sceneFbo = sceneDepth = sceneColor = 0;
        pictureFbo = pictureDepth = pictureColor = 0;
        pictureValid = false;
        sceneTargetSize = glm::ivec2(0);
    }

    // Sets the per-instance attributes 3..7 of the bound mesh VAO to a slice of the instance buffer.
    void BindInstances(GLintptr offset) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (int c = 0; c < 4; ++c)
            glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<const void*>(offset + GLintptr(sizeof(glm::vec4)) * c));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(offset + GLintptr(offsetof(Instance, tint))));
    }

    void DrawMeshRange(const MeshGpu& m, GLintptr bucketOffset, size_t first, size_t count) {
        if (count == 0) return;
        glBindVertexArray(m.vao);
        BindInstances(bucketOffset + GLintptr(first * sizeof(Instance)));
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
        stats.drawCalls += 1;
        stats.triangles += int(m.indexCount / 3) * int(count);
    }

    // While the next kept picture is drawn a piece per frame, boxes added to the batches in it only
    // (nothing cleared, drawn as what stands still) wait on the CPU: the picture stays of one set of
    // boxes, the added ones are drawn over it meanwhile (DrawRecentBoxes), and they go up after the
    // swap, starting the next picture. So more boxes never start a picture over.
    void UploadBatches() {
        for (size_t i = 0; i < batches.size(); ++i) {
            BatchSlot& b = batches[i];
            if (!b.geometry || !b.geometry->NeedsRebuild()) continue;
            if (nextUnderWay && b.drawnClears == b.clears && DrawnOnlyStill(uint32_t(i + 1))) continue;
            for (int c : b.geometry->Rebuild(1)) {
                if (size_t(c) >= b.chunks.size()) b.chunks.resize(size_t(c) + 1);
                UploadChunk(b.chunks[size_t(c)], b.geometry->Chunk(c));
                stats.batchChunksUploaded += 1;
            }
            b.drawnVersion = b.version;
            b.drawnClears = b.clears;
            b.drawnBoxes = int(b.boxes.size());
        }
        glBindVertexArray(0);
    }

    bool DrawnOnlyStill(uint32_t batch) const {
        bool drawn = false;
        for (const BatchDraw& d : batchDraws) {
            if (d.batch != batch) continue;
            if (!(d.flags & kDrawStatic)) return false;
            drawn = true;
        }
        return drawn;
    }

    // One chunk's vertices and indices into its buffers (made the first time).
    void UploadChunk(ChunkGpu& g, const BoxChunkMesh& m) {
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                                  reinterpret_cast<const void*>(offsetof(BoxVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                                  reinterpret_cast<const void*>(offsetof(BoxVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                                  reinterpret_cast<const void*>(offsetof(BoxVertex, local)));
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(BoxVertex)), m.vertices.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint16_t)),
                     m.indices.data(), GL_STATIC_DRAW);
        g.indexCount = GLsizei(m.indices.size());
        g.boundsMin = m.boundsMin;
        g.boundsMax = m.boundsMax;
    }

    // Without `boxes` like StaticPictureKey's: equal such keys tell that boxes were only added.
    uint64_t StaticShadowKey(bool boxes = true) const {
        Hasher h;
        h.Add(lightViewProj);
        for (const BatchDraw& d : batchDraws) {
            if ((d.flags & (kDrawStatic | kDrawCastShadow)) != (kDrawStatic | kDrawCastShadow)) continue;
            h.Add(d.batch);
            h.Add(boxes ? batches[d.batch - 1].drawnVersion : batches[d.batch - 1].clears);
            h.Add(d.transform);
        }
        for (size_t i = 0; i < buckets.size(); ++i) {
            if (buckets[i].staticCast.empty()) continue;
            h.Add(i);
            h.Add(buckets[i].staticCast.data(), buckets[i].staticCast.size() * sizeof(Instance));
        }
        return h.h;
    }

    void DrawBatchDepth(const BatchDraw& d) {
        const BatchSlot& b = batches[d.batch - 1];
        // The batch VAO leaves attributes 3..6 disabled, so these constants are its model matrix.
        for (int c = 0; c < 4; ++c) glVertexAttrib4fv(GLuint(3 + c), glm::value_ptr(d.transform[c]));
        DrawChunks(b.chunks);
    }

    // A batch's chunks with whatever program and state are bound.
    void DrawChunks(const std::vector<ChunkGpu>& chunks, const glm::mat4* model = nullptr) {
        for (const ChunkGpu& g : chunks) {
            if (g.indexCount == 0 || (model && OutsideRows(g, *model))) continue;
            glBindVertexArray(g.vao);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr);
            stats.drawCalls += 1;
            stats.triangles += g.indexCount / 3;
        }
    }

    // The texels of the shadow map under the boxes added to static casting batches since it was
    // drawn (x, y, width, height), with a margin; false when there are none.
    bool AddedBoxesTexels(glm::ivec4& rect) const {
        const float size = float(config.shadowMapSize);
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (const BatchDraw& d : batchDraws) {
            if ((d.flags & (kDrawStatic | kDrawCastShadow)) != (kDrawStatic | kDrawCastShadow)) continue;
            const BatchSlot& b = batches[d.batch - 1];
            const size_t from = d.batch - 1 < shadowMapBoxes.size() ? size_t(shadowMapBoxes[d.batch - 1]) : 0;
            const glm::vec3 half = b.geometry->BoxSize() * 0.5f;
            const glm::mat4 toLight = lightViewProj * d.transform;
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

    void StaticShadowPass() {
        const uint64_t key = StaticShadowKey();
        if (staticShadowValid && key == staticShadowKey) return;
        // Only boxes added since the map was drawn: only the texels under them can change, so all the
        // casters are drawn again scissored to those (the same depths there as a whole redraw).
        const uint64_t base = StaticShadowKey(false);
        glm::ivec4 rect(0);
        const bool added = config.spreadPictureRedraw && staticShadowValid && base == staticShadowBase && AddedBoxesTexels(rect);
        glUseProgram(depthProg.id);
        glUniformMatrix4fv(depthProg.Loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glBindFramebuffer(GL_FRAMEBUFFER, staticShadowFbo);
        glViewport(0, 0, config.shadowMapSize, config.shadowMapSize);
        if (added) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(rect.x, rect.y, rect.z, rect.w);
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        for (const BatchDraw& d : batchDraws)
            if ((d.flags & kDrawStatic) && (d.flags & kDrawCastShadow)) DrawBatchDepth(d);
        for (size_t i = 0; i < buckets.size(); ++i)
            DrawMeshRange(meshes[i], buckets[i].offset, 0, buckets[i].staticCast.size());
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        staticShadowBase = base;
        shadowMapBoxes.resize(batches.size());
        for (size_t i = 0; i < batches.size(); ++i) shadowMapBoxes[i] = batches[i].drawnBoxes;
        staticShadowKey = key;
        staticShadowValid = true;
        stats.staticShadowRedrawn = true;
    }

    // The kept picture's colour into the bound scene target of the same size, by a full-screen
    // triangle that fetches texel for texel (depth is blitted, the stencil cleared).
    void CopyPictureColour() {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glUseProgram(copyProg.id);
        glUniform1i(copyProg.Loc("uPicture"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, pictureColor);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        stats.drawCalls += 1;
        stats.triangles += 1;
    }

    // What stands still, and the sky behind it, into the bound target.
    void DrawPicture(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        ClearScene();
        DrawBatches(Layer::Static, shadowMatrix, scene);
        DrawMeshes(Layer::Static, shadowMatrix);
        DrawSky();
    }

    // The picture drawn multisampled strip by strip, bottom up, each strip resolved into its rows of
    // pictureFbo: colour averaged, depth from one sample (the stencil is the movers', later). A strip
    // of a quarter of the picture holds a quarter of the four samples' memory (14 MB at 504 x 896 for
    // the whole), for drawing what stands still four times, which happens only when it changes.
    // Without multisampling the picture is one strip. A strip can be drawn in `cuts` pieces of its rows
    // (scissored, with the strip's own projection, so the pixels are those of the whole strip).
    int PictureStrips(glm::ivec2 scene) const { return pictureMsFbo ? (scene.y + pictureMsRows - 1) / pictureMsRows : 1; }
    int SpreadCuts(glm::ivec2 scene) const {
        const int strips = PictureStrips(scene);
        return std::max(1, (std::max(config.spreadPieces, 1) + strips - 1) / strips);
    }
    void DrawPicturePiece(int piece, int cuts, GLuint target, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        stats.picturePiecesDrawn += 1;
        const int rows = pictureMsFbo ? pictureMsRows : scene.y;
        const int y0 = piece / cuts * rows;
        const int h = std::min(rows, scene.y - y0);
        // The piece's rows [a, b) of the strip.
        const int a = h * (piece % cuts) / cuts, b = h * (piece % cuts + 1) / cuts;
        if (b <= a) return;
        const glm::mat4 fullViewProj = viewProj;
        // The strip's rows [y0, y0 + rows) of the picture fill its viewport: clip y scaled by
        // scene.y / rows and shifted, so pixels keep their size and place in the picture.
        glm::mat4 strip(1.0f);
        strip[1][1] = float(scene.y) / float(rows);
        strip[3][1] = float(scene.y - 2 * y0) / float(rows) - 1.0f;
        viewProj = strip * fullViewProj;
        glBindFramebuffer(GL_FRAMEBUFFER, pictureMsFbo ? pictureMsFbo : target);
        glViewport(0, 0, scene.x, rows);
        if (cuts > 1) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, a, scene.x, b - a);
        }
        cullRows = {float(a), float(b), float(rows)};
        DrawPicture(shadowMatrix, scene);
        cullRows = glm::vec3(0.0f);
        glDisable(GL_SCISSOR_TEST);
        if (pictureMsFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureMsFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
            glBlitFramebuffer(0, a, scene.x, b, 0, y0 + a, scene.x, y0 + b, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBlitFramebuffer(0, a, scene.x, b, 0, y0 + a, scene.x, y0 + b, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        }
        viewProj = fullViewProj;
        glViewport(0, 0, scene.x, scene.y);
    }

    // Whether a chunk (or a mesh instance) can put no pixel into the rows of the viewport being drawn
    // (cullRows): its bounds' corners all in front of the eye, and all above or all below those rows.
    bool OutsideRows(const ChunkGpu& g, const glm::mat4& model) const { return OutsideRows(g.boundsMin, g.boundsMax, model); }
    bool OutsideRows(glm::vec3 boundsMin, glm::vec3 boundsMax, const glm::mat4& model) const {
        if (cullRows.z <= 0.0f) return false;
        // Once per instance, not per corner: a piece tests every still instance of every mesh.
        const glm::mat4 toClip = viewProj * model;
        float lo = 1e30f, hi = -1e30f;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? boundsMax.x : boundsMin.x, (i & 2) ? boundsMax.y : boundsMin.y,
                              (i & 4) ? boundsMax.z : boundsMin.z);
            const glm::vec4 clip = toClip * glm::vec4(c, 1.0f);
            if (clip.w <= 1e-3f) return false;
            const float row = (clip.y / clip.w * 0.5f + 0.5f) * cullRows.z;
            lo = std::min(lo, row);
            hi = std::max(hi, row);
        }
        constexpr float kMargin = 2.0f;  // rows: the samples of a pixel and rounding
        return hi < cullRows.x - kMargin || lo > cullRows.y + kMargin;
    }

    void RecordPicture(uint64_t key, uint64_t base) {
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
    void UpdatePicture(uint64_t key, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        constexpr int kMostRestarts = 3;  // it keeps changing faster than it is drawn: draw it whole
        const uint64_t base = StaticPictureKey(scene, false);
        if (pictureValid && base == pictureBase && config.spreadPictureRedraw) {
            bool drawNow = true;
            if (!nextUnderWay || nextKey != key) {
                nextRestarts = nextUnderWay ? nextRestarts + 1 : 0;
                if (!nextFbo) {
                    const bool made = MakeColorDepthTarget(scene, nextFbo, nextColor, nextDepth);
                    // Making it bound its colour where the frame's draws look for the shadow map.
                    glBindTexture(GL_TEXTURE_2D, staticShadowTex);
                    if (!made) {
                        Log("[render] no second picture target: the picture is redrawn whole");
                        DeleteNextPicture();
                        config.spreadPictureRedraw = false;
                        drawNow = false;
                    }
                }
                nextUnderWay = drawNow && nextRestarts <= kMostRestarts;
                nextKey = key;
                nextPieces = 0;
                if (nextUnderWay && stats.staticShadowRedrawn) return;
            }
            if (nextUnderWay) {
                const int cuts = SpreadCuts(scene);
                DrawPicturePiece(nextPieces++, cuts, nextFbo, shadowMatrix, scene);
                if (nextPieces < PictureStrips(scene) * cuts) return;
                std::swap(pictureFbo, nextFbo);
                std::swap(pictureColor, nextColor);
                std::swap(pictureDepth, nextDepth);
                nextUnderWay = false;
                RecordPicture(key, base);
                return;
            }
        }
        nextUnderWay = false;
        for (int piece = 0; piece < PictureStrips(scene); ++piece) DrawPicturePiece(piece, 1, pictureFbo, shadowMatrix, scene);
        RecordPicture(key, base);
    }

    // The boxes added to static batches since the kept picture was drawn, as a batch of their own
    // with the same look, over the copy of the picture (its depth hides what stands behind others).
    // Rebuilt only when more are added: a few dozen boxes, once every half second or so.
    void DrawRecentBoxes(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        bool bound = false;
        for (const BatchDraw& d : batchDraws) {
            if (!(d.flags & kDrawStatic)) continue;
            BatchSlot& b = batches[d.batch - 1];
            const int from = d.batch - 1 < pictureBoxes.size() ? pictureBoxes[d.batch - 1] : 0;
            const int to = int(b.boxes.size());
            if (to <= from) continue;
            if (!b.recent || b.recentFrom != from || b.recentTo != to) {
                b.recent = std::make_unique<BoxBatchGeometry>(b.geometry->BoxSize(), config.boxesPerChunk, from);
                for (int i = from; i < to; ++i) b.recent->AddBox(b.boxes[size_t(i)]);
                b.recent->Rebuild(0);
                if (b.recentChunks.size() < size_t(b.recent->ChunkCount())) b.recentChunks.resize(size_t(b.recent->ChunkCount()));
                for (size_t c = 0; c < b.recentChunks.size(); ++c) {
                    if (c < size_t(b.recent->ChunkCount()))
                        UploadChunk(b.recentChunks[c], b.recent->Chunk(int(c)));
                    else
                        b.recentChunks[c].indexCount = 0;
                }
                glBindVertexArray(0);
                b.recentFrom = from;
                b.recentTo = to;
            }
            if (!bound) {
                BindBatchProgram(shadowMatrix, scene);
                bound = true;
            }
            SetBatchUniforms(d, b);
            DrawChunks(b.recentChunks);
            stats.boxesOverPicture += to - from;
        }
    }

    // Movers' shadows: their bounding boxes (and moving batches' triangles) squashed onto the ground
    // along the sun, multiplied in once per pixel (stencil) so overlapping parts do not darken twice.
    // A mover's shadow is a few pixels of flat colour: the squashed box gives nearly the same patch.
    void PlanarShadowPass(bool anyDynamic) {
        if (!anyDynamic) return;
        glUseProgram(planarProg.id);
        const glm::vec3 dir = glm::normalize(lighting.sunDirection);
        glUniform3fv(planarProg.Loc("uLightDir"), 1, glm::value_ptr(dir));
        glUniform1f(planarProg.Loc("uGroundY"), lighting.groundHeight + 0.015f);
        glUniformMatrix4fv(planarProg.Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        // Darken like the cached shadow does on flat, upward-facing ground: sqrt(ambient / (ambient + sun)).
        const glm::vec3 amb = ToLinear(lighting.skyAmbient) * lighting.ambientIntensity;
        const glm::vec3 sun = ToLinear(lighting.sunColor) * lighting.sunIntensity * std::max(-dir.y, 0.0f);
        const glm::vec3 ratio = glm::sqrt(amb / glm::max(amb + sun, glm::vec3(1e-4f)));
        glUniform3fv(planarProg.Loc("uShadowColor"), 1, glm::value_ptr(ratio));
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        glDisable(GL_CULL_FACE);  // a batch's squashed triangles face either way
        for (const BatchDraw& d : batchDraws)
            if (!(d.flags & kDrawStatic) && (d.flags & kDrawCastShadow)) DrawBatchDepth(d);
        if (!shadowBoxes.empty()) {
            // Squashed onto the ground, the faces of a box that face the sun cover its shadow exactly
            // and keep their turn seen from above; the faces turned away cover it again, reversed. So
            // half the triangles are culled (a mirrored box keeps the other half, the same patch).
            glEnable(GL_CULL_FACE);
            glBindVertexArray(cubeVao);
            BindInstances(shadowBoxOffset);
            glDrawElementsInstanced(GL_TRIANGLES, kCubeIndexCount, GL_UNSIGNED_SHORT, nullptr, GLsizei(shadowBoxes.size()));
            stats.drawCalls += 1;
            stats.triangles += int(kCubeIndexCount / 3) * int(shadowBoxes.size());
        }
        glEnable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    void SetLitUniforms(const Program& p, const glm::mat4& shadowMatrix) {
        const glm::vec3 sun = -glm::normalize(lighting.sunDirection);
        glUniform3fv(p.Loc("uSunDir"), 1, glm::value_ptr(sun));
        const glm::vec3 sunColor = ToLinear(lighting.sunColor) * lighting.sunIntensity;
        glUniform3fv(p.Loc("uSunColor"), 1, glm::value_ptr(sunColor));
        const glm::vec3 sky = ToLinear(lighting.skyAmbient) * lighting.ambientIntensity;
        const glm::vec3 ground = ToLinear(lighting.groundAmbient) * lighting.ambientIntensity;
        glUniform3fv(p.Loc("uSkyAmbient"), 1, glm::value_ptr(sky));
        glUniform3fv(p.Loc("uGroundAmbient"), 1, glm::value_ptr(ground));
        glUniform1i(p.Loc("uShadowStatic"), 0);
        glUniformMatrix4fv(p.Loc("uView"), 1, GL_FALSE, glm::value_ptr(viewMatrix));
        glUniform3fv(p.Loc("uFogColor"), 1, glm::value_ptr(lighting.skyHorizon));
        glUniform2f(p.Loc("uFogRange"), lighting.fogStart, lighting.fog ? lighting.fogEnd : lighting.fogStart);
        glUniformMatrix4fv(p.Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(p.Loc("uShadowMatrix"), 1, GL_FALSE, glm::value_ptr(shadowMatrix));
        // About one static texel, so lit faces do not shadow themselves.
        glUniform1f(p.Loc("uNormalOffset"), 2.0f * lighting.shadowRadius / float(config.shadowMapSize) * 1.5f);
    }

    enum class Layer { Static, Moving, All };

    void ClearScene() {
        glClearColor(lighting.skyHorizon.r, lighting.skyHorizon.g, lighting.skyHorizon.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    static bool InLayer(uint32_t flags, Layer layer) {
        return layer == Layer::All || ((flags & kDrawStatic) != 0) == (layer == Layer::Static);
    }

    void BindBatchProgram(const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        glUseProgram(batchProg.id);
        SetLitUniforms(batchProg, shadowMatrix);
        glUniform1f(batchProg.Loc("uPixelAngle"), 2.0f * std::tan(camera.fovY * 0.5f) / float(std::max(scene.y, 1)));
    }

    void DrawBatches(Layer layer, const glm::mat4& shadowMatrix, glm::ivec2 scene) {
        bool bound = false;
        for (const BatchDraw& d : batchDraws) {
            if (!InLayer(d.flags, layer)) continue;
            if (!bound) {
                BindBatchProgram(shadowMatrix, scene);
                bound = true;
            }
            const BatchSlot& b = batches[d.batch - 1];
            SetBatchUniforms(d, b);
            DrawChunks(b.chunks, &d.transform);
        }
    }

    void SetBatchUniforms(const BatchDraw& d, const BatchSlot& b) {
        const glm::vec3 half = b.geometry->BoxSize() * 0.5f;
        glUniformMatrix4fv(batchProg.Loc("uModel"), 1, GL_FALSE, glm::value_ptr(d.transform));
        glUniform4fv(batchProg.Loc("uColor"), 1, glm::value_ptr(b.color));
        // Lighting scales both colours alike, so the rim is the body times a fixed ratio.
        const glm::vec3 edgeRatio = glm::vec3(b.edgeColor) / glm::max(glm::vec3(b.color), glm::vec3(1e-3f));
        glUniform3fv(batchProg.Loc("uEdgeRatio"), 1, glm::value_ptr(edgeRatio));
        glUniform3fv(batchProg.Loc("uHalfSize"), 1, glm::value_ptr(half));
        const glm::vec3 invSize = 0.5f / half;
        glUniform3fv(batchProg.Loc("uInvSize"), 1, glm::value_ptr(invSize));
        glUniform1f(batchProg.Loc("uBevel"), std::min(half.x, std::min(half.y, half.z)) * 0.14f);
    }

    void DrawMeshes(Layer layer, const glm::mat4& shadowMatrix) {
        glUseProgram(meshProg.id);
        SetLitUniforms(meshProg, shadowMatrix);
        // Newest meshes first: the ground is usually made first and is then drawn last, behind
        // everything already in the depth buffer, which saves fill on a software rasteriser.
        for (size_t i = buckets.size(); i-- > 0;) {
            const MeshBuckets& b = buckets[i];
            if (!meshes[i].alive) continue;
            const size_t first = layer == Layer::Moving ? b.StaticCount() : 0;
            const size_t count = layer == Layer::Static ? b.StaticCount() : layer == Layer::Moving ? b.DynamicCount() : b.Count();
            if (layer == Layer::Static && cullRows.z > 0.0f) {
                DrawStaticInRows(i);
                continue;
            }
            DrawMeshRange(meshes[i], b.offset, first, count);
            stats.instances += int(count);
        }
    }

    // A piece of the picture: of a mesh's still instances only the runs that reach its rows, in
    // their order (a vertex costs a software rasteriser as much whether its triangle lands or not).
    void DrawStaticInRows(size_t mesh) {
        const MeshBuckets& b = buckets[mesh];
        const MeshGpu& m = meshes[mesh];
        const size_t n = b.StaticCount();
        size_t runStart = 0;
        bool inRun = false;
        for (size_t j = 0; j <= n; ++j) {
            const bool in = j < n && !OutsideRows(m.boundsLo, m.boundsHi,
                                                  j < b.staticCast.size() ? b.staticCast[j].world
                                                                          : b.staticNoCast[j - b.staticCast.size()].world);
            if (in && !inRun) runStart = j;
            if (!in && inRun) {
                DrawMeshRange(m, b.offset, runStart, j - runStart);
                stats.instances += int(j - runStart);
            }
            inRun = in;
        }
    }

    // Horizontal bands at the far plane where nothing was drawn; leaves depth writes off.
    void DrawSky() {
        glUseProgram(skyProg.id);
        const glm::mat4 invViewProj = glm::inverse(viewProj);
        glUniformMatrix4fv(skyProg.Loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invViewProj));
        glUniform3fv(skyProg.Loc("uEyePos"), 1, glm::value_ptr(camera.position));
        glUniform3fv(skyProg.Loc("uTop"), 1, glm::value_ptr(lighting.skyTop));
        glUniform3fv(skyProg.Loc("uHorizon"), 1, glm::value_ptr(lighting.skyHorizon));
        constexpr int kSkyBands = 24;
        glUniform1f(skyProg.Loc("uBands"), float(kSkyBands));
        glDepthMask(GL_FALSE);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * (kSkyBands + 1));
        glDepthMask(GL_TRUE);
        stats.drawCalls += 1;
        stats.triangles += 2 * kSkyBands;
    }

    // Everything the kept static picture depends on: the camera, the light, its size, and what the
    // static batches and meshes are and where (the cached shadow follows from those and the light).
    // Without `boxes` the batches count only as what they are since their last clear, not which boxes
    // they hold: equal such keys tell that boxes were only added.
    uint64_t StaticPictureKey(glm::ivec2 scene, bool boxes = true) const {
        Hasher h;
        h.Add(scene);
        h.Add(viewProj);
        h.Add(viewMatrix);
        h.Add(camera.position);
        h.Add(camera.fovY);
        const Lighting& l = lighting;
        for (const glm::vec3& v : {l.sunDirection, l.sunColor, l.skyAmbient, l.groundAmbient, l.skyTop, l.skyHorizon,
                                   l.shadowCenter})
            h.Add(v);
        for (float f : {l.sunIntensity, l.ambientIntensity, l.fogStart, l.fogEnd, l.shadowRadius, l.groundHeight})
            h.Add(f);
        h.Add(l.fog);
        for (const BatchDraw& d : batchDraws) {
            if (!(d.flags & kDrawStatic)) continue;
            h.Add(d.batch);
            h.Add(boxes ? batches[d.batch - 1].drawnVersion : batches[d.batch - 1].clears);
            h.Add(d.transform);
        }
        for (size_t i = 0; i < buckets.size(); ++i) {
            const MeshBuckets& b = buckets[i];
            if (b.StaticCount() == 0) continue;
            h.Add(i);
            h.Add(b.staticCast.size());
            h.Add(b.staticCast.data(), b.staticCast.size() * sizeof(Instance));
            h.Add(b.staticNoCast.data(), b.staticNoCast.size() * sizeof(Instance));
        }
        return h.h;
    }

    void DrawUiList(const UiList& list) {
        if (list.vertices.empty()) return;
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
                     GL_STREAM_DRAW);
        int mode = -1;
        bool blending = true;  // as EndFrame leaves it for the interface
        for (const UiRun& r : list.runs) {
            if (r.mode != mode) glUseProgram(uiProgs[r.mode].id);
            mode = r.mode;
            if (r.opaque == blending) {
                blending = !r.opaque;
                if (blending)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, r.image ? r.image : whiteTexture);
            glDrawArrays(GL_TRIANGLES, r.first, r.count);
            stats.drawCalls += 1;
            stats.triangles += r.count / 3;
        }
        if (!blending) glEnable(GL_BLEND);
    }

    void DrawParticles(std::vector<ParticleInstance>& list) {
        if (list.empty()) return;
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(ParticleInstance)), list.data(),
                     GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(list.size()));
        stats.drawCalls += 1;
        stats.triangles += 2 * int(list.size());
    }

    void AddText(UiList& list, std::string_view text, glm::vec2 position, const TextStyle& style) {
        if (!font.IsLoaded() || text.empty()) return;
        const glm::vec2 box = font.Measure(text, style.size);
        const glm::vec2 topLeft = position - box * style.anchor;
        glyphScratch.clear();
        font.Layout(text, topLeft, style.size, glyphScratch);
        const float spread = std::max(font.SdfSpreadPixels(style.size), 1e-3f);
        const float outline = std::min(style.outlineWidth / spread * 0.5f, 0.45f);
        for (const GlyphQuad& q : glyphScratch) {
            UiVertex tl{q.p0, q.uv0, style.color, style.outlineColor, {1.0f, outline, 0.0f, 0.0f}, glm::vec4(0.0f)};
            UiVertex br = tl;
            br.position = q.p1;
            br.uv = q.uv1;
            list.Quad(tl, br, 0);
        }
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(const RendererConfig& config) {
    Impl& r = *impl_;
    if (r.ready) return true;
    r.config = config;
    r.config.shadowMapSize = std::clamp(config.shadowMapSize, 256, 4096);
    r.config.sceneScale = config.EffectiveSceneScale();
#ifdef __EMSCRIPTEN__
    r.gles = true;
#else
    r.gles = !epoxy_is_desktop_gl();
#endif
    using namespace shaders;
    if (!r.Link(r.meshProg, kMeshVertex, kMeshFragment, true, "mesh") ||
        !r.Link(r.batchProg, kBatchVertex, kBatchFragment, true, "batch") ||
        !r.Link(r.depthProg, kDepthVertex, kDepthFragment, false, "depth") ||
        !r.Link(r.planarProg, kPlanarShadowVertex, kPlanarShadowFragment, false, "planar shadow") ||
        !r.Link(r.skyProg, kSkyVertex, kSkyFragment, false, "sky") ||
        !r.Link(r.particleProg, kParticleVertex, kParticleFragment, false, "particle") ||
        !r.Link(r.stretchProg, kStretchVertex, kStretchFragment, false, "scene stretch") ||
        !r.Link(r.copyProg, kStretchVertex, kCopyFragment, false, "picture copy") ||
        !r.Link(r.uiProgs[0], kUiVertex, kUiFragment, false, "ui rectangle", "#define UI_MODE 0\n") ||
        !r.Link(r.uiProgs[1], kUiVertex, kUiFragment, false, "ui text", "#define UI_MODE 1\n") ||
        !r.Link(r.uiProgs[2], kUiVertex, kUiFragment, false, "ui image", "#define UI_MODE 2\n") ||
        !r.Link(r.uiProgs[3], kUiVertex, kUiFragment, false, "ui flat", "#define UI_MODE 3\n")) {
        return false;
    }

    glGenBuffers(1, &r.instanceVbo);
    glGenVertexArrays(1, &r.emptyVao);
    MakeUnitCube(r.cubeVao, r.cubeVbo, r.cubeEbo);

    glGenVertexArrays(1, &r.particleVao);
    glGenBuffers(1, &r.particleVbo);
    glBindVertexArray(r.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.particleVbo);
    const GLsizei ps = sizeof(ParticleInstance);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, positionSize)));
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, color)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, shapeRotation)));
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &r.uiVao);
    glGenBuffers(1, &r.uiVbo);
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
    const GLsizei us = sizeof(UiVertex);
    const size_t uiOffsets[6] = {offsetof(UiVertex, position), offsetof(UiVertex, uv),     offsetof(UiVertex, color),
                                 offsetof(UiVertex, color2),   offsetof(UiVertex, params), offsetof(UiVertex, params2)};
    const GLint uiSizes[6] = {2, 2, 4, 4, 4, 4};
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, uiSizes[i], GL_FLOAT, GL_FALSE, us, reinterpret_cast<const void*>(uiOffsets[i]));
    }
    glBindVertexArray(0);

    Impl::MakeShadowMap(r.config.shadowMapSize, r.staticShadowTex, r.staticShadowFbo);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &r.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, r.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (config.font && config.font->IsLoaded()) r.font = *config.font;
    if (r.font.IsLoaded() || (!config.fontPath.empty() && r.font.Load(config.fontPath))) {
        glGenTextures(1, &r.fontTexture);
        glBindTexture(GL_TEXTURE_2D, r.fontTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, r.font.AtlasWidth(), r.font.AtlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     r.font.AtlasPixels().data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        SetLinearClamp();
    } else if (config.fontPath.empty()) {
        Log("[render] no font given: text is not drawn");
    }
    r.ready = true;
    return true;
}

void Renderer::Shutdown() {
    Impl& r = *impl_;
    if (!r.ready) return;
    for (MeshGpu& m : r.meshes) DeleteMeshGpu(m);
    for (BatchSlot& b : r.batches) {
        DeleteChunks(b.chunks);
        DeleteChunks(b.recentChunks);
    }
    for (ImageSlot& i : r.images) glDeleteTextures(1, &i.texture);
    for (Program* p : {&r.meshProg, &r.batchProg, &r.depthProg, &r.planarProg, &r.skyProg, &r.particleProg, &r.stretchProg, &r.copyProg,
                       &r.uiProgs[0], &r.uiProgs[1], &r.uiProgs[2], &r.uiProgs[3]})
        glDeleteProgram(p->id);
    const GLuint buffers[] = {r.instanceVbo, r.particleVbo, r.uiVbo, r.cubeVbo, r.cubeEbo};
    glDeleteBuffers(5, buffers);
    const GLuint vaos[] = {r.particleVao, r.uiVao, r.emptyVao, r.cubeVao};
    glDeleteVertexArrays(4, vaos);
    const GLuint textures[] = {r.staticShadowTex, r.fontTexture, r.whiteTexture};
    glDeleteTextures(3, textures);
    glDeleteFramebuffers(1, &r.staticShadowFbo);
    r.DeleteSceneTarget();
    impl_ = std::make_unique<Impl>();
}

void Renderer::DropLostContext() { impl_ = std::make_unique<Impl>(); }

MeshId Renderer::CreateMesh(const MeshData& mesh) {
    Impl& r = *impl_;
    if (!r.ready || mesh.vertices.empty() || mesh.indices.empty()) {
        Log("[render] mesh '{}' not created (empty or no renderer)", mesh.name);
        return {};
    }
    for (uint32_t i : mesh.indices) {
        if (i >= mesh.vertices.size()) {
            Log("[render] mesh '{}' has an index out of range", mesh.name);
            return {};
        }
    }
    MeshGpu m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei vs = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, color)));
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    m.indexCount = GLsizei(mesh.indices.size());
    m.boundsLo = m.boundsHi = mesh.vertices[0].position;
    for (const MeshVertex& v : mesh.vertices) {
        m.boundsLo = glm::min(m.boundsLo, v.position);
        m.boundsHi = glm::max(m.boundsHi, v.position);
    }
    m.alive = true;
    r.meshes.push_back(m);
    r.buckets.emplace_back();
    return MeshId{uint32_t(r.meshes.size())};
}

void Renderer::DestroyMesh(MeshId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.meshes.size() || !r.meshes[id.value - 1].alive) return;
    MeshGpu& m = r.meshes[id.value - 1];
    DeleteMeshGpu(m);
    m = MeshGpu{};
}

StaticBatchId Renderer::CreateBoxBatch(glm::vec3 boxSize, glm::vec4 color, glm::vec4 edgeColor) {
    Impl& r = *impl_;
    BatchSlot slot;
    slot.geometry = std::make_unique<BoxBatchGeometry>(boxSize, r.config.boxesPerChunk);
    slot.color = color;
    slot.edgeColor = edgeColor;
    r.batches.push_back(std::move(slot));
    return StaticBatchId{uint32_t(r.batches.size())};
}

void Renderer::AddBox(StaticBatchId id, const glm::mat4& world) {
    Impl& r = *impl_;
    if (!id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return;
    r.batches[id.value - 1].geometry->AddBox(world);
    r.batches[id.value - 1].boxes.push_back(world);
    r.batches[id.value - 1].version++;
}

void Renderer::ClearBatch(StaticBatchId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return;
    BatchSlot& b = r.batches[id.value - 1];
    b.geometry->Clear();
    for (ChunkGpu& g : b.chunks) g.indexCount = 0;
    b.boxes.clear();
    b.version++;
    b.clears++;
    // The chunks are empty on the GPU already (boxes added from now on go up at once: drawnClears).
    b.drawnVersion = b.version;
    b.drawnBoxes = 0;
}

void Renderer::DestroyBatch(StaticBatchId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.batches.size()) return;
    BatchSlot& b = r.batches[id.value - 1];
    DeleteChunks(b.chunks);
    DeleteChunks(b.recentChunks);
    b = BatchSlot{};
}

int Renderer::BatchBoxCount(StaticBatchId id) const {
    const Impl& r = *impl_;
    if (!id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return 0;
    return r.batches[id.value - 1].geometry->BoxCount();
}

ImageId Renderer::CreateImage(int width, int height, const uint8_t* rgba) {
    Impl& r = *impl_;
    if (!r.ready) return {};
    ImageSlot slot;
    glGenTextures(1, &slot.texture);
    r.images.push_back(slot);
    const ImageId id{uint32_t(r.images.size())};
    UpdateImage(id, width, height, rgba);
    return id;
}

void Renderer::UpdateImage(ImageId id, int width, int height, const uint8_t* rgba) {
    Impl& r = *impl_;
    if (!id || id.value > r.images.size() || !r.images[id.value - 1].texture) return;
    if (width <= 0 || height <= 0 || !rgba) {
        Log("[render] image {}x{} without pixels ignored", width, height);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, r.images[id.value - 1].texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    SetLinearClamp();
}

void Renderer::DestroyImage(ImageId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.images.size()) return;
    glDeleteTextures(1, &r.images[id.value - 1].texture);
    r.images[id.value - 1].texture = 0;
}

void Renderer::BeginFrame(glm::ivec2 drawableSize, const ViewCamera& camera, const Lighting& lighting) {
    const glm::ivec2 d = glm::max(drawableSize, glm::ivec2(1));
    BeginFrame(d, glm::ivec4(0, 0, d.x, d.y), camera, lighting);
}

void Renderer::BeginFrame(glm::ivec2 drawableSize, glm::ivec4 view, const ViewCamera& camera, const Lighting& lighting) {
    Impl& r = *impl_;
    r.inFrame = true;
    r.drawable = glm::max(drawableSize, glm::ivec2(1));
    // The view inside the drawable, at least a pixel.
    view.x = std::clamp(view.x, 0, r.drawable.x - 1);
    view.y = std::clamp(view.y, 0, r.drawable.y - 1);
    view.z = std::clamp(view.z, 1, r.drawable.x - view.x);
    view.w = std::clamp(view.w, 1, r.drawable.y - view.y);
    r.view = view;
    r.camera = camera;
    r.lighting = lighting;
    r.viewMatrix = camera.View();
    r.proj = camera.Projection(float(view.z) / float(view.w));
    r.viewProj = r.proj * r.viewMatrix;
    // The sun looks at the shadow centre from far enough back to see everything within the radius.
    const glm::vec3 dir = glm::normalize(lighting.sunDirection);
    const float radius = std::max(lighting.shadowRadius, 1.0f);
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 lightView = glm::lookAt(lighting.shadowCenter - dir * radius * 2.0f, lighting.shadowCenter, up);
    r.lightViewProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, radius * 4.0f) * lightView;
    for (MeshBuckets& b : r.buckets) b.Clear();
    r.batchDraws.clear();
    r.alphaParticles.clear();
    r.additiveParticles.clear();
    r.worldText.Clear();
    r.ui.Clear();
    r.stats = RenderStats{};
}

void Renderer::DrawMesh(MeshId id, const glm::mat4& world, glm::vec4 tint, uint32_t flags) {
    Impl& r = *impl_;
    if (!r.inFrame || !id || id.value > r.meshes.size() || !r.meshes[id.value - 1].alive) return;
    MeshBuckets& b = r.buckets[id.value - 1];
    const Instance inst{world, tint};
    const bool cast = flags & kDrawCastShadow;
    if (flags & kDrawStatic)
        (cast ? b.staticCast : b.staticNoCast).push_back(inst);
    else
        (cast ? b.dynamicCast : b.noCast).push_back(inst);
}

void Renderer::DrawBatch(StaticBatchId id, const glm::mat4& transform, uint32_t flags) {
    Impl& r = *impl_;
    if (!r.inFrame || !id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return;
    r.batchDraws.push_back({id.value, transform, flags});
}

void Renderer::DrawParticle(glm::vec3 position, float size, glm::vec4 color, bool additive, ParticleShape shape,
                            float rotation) {
    Impl& r = *impl_;
    if (!r.inFrame || size <= 0.0f || color.a <= 0.0f) return;
    const ParticleInstance p{glm::vec4(position, size), color, glm::vec2(float(shape), rotation)};
    (additive ? r.additiveParticles : r.alphaParticles).push_back(p);
}

void Renderer::DrawWorldText(std::string_view text, glm::vec3 position, const TextStyle& style, glm::vec2 offset) {
    Impl& r = *impl_;
    if (!r.inFrame) return;
    const glm::vec3 s = WorldToCanvas(position);
    if (s.z <= r.camera.nearZ) return;
    r.AddText(r.worldText, text, glm::vec2(s) + offset, style);
}

glm::vec3 Renderer::WorldToCanvas(glm::vec3 position) const {
    const Impl& r = *impl_;
    const glm::vec3 s = WorldToScreen(r.camera, glm::vec2(r.ViewSize()), position);
    return {glm::vec2(s) / r.CanvasScale(), s.z};
}

namespace {

struct Box2 {
    glm::vec2 lo, hi;
    bool Empty() const { return hi.x <= lo.x || hi.y <= lo.y; }
};

// `piece` minus `hole`, as up to four boxes (above, below, left, right of the hole).
void SubtractBox(const Box2& piece, const Box2& hole, std::vector<Box2>& out) {
    const Box2 cut{glm::max(piece.lo, hole.lo), glm::min(piece.hi, hole.hi)};
    if (cut.Empty()) {
        out.push_back(piece);
        return;
    }
    const Box2 parts[4] = {{piece.lo, {piece.hi.x, cut.lo.y}},
                           {{piece.lo.x, cut.hi.y}, piece.hi},
                           {{piece.lo.x, cut.lo.y}, {cut.lo.x, cut.hi.y}},
                           {{cut.hi.x, cut.lo.y}, {piece.hi.x, cut.hi.y}}};
    for (const Box2& p : parts)
        if (!p.Empty()) out.push_back(p);
}

// The part of a rounded rectangle (centre, half size, corner radius) farther than `margin` inside
// its outline, as a cross: the full-width middle band and the two strips between the corners.
std::vector<Box2> FlatInside(glm::vec2 centre, glm::vec2 half, float radius, float margin) {
    const float corner = std::max(radius, margin);
    const Box2 boxes[3] = {
        {centre - glm::vec2(half.x - margin, half.y - corner), centre + glm::vec2(half.x - margin, half.y - corner)},
        {centre - glm::vec2(half.x - corner, half.y - margin), centre + glm::vec2(half.x - corner, -(half.y - corner))},
        {centre + glm::vec2(-(half.x - corner), half.y - corner), centre + glm::vec2(half.x - corner, half.y - margin)}};
    std::vector<Box2> out;
    for (const Box2& b : boxes)
        if (!b.Empty()) out.push_back(b);
    return out;
}

}  // namespace

// Most interface pixels are the insides of buttons and panels, and a software rasteriser pays for
// each blended distance-function pixel. So a rectangle is cut up:
//   1. its inside, clear of the border and the corners by more than the antialiasing, is drawn flat
//      (mode 3), without blending when the fill is opaque;
//   2. the ring around it (edges and corners) keeps the distance function;
//   3. the drop shadow likewise, and it skips whatever the opaque inside will cover anyway.
void Renderer::DrawRoundedRect(const ScreenRect& rect, const RectStyle& style) {
    Impl& r = *impl_;
    if (!r.inFrame || rect.size.x <= 0.0f || rect.size.y <= 0.0f) return;
    const glm::vec2 half = rect.size * 0.5f;
    const float radius = std::clamp(style.radius, 0.0f, std::min(half.x, half.y));
    const glm::vec2 centre = rect.min + half;
    // One quad of the shape around `c`, covering `box` (canvas pixels); the uv is the offset from c.
    auto add = [&](glm::vec2 c, const Box2& box, float mode, float blur, glm::vec4 fill, float border,
                   glm::vec4 borderColor, float gloss, bool opaque) {
        UiVertex tl{box.lo, box.lo - c, fill, borderColor, {mode, half.x, half.y, radius}, {border, blur, gloss, 0.0f}};
        UiVertex br = tl;
        br.position = box.hi;
        br.uv = box.hi - c;
        r.ui.Quad(tl, br, 0, opaque);
    };
    // Inside this distance from the outline the pixel is the plain fill: beyond the border and
    // the edge's antialiasing (0.7 of a screen pixel), with a margin.
    const float aaMargin = 1.5f / r.CanvasScale();
    const std::vector<Box2> inside = FlatInside(centre, half, radius, std::max(style.borderWidth, 0.0f) + aaMargin);
    const bool opaque = style.fill.a >= 1.0f;
    std::vector<Box2> pieces;
    // Everything of `whole` outside `holes`, into `pieces`.
    auto cutOut = [&](const Box2& whole, const std::vector<Box2>& holes) {
        pieces = {whole};
        std::vector<Box2> next;
        for (const Box2& hole : holes) {
            next.clear();
            for (const Box2& p : pieces) SubtractBox(p, hole, next);
            pieces.swap(next);
        }
    };
    const std::vector<Box2> none;
    const std::vector<Box2>& covered = opaque ? inside : none;

    if (style.shadowColor.a > 0.0f) {
        const float blur = std::max(style.shadowBlur, 0.0f);
        const glm::vec2 c = centre + style.shadowOffset;
        const glm::vec2 pad(blur + 1.5f);  // room for the soft edge
        // The shadow's own flat middle (past the blur) is flat too, minus what the body covers.
        std::vector<Box2> shadowInside = FlatInside(c, half, radius, blur + aaMargin);
        std::vector<Box2> flat;
        for (const Box2& b : shadowInside) {
            cutOut(b, covered);
            flat.insert(flat.end(), pieces.begin(), pieces.end());
        }
        shadowInside.insert(shadowInside.end(), covered.begin(), covered.end());
        cutOut({c - half - pad, c + half + pad}, shadowInside);
        for (const Box2& p : pieces) add(c, p, 0.0f, blur, style.shadowColor, 0.0f, glm::vec4(0.0f), 0.0f, false);
        for (const Box2& p : flat) add(c, p, 3.0f, blur, style.shadowColor, 0.0f, glm::vec4(0.0f), 0.0f, false);
    }
    const glm::vec2 pad(1.5f);
    cutOut({centre - half - pad, centre + half + pad}, inside);
    for (const Box2& p : pieces)
        add(centre, p, 0.0f, 0.0f, style.fill, style.borderWidth, style.borderColor, style.gloss, false);
    for (const Box2& p : inside)
        add(centre, p, 3.0f, 0.0f, style.fill, 0.0f, glm::vec4(0.0f), style.gloss, opaque);
}

void Renderer::DrawImage(ImageId id, const ScreenRect& rect, glm::vec4 tint, float fill, FillMode mode) {
    Impl& r = *impl_;
    if (!r.inFrame || !id || id.value > r.images.size() || !r.images[id.value - 1].texture) return;
    UiVertex tl{rect.min, {0.0f, 0.0f}, tint, glm::vec4(0.0f), {2.0f, std::clamp(fill, 0.0f, 1.0f), float(mode), 0.0f},
                {0.0f, 0.0f, 0.0f, 0.0f}};
    UiVertex br = tl;
    br.position = rect.min + rect.size;
    br.uv = {1.0f, 1.0f};
    br.params2 = {1.0f, 1.0f, 0.0f, 0.0f};
    r.ui.Quad(tl, br, r.images[id.value - 1].texture);
}

void Renderer::DrawText(std::string_view text, glm::vec2 position, const TextStyle& style) {
    Impl& r = *impl_;
    if (!r.inFrame) return;
    r.AddText(r.ui, text, position, style);
}

glm::vec2 Renderer::MeasureText(std::string_view text, float size) const { return impl_->font.Measure(text, size); }

void Renderer::EndFrame() {
    Impl& r = *impl_;
    if (!r.inFrame || !r.ready) return;
    r.inFrame = false;

    // 1. Bring changed batch chunks to the GPU; 2. upload this frame's instances.
    r.UploadBatches();
    std::vector<Instance> all;
    bool anyDynamic = false;
    for (const BatchDraw& d : r.batchDraws)
        anyDynamic = anyDynamic || ((d.flags & kDrawCastShadow) && !(d.flags & kDrawStatic));
    for (MeshBuckets& b : r.buckets) {
        b.offset = GLintptr(all.size() * sizeof(Instance));
        all.insert(all.end(), b.staticCast.begin(), b.staticCast.end());
        all.insert(all.end(), b.staticNoCast.begin(), b.staticNoCast.end());
        all.insert(all.end(), b.dynamicCast.begin(), b.dynamicCast.end());
        all.insert(all.end(), b.noCast.begin(), b.noCast.end());
        anyDynamic = anyDynamic || !b.dynamicCast.empty();
    }
    // The movers' shadow boxes: each instance's matrix times its mesh's bounding box.
    r.shadowBoxes.clear();
    for (size_t i = 0; i < r.buckets.size(); ++i) {
        const MeshGpu& m = r.meshes[i];
        if (!m.alive) continue;
        const glm::mat4 box = glm::scale(glm::translate(glm::mat4(1.0f), m.boundsLo), m.boundsHi - m.boundsLo);
        for (const Instance& inst : r.buckets[i].dynamicCast) r.shadowBoxes.push_back({inst.world * box, inst.tint});
    }
    r.shadowBoxOffset = GLintptr(all.size() * sizeof(Instance));
    all.insert(all.end(), r.shadowBoxes.begin(), r.shadowBoxes.end());
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(Instance)), all.empty() ? nullptr : all.data(),
                 GL_STREAM_DRAW);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    // 3. The cached shadow map, only when its casters changed.
    r.StaticShadowPass();

    // 4. The opaque world, into the scene target. Maps the light's clip space to shadow-map coordinates.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    const glm::mat4 shadowMatrix = bias * r.lightViewProj;
    const glm::ivec2 scene = r.SceneSize();
    r.stats.sceneSize = scene;
    r.ClearBackdrop();
    r.BindSceneTarget(scene);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.staticShadowTex);
    // What stands still and the sky behind it are kept as a picture with its depth, drawn again only
    // when any of it (or the camera) changes. A frame starts from a copy and adds the movers: a
    // large still batch then costs a copy per frame, not its thousands of triangles. While it changes
    // frame after frame (the camera orbiting, a batch moving as a whole) the picture would
    // be drawn and thrown away each time, so everything is drawn straight in until it holds still.
    const bool offscreen = scene != r.ViewSize();
    bool keep = offscreen && r.sceneFbo && r.config.keepStaticPicture;
    if (keep) {
        const uint64_t key = r.StaticPictureKey(scene);
        const bool changed = key != r.lastPictureKey;
        keep = !(changed && r.changedLastFrame);
        r.changedLastFrame = changed;
        r.lastPictureKey = key;
    }
    if (keep) {
        const uint64_t key = r.lastPictureKey;
        if (!r.pictureValid || key != r.pictureKey)
            r.UpdatePicture(key, shadowMatrix, scene);
        else
            r.nextUnderWay = false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.pictureFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.sceneFbo);
        // The picture's stencil is always clear (only the movers' shadows use it): clearing it costs
        // less than copying it, in SwiftShader about half the copy of colour and depth.
        const GLbitfield copied = r.config.copyPictureByDraw ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        glBlitFramebuffer(0, 0, scene.x, scene.y, 0, 0, scene.x, scene.y, copied, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, r.sceneFbo);
        glClear(GL_STENCIL_BUFFER_BIT);
        if (r.config.copyPictureByDraw) r.CopyPictureColour();
        r.DrawBatches(Impl::Layer::Moving, shadowMatrix, scene);
        r.DrawMeshes(Impl::Layer::Moving, shadowMatrix);
        r.DrawRecentBoxes(shadowMatrix, scene);
        r.PlanarShadowPass(anyDynamic);
    } else {
        // Drawn straight in, nothing may wait for a picture.
        if (r.nextUnderWay) {
            r.nextUnderWay = false;
            r.UploadBatches();
        }
        // 5. Everything at once (into the window at full scale): then the sky where nothing was drawn.
        r.ClearScene();
        r.DrawBatches(Impl::Layer::All, shadowMatrix, scene);
        r.DrawMeshes(Impl::Layer::All, shadowMatrix);
        r.PlanarShadowPass(anyDynamic);
        r.DrawSky();
    }

    // 6. Particles: blended ones back to front, then the additive glow; they test depth, never write it.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (!r.alphaParticles.empty() || !r.additiveParticles.empty()) {
        glUseProgram(r.particleProg.id);
        glUniformMatrix4fv(r.particleProg.Loc("uView"), 1, GL_FALSE, glm::value_ptr(r.viewMatrix));
        glUniformMatrix4fv(r.particleProg.Loc("uProj"), 1, GL_FALSE, glm::value_ptr(r.proj));
        const glm::vec3 fwd = r.camera.Forward();
        const glm::vec3 eye = r.camera.position;
        std::sort(r.alphaParticles.begin(), r.alphaParticles.end(),
                  [&](const ParticleInstance& a, const ParticleInstance& b) {
                      return glm::dot(glm::vec3(a.positionSize) - eye, fwd) > glm::dot(glm::vec3(b.positionSize) - eye, fwd);
                  });
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        r.DrawParticles(r.alphaParticles);
        glBlendFunc(GL_ONE, GL_ONE);
        r.DrawParticles(r.additiveParticles);
    }

    // 7. The scene stretched over the view, then world text and the interface at full size.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.ViewportToView();
    // A textured triangle rather than a framebuffer blit: the blit made the software rasteriser
    // finish the scene and then copy it on the calling thread.
    if (offscreen) {
        glDisable(GL_BLEND);
        glUseProgram(r.stretchProg.id);
        glUniform1i(r.stretchProg.Loc("uScene"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, r.sceneColor);
        glBindVertexArray(r.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_BLEND);
        r.stats.drawCalls += 1;
        r.stats.triangles += 1;
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const glm::vec2 canvas = r.CanvasSize();
    for (const Program& p : r.uiProgs) {
        glUseProgram(p.id);
        glUniform2f(p.Loc("uCanvas"), canvas.x, canvas.y);
        glUniform1i(p.Loc("uFont"), 0);
        glUniform1i(p.Loc("uImage"), 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.fontTexture ? r.fontTexture : r.whiteTexture);
    r.DrawUiList(r.worldText);
    r.DrawUiList(r.ui);

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

glm::vec2 Renderer::CanvasSize() const { return impl_->CanvasSize(); }
float Renderer::CanvasScale() const { return impl_->CanvasScale(); }
glm::vec2 Renderer::ScreenToCanvas(glm::vec2 p) const {
    return (p - glm::vec2(impl_->view.x, impl_->view.y)) / impl_->CanvasScale();
}
glm::vec2 Renderer::CanvasToScreen(glm::vec2 p) const {
    return p * impl_->CanvasScale() + glm::vec2(impl_->view.x, impl_->view.y);
}
const RenderStats& Renderer::Stats() const { return impl_->stats; }
const Font& Renderer::TextFont() const { return impl_->font; }

}  // namespace engine
