#pragma once
// The renderer's GL back end: it executes what the front end (renderer.cpp, kept_picture.cpp) recorded
// and decided, pass by pass, and owns every GL object. Used only inside engine/render.
//   gl_setup.cpp        programs, buffers and vertex layouts; meshes, batch chunks and images on the GPU
//   pass_targets.cpp    the reduced scene target, the kept picture, its multisampled strip, the next one
//   pass_shadows.cpp    the cached shadow map of what stands still; the movers' squashed ground shadows
//   pass_scene.cpp      lit batches and meshes, the sky, pieces of the kept picture, boxes over it,
//                       particles
//   pass_interface.cpp  world text and the interface, run by run
//   pass_post.cpp       the backdrop beside the view, the kept picture copied in, the scene stretched
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/draw_lists.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

// The bound 2D texture filters linearly and stops at its edges.
inline void SetLinearClamp() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Colours are given in sRGB; lighting works in linear space.
inline glm::vec3 ToLinear(glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); }

// The unit cube every mover's ground shadow is drawn with (gl_setup.cpp).
inline constexpr GLsizei kUnitCubeIndexCount = 36;

struct Program {
    GLuint id = 0;
    GLint Loc(const char* name) const { return glGetUniformLocation(id, name); }
};

struct MeshGpu {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
};

struct ChunkGpu {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

// A box batch's chunks on the GPU, and those of its boxes not yet in the kept picture.
struct BatchGpu {
    std::vector<ChunkGpu> chunks;
    std::vector<ChunkGpu> recentChunks;
};

// What stands still (the kept picture's part), what moves, or both at once.
enum class Layer { Static, Moving, All };

class GlBackend {
public:
    // It reads the front end's frame, meshes and batches, and counts into its stats; the config's
    // scene scale is lowered to 1 where no offscreen target can be made.
    GlBackend(RendererConfig& config, RenderStats& stats, const Frame& frame, const std::vector<MeshInfo>& meshes,
              const std::vector<BoxBatch>& batches)
        : config_(config), stats_(stats), frame_(frame), meshInfo_(meshes), boxBatches_(batches) {}

    // ---- gl_setup.cpp ----
    // False + one log line if a shader does not build.
    bool Init();
    void UploadFont(const Font& font);
    void Shutdown();
    void CreateMesh(const MeshData& mesh);  // the next mesh slot
    void DestroyMesh(size_t mesh);
    void AddBatch();
    void ClearBatch(size_t batch);  // its chunks on the GPU drawn empty
    void DestroyBatch(size_t batch);
    void UploadBatchChunk(size_t batch, int chunk, const BoxChunkMesh& mesh);
    void UploadRecentChunks(size_t batch, const BoxBatchGeometry& recent);
    void EndUploads();
    void CreateImage();  // the next image slot, without pixels
    bool ImageAlive(size_t image) const { return image < images_.size() && images_[image] != 0; }
    void UpdateImage(size_t image, int width, int height, const uint8_t* rgba);
    void DestroyImage(size_t image);
    void UploadInstances();

    // ---- pass_targets.cpp ----
    // The framebuffer the 3D scene goes to, with its viewport: the window's (its view, scissored), or
    // the offscreen one of `size`, made or remade as needed. True when the kept picture was lost with
    // the old targets.
    bool BindSceneTarget(glm::ivec2 size);
    bool HasSceneTarget() const { return sceneFbo_ != 0; }
    // The strips of the kept picture drawn multisampled: one without multisampling.
    int PictureStrips(glm::ivec2 scene) const;
    bool HasNextTarget() const { return nextFbo_ != 0; }
    bool MakeNextTarget(glm::ivec2 scene);  // false: none made (and nothing left of it)
    void DeleteNextTarget();
    void SwapPictureTargets();  // the next picture becomes the kept one
    void ViewportToView() const;

    // ---- pass_shadows.cpp ----
    // Every static caster into the cached map; `scissor` (x, y, w, h texels) only there when w > 0.
    void DrawStaticShadowMap(glm::ivec4 scissor);
    void DrawPlanarShadows();

    // ---- pass_scene.cpp ----
    void BeginWorld();  // depth test and culling on, blending off; the frame's instances bound
    void BindShadowMap();
    void ClearScene();
    void DrawBatches(Layer layer, const glm::mat4& shadowMatrix, glm::ivec2 scene);
    void DrawMeshes(Layer layer, const glm::mat4& shadowMatrix);
    void DrawSky();
    // A piece of the kept picture (its rows of a strip, `cuts` pieces to a strip) into the picture or
    // the next one.
    void DrawPicturePiece(int piece, int cuts, bool intoNext, const glm::mat4& shadowMatrix, glm::ivec2 scene);
    // A batch's boxes that the kept picture lacks, over it; binds the batch program when `bound` is false.
    void DrawRecentBoxes(const BatchDraw& draw, bool bound, const glm::mat4& shadowMatrix, glm::ivec2 scene);
    void DrawParticles();  // the blended ones as the front end ordered them, then the additive glow

    // ---- pass_interface.cpp ----
    void DrawInterface(glm::vec2 canvas);  // world text, then the interface
    void EndFrame();                       // the state as a frame leaves it

    // ---- pass_post.cpp ----
    void ClearBackdrop();  // beside a view narrower than the window
    // The kept picture's colour and depth into the scene target, its stencil cleared.
    void CopyPictureIntoScene(glm::ivec2 scene);
    void StretchToView(bool offscreen);  // the reduced scene over the view, in the window

private:
    bool Link(Program& p, const char* vs, const char* fs, bool lit, const char* name, const std::string& defines = {});
    static void MakeShadowMap(int size, GLuint& tex, GLuint& fbo);
    static bool MakeColorDepthTarget(glm::ivec2 size, GLuint& fbo, GLuint& color, GLuint& depth);
    bool MakeMultisampleTarget(glm::ivec2 size);
    void DeleteMultisampleTarget();
    void DeleteSceneTarget();
    static void UploadChunk(ChunkGpu& g, const BoxChunkMesh& m);
    void BindInstances(GLintptr offset);
    void DrawMeshRange(size_t mesh, GLintptr bucketOffset, size_t first, size_t count);
    void DrawBatchDepth(const BatchDraw& d);
    void DrawChunks(const std::vector<ChunkGpu>& chunks, const glm::mat4* model = nullptr);
    void DrawStaticInRows(size_t mesh);
    bool OutsideRows(const ChunkGpu& g, const glm::mat4& model) const {
        return OutsideRows(g.boundsMin, g.boundsMax, model);
    }
    bool OutsideRows(glm::vec3 boundsMin, glm::vec3 boundsMax, const glm::mat4& model) const;
    void DrawPicture(const glm::mat4& shadowMatrix, glm::ivec2 scene);
    void SetLitUniforms(const Program& p, const glm::mat4& shadowMatrix);
    void BindBatchProgram(const glm::mat4& shadowMatrix, glm::ivec2 scene);
    void SetBatchUniforms(const BatchDraw& d, const BoxBatch& b);
    void CopyPictureColour();
    void DrawParticleList(const std::vector<ParticleInstance>& list);
    void DrawUiList(const UiList& list);

    RendererConfig& config_;
    RenderStats& stats_;
    const Frame& frame_;
    const std::vector<MeshInfo>& meshInfo_;
    const std::vector<BoxBatch>& boxBatches_;

    bool gles_ = false;
    Program meshProg_, batchProg_, depthProg_, planarProg_, skyProg_, particleProg_, stretchProg_, copyProg_;
    Program uiProgs_[4];  // by interface mode

    std::vector<MeshGpu> meshes_;    // indexed like the front end's
    std::vector<BatchGpu> batches_;  // likewise
    std::vector<GLuint> images_;     // a texture each; 0 once destroyed

    GLuint instanceVbo_ = 0;
    GLuint cubeVao_ = 0, cubeVbo_ = 0, cubeEbo_ = 0;
    GLuint particleVao_ = 0, particleVbo_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0;
    GLuint emptyVao_ = 0;
    GLuint fontTexture_ = 0;
    GLuint whiteTexture_ = 0;

    // Shadows: one cached map with everything static, redrawn only when that set changes. Movers
    // (agents, vehicles, carried stacks) cast flattened copies of themselves onto the ground instead:
    // no per-frame shadow pass and one map lookup per pixel, which is what a software rasteriser
    // can afford. They do not shadow what stands or each other; at their size nobody notices.
    GLuint staticShadowTex_ = 0, staticShadowFbo_ = 0;

    // The reduced-resolution scene target (sceneScale < 1), remade when its size changes.
    GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    glm::ivec2 sceneTargetSize_{0};
    // The kept picture of what stands still, the same size. With anti-aliasing it is drawn
    // multisampled and resolved into pictureFbo once per redraw: smooth edges for what stands still,
    // at no cost in the frames that only copy it.
    GLuint pictureFbo_ = 0, pictureColor_ = 0, pictureDepth_ = 0;
    GLuint pictureMsFbo_ = 0, pictureMsColor_ = 0, pictureMsDepth_ = 0;
    int pictureMsRows_ = 0;  // the multisampled target's height: a strip of the picture
    // The next picture, drawn a piece per frame while the kept one is still shown.
    GLuint nextFbo_ = 0, nextColor_ = 0, nextDepth_ = 0;

    // While a piece of the picture is drawn: the strip's projection, and its rows [x, y) of a viewport
    // z rows tall (z = 0: none). Otherwise the frame's.
    glm::mat4 viewProj_{1.0f};
    glm::vec3 cullRows_{0.0f};
};

}  // namespace engine
