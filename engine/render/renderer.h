#pragma once
// Forward renderer for a flat-shaded look: instanced meshes, static box batches, one sun with
// soft cached shadows, sky gradient, particles, world and screen text, and the interface on top.
// Needs a current GL 3.3 core or GLES 3.0 context (engine/platform makes one); no GL types here.
//
// A frame: BeginFrame, any Draw* calls in any order, EndFrame. Draw calls only record into the frame's
// draw lists (the front end: renderer.cpp, draw_lists.cpp); EndFrame orders them, decides what the
// kept picture of what stands still redraws (kept_picture.cpp), and has the GL back end run the
// passes, a file each: targets, shadows, the scene with its particles, the post-process stretch,
// then world text and the interface in call order (gl_backend_internal.h).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"

namespace engine {

struct MeshId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};
struct StaticBatchId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};
struct ImageId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
};

enum DrawFlags : uint32_t {
    kDrawNone = 0,
    kDrawCastShadow = 1u << 0,
    // Rarely moves (props, the ground): its shadow is kept in the cached map. Changes are noticed
    // by comparing this frame's static casters with the cached ones, so moving one is allowed, only
    // slower for that frame. Without it a caster is a mover: its shadow is squashed onto the ground.
    kDrawStatic = 1u << 1,
};

// Colours are sRGB as a painter picks them; lighting happens in linear space.
struct Lighting {
    glm::vec3 sunDirection{-0.45f, -1.0f, -0.55f};  // the way the light travels
    glm::vec3 sunColor{1.0f, 0.95f, 0.86f};
    float sunIntensity = 0.85f;
    glm::vec3 skyAmbient{0.72f, 0.80f, 0.92f};
    glm::vec3 groundAmbient{0.62f, 0.55f, 0.46f};
    float ambientIntensity = 0.62f;
    glm::vec3 skyTop{0.38f, 0.66f, 0.95f};
    glm::vec3 skyHorizon{0.86f, 0.93f, 0.99f};
    bool fog = true;
    float fogStart = 40.0f;
    float fogEnd = 120.0f;  // fog colour is skyHorizon
    // The square area (seen from the sun) that gets shadows: keep it tight around the play area.
    glm::vec3 shadowCenter{0.0f};
    float shadowRadius = 20.0f;
    float groundHeight = 0.0f;  // moving casters drop their shadows on this plane
};

struct RendererConfig {
    std::string fontPath;  // .ttf; without it text is skipped (one log line)
    // The font already loaded from fontPath (reading and baking it takes ~20 ms, which start-up does
    // beside opening the window); null: Init loads it.
    std::shared_ptr<const Font> font;
    int shadowMapSize = 1024;  // cached static casters; bilinear compare softens edges over one texel
    glm::vec2 canvasSize{720.0f, 1280.0f};  // logical interface size
    // The 3D scene is drawn at this fraction of the drawable and stretched up with a linear filter;
    // world labels and the interface are drawn on top at full resolution, so text stays sharp. A
    // software rasteriser pays per pixel, and the flat-coloured scene loses little. 1 draws the scene
    // straight into the window.
    float sceneScale = 0.7f;
    // The scale actually used: below a quarter the picture turns to mush, and NaN or nonsense fall
    // back to full size. Below 1 the scene has its own depth buffer and the window needs none.
    float EffectiveSceneScale() const { return sceneScale >= 0.25f ? std::min(sceneScale, 1.0f) : 1.0f; }
    // With the reduced scene: keep a picture of everything static (and the sky) and start each frame
    // from a copy of it, redrawing it only when it changes. Costs a second scene-sized target.
    bool keepStaticPicture = true;
    // With the reduced scene: smooth the polygon edges of what stands still, by drawing the kept static
    // picture multisampled (paid only when it is redrawn). A post-process pass in the stretch, for the
    // movers too, was tried: even a light FXAA doubled a software rasteriser's frame.
    bool antiAlias = true;
    // The multisampled picture is drawn in this many horizontal strips through one strip-sized
    // target: its memory over the count (four samples of colour and depth are 14 MB at 504 x 896),
    // for drawing what stands still that many times per redraw. GLES draws it whole (1).
    int multisampleStrips = 4;
    // When only boxes were added to static batches (objects settling into a standing batch), the next
    // picture is drawn a piece per frame into a second target (after the frame that redraws the
    // cached shadow map) while the last one goes
    // on being shown with the added boxes drawn over it; then they swap. Spreads a ~30 ms software
    // redraw over several frames, for a second scene-sized target. The cached shadow map is then drawn
    // again only around the added boxes. Off: both redrawn whole in one frame.
    bool spreadPictureRedraw = true;
    // The pieces of that redraw, each part of one multisampled strip (at least a strip each): a
    // piece draws only the batch chunks that reach its rows, so smaller ones cost less per frame.
    int spreadPieces = 32;
    // Each frame's copy of the kept picture: its colour by a full-screen draw instead of a blit.
    // SwiftShader (a browser without a GPU) runs a colour blit as a slow path, about 3 ms at 360 x 640
    // where the draw takes a fraction; llvmpipe's blit is a memory copy, faster than the draw.
    bool copyPictureByDraw = false;
    // Boxes per chunk of a box batch: a frame that adds boxes rebuilds and uploads their chunk. Smaller
    // chunks make those frames cheaper (the browser's WebGL upload waits on its GPU process) for more
    // draws whenever the kept picture is redrawn, and cost llvmpipe about 1 MB more at 5671 boxes.
    int boxesPerChunk = 1024;
    // Beside a view narrower than the window (a landscape window): a gradient of these, top to bottom.
    glm::vec3 backdropTop{0.55f, 0.70f, 0.86f};
    glm::vec3 backdropBottom{0.80f, 0.68f, 0.50f};
};

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int instances = 0;        // mesh instances drawn in the main pass
    int batchChunksUploaded = 0;
    bool staticShadowRedrawn = false;
    bool staticPictureRedrawn = false;  // the kept static picture was drawn again (or swapped in) this frame
    // The frame started from a copy of the kept picture; false: everything was drawn straight in (no
    // picture kept, or what stands still, the camera included, changing frame after frame).
    bool pictureKept = false;
    int picturePiecesDrawn = 0;         // strips or pieces of them of the kept picture drawn this frame
    int boxesOverPicture = 0;           // added static boxes drawn over a picture that lacks them
    glm::ivec2 sceneSize{0};  // pixels the 3D scene was drawn at
};

enum class ParticleShape : uint8_t { Soft, Disc, Card };
enum class FillMode : uint8_t { None, Horizontal, Radial };

struct TextStyle {
    float size = 32.0f;  // logical pixels
    glm::vec4 color{1.0f};
    glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.0f;  // logical pixels
    glm::vec2 anchor{0.0f};     // the point of the text box put at the position: (0,0) top-left, (0.5,0.5) centre
};

struct ScreenRect {
    glm::vec2 min{0.0f};  // logical pixels, origin top-left
    glm::vec2 size{0.0f};
};

struct RectStyle {
    glm::vec4 fill{1.0f};
    float radius = 16.0f;
    float borderWidth = 0.0f;
    glm::vec4 borderColor{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec2 shadowOffset{0.0f, 6.0f};  // drop shadow; set shadowColor.a = 0 for none
    float shadowBlur = 6.0f;
    glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.25f};
    float gloss = 0.0f;  // 0..1: lightens the top half, a cheap glossy button
};

class Renderer {
 public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False + one log line if the shaders do not build. The font is optional.
    bool Init(const RendererConfig& config);
    void Shutdown();
    // The GL context was lost: every GL object went with it. Forgets them all without deleting them
    // (their names mean nothing now) and every id handed out; Init makes the renderer anew.
    void DropLostContext();

    MeshId CreateMesh(const MeshData& mesh);
    void DestroyMesh(MeshId mesh);

    // Many equal boxes merged into chunked buffers; faces between touching boxes of the same
    // orientation are dropped. `edgeColor` is the darker rim around each box's faces.
    StaticBatchId CreateBoxBatch(glm::vec3 boxSize, glm::vec4 color, glm::vec4 edgeColor);
    void AddBox(StaticBatchId batch, const glm::mat4& world);  // rotation + translation
    void ClearBatch(StaticBatchId batch);
    void DestroyBatch(StaticBatchId batch);
    int BatchBoxCount(StaticBatchId batch) const;

    // Straight-alpha RGBA8, rows top first.
    ImageId CreateImage(int width, int height, const uint8_t* rgba);
    void UpdateImage(ImageId image, int width, int height, const uint8_t* rgba);
    void DestroyImage(ImageId image);

    // The game fills `view` (drawable pixels, x and y from the top-left, width, height), the rest of the
    // drawable shows the backdrop; the first form fills the whole drawable.
    void BeginFrame(glm::ivec2 drawableSize, const ViewCamera& camera, const Lighting& lighting);
    void BeginFrame(glm::ivec2 drawableSize, glm::ivec4 view, const ViewCamera& camera, const Lighting& lighting);
    void DrawMesh(MeshId mesh, const glm::mat4& world, glm::vec4 tint = glm::vec4(1.0f),
                  uint32_t flags = kDrawCastShadow);
    // With kDrawStatic the batch casts into the cached map (a changed transform or box set
    // refreshes it); without it, it casts like a mover (carried or loaded stacks).
    void DrawBatch(StaticBatchId batch, const glm::mat4& transform = glm::mat4(1.0f),
                   uint32_t flags = kDrawStatic | kDrawCastShadow);
    // ViewCamera-facing quad; `size` is its width in metres. Additive ones glow, the others blend.
    void DrawParticle(glm::vec3 position, float size, glm::vec4 color, bool additive,
                      ParticleShape shape = ParticleShape::Soft, float rotation = 0.0f);
    // Text pinned to a world point, facing the screen, at a constant screen size (style.size), moved
    // by `offset` canvas pixels (x right, y down) from where the point lands.
    void DrawWorldText(std::string_view text, glm::vec3 position, const TextStyle& style, glm::vec2 offset = {});
    // Where a world point lands, in canvas pixels (origin top-left); z is its depth, <= 0 behind.
    glm::vec3 WorldToCanvas(glm::vec3 position) const;

    // Interface, in logical canvas pixels, drawn after the world in call order.
    void DrawRoundedRect(const ScreenRect& rect, const RectStyle& style);
    void DrawImage(ImageId image, const ScreenRect& rect, glm::vec4 tint = glm::vec4(1.0f), float fill = 1.0f,
                   FillMode mode = FillMode::None);
    void DrawText(std::string_view text, glm::vec2 position, const TextStyle& style);
    glm::vec2 MeasureText(std::string_view text, float size) const;

    void EndFrame();

    // The canvas covers the view, keeps the logical size on its tighter axis and grows on the other,
    // so nothing is letterboxed; anchor to CanvasSize() for edges.
    glm::vec2 CanvasSize() const;
    float CanvasScale() const;  // drawable pixels per logical pixel
    glm::vec2 ScreenToCanvas(glm::vec2 drawablePixels) const;  // drawable pixels of the window, top-left origin
    glm::vec2 CanvasToScreen(glm::vec2 canvasPixels) const;

    const RenderStats& Stats() const;  // of the last EndFrame
    const RendererConfig& Config() const;  // as Init took it
    const Font& TextFont() const;

 private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
