// The renderer's front end: the public calls record the frame's draw lists; EndFrame puts them in
// order and has the GL back end run the passes. What the cached shadow map and the kept picture
// redraw is decided in kept_picture.cpp.
//   1. Start-up and resources (meshes, box batches, images)
//   2. Recording a frame (BeginFrame, Draw*)
//   3. The frame's order (EndFrame)
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_internal.h"

namespace engine {

// ---------------------------------------------------------------- 1. start-up and resources

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(const RendererConfig& config) {
    Impl& r = *impl_;
    if (r.ready) return true;
    r.config = config;
    r.config.shadowMapSize = std::clamp(config.shadowMapSize, 256, 4096);
    r.config.sceneScale = config.EffectiveSceneScale();
    if (!r.gl.Init()) return false;
    if (config.font && config.font->IsLoaded()) r.font = *config.font;
    if (r.font.IsLoaded() || (!config.fontPath.empty() && r.font.Load(config.fontPath))) {
        r.gl.UploadFont(r.font);
    } else if (config.fontPath.empty()) {
        Log("[render] no font given: text is not drawn");
    }
    r.ready = true;
    return true;
}

void Renderer::Shutdown() {
    Impl& r = *impl_;
    if (!r.ready) return;
    r.gl.Shutdown();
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
    r.gl.CreateMesh(mesh);
    MeshInfo m;
    m.boundsLo = m.boundsHi = mesh.vertices[0].position;
    for (const MeshVertex& v : mesh.vertices) {
        m.boundsLo = glm::min(m.boundsLo, v.position);
        m.boundsHi = glm::max(m.boundsHi, v.position);
    }
    m.alive = true;
    r.meshes.push_back(m);
    r.frame.buckets.emplace_back();
    return MeshId{uint32_t(r.meshes.size())};
}

void Renderer::DestroyMesh(MeshId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.meshes.size() || !r.meshes[id.value - 1].alive) return;
    r.gl.DestroyMesh(id.value - 1);
    r.meshes[id.value - 1] = MeshInfo{};
}

StaticBatchId Renderer::CreateBoxBatch(glm::vec3 boxSize, glm::vec4 color, glm::vec4 edgeColor) {
    Impl& r = *impl_;
    BoxBatch batch;
    batch.geometry = std::make_unique<BoxBatchGeometry>(boxSize, r.config.boxesPerChunk);
    batch.color = color;
    batch.edgeColor = edgeColor;
    r.batches.push_back(std::move(batch));
    r.gl.AddBatch();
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
    BoxBatch& b = r.batches[id.value - 1];
    b.geometry->Clear();
    r.gl.ClearBatch(id.value - 1);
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
    r.gl.DestroyBatch(id.value - 1);
    r.batches[id.value - 1] = BoxBatch{};
}

int Renderer::BatchBoxCount(StaticBatchId id) const {
    const Impl& r = *impl_;
    if (!id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return 0;
    return r.batches[id.value - 1].geometry->BoxCount();
}

ImageId Renderer::CreateImage(int width, int height, const uint8_t* rgba) {
    Impl& r = *impl_;
    if (!r.ready) return {};
    r.gl.CreateImage();
    const ImageId id{uint32_t(++r.imageCount)};
    UpdateImage(id, width, height, rgba);
    return id;
}

void Renderer::UpdateImage(ImageId id, int width, int height, const uint8_t* rgba) {
    Impl& r = *impl_;
    if (!id || id.value > r.imageCount || !r.gl.ImageAlive(id.value - 1)) return;
    if (width <= 0 || height <= 0 || !rgba) {
        Log("[render] image {}x{} without pixels ignored", width, height);
        return;
    }
    r.gl.UpdateImage(id.value - 1, width, height, rgba);
}

void Renderer::DestroyImage(ImageId id) {
    Impl& r = *impl_;
    if (!id || id.value > r.imageCount) return;
    r.gl.DestroyImage(id.value - 1);
}

// ---------------------------------------------------------------- 2. recording a frame

void Renderer::BeginFrame(glm::ivec2 drawableSize, const ViewCamera& camera, const Lighting& lighting) {
    const glm::ivec2 d = glm::max(drawableSize, glm::ivec2(1));
    BeginFrame(d, glm::ivec4(0, 0, d.x, d.y), camera, lighting);
}

void Renderer::BeginFrame(glm::ivec2 drawableSize, glm::ivec4 view, const ViewCamera& camera, const Lighting& lighting) {
    Frame& f = impl_->frame;
    f.inFrame = true;
    f.drawable = glm::max(drawableSize, glm::ivec2(1));
    // The view inside the drawable, at least a pixel.
    view.x = std::clamp(view.x, 0, f.drawable.x - 1);
    view.y = std::clamp(view.y, 0, f.drawable.y - 1);
    view.z = std::clamp(view.z, 1, f.drawable.x - view.x);
    view.w = std::clamp(view.w, 1, f.drawable.y - view.y);
    f.view = view;
    f.camera = camera;
    f.lighting = lighting;
    f.viewMatrix = camera.View();
    f.proj = camera.Projection(float(view.z) / float(view.w));
    f.viewProj = f.proj * f.viewMatrix;
    // The sun looks at the shadow centre from far enough back to see everything within the radius.
    const glm::vec3 dir = glm::normalize(lighting.sunDirection);
    const float radius = std::max(lighting.shadowRadius, 1.0f);
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 lightView = glm::lookAt(lighting.shadowCenter - dir * radius * 2.0f, lighting.shadowCenter, up);
    f.lightViewProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, radius * 4.0f) * lightView;
    for (MeshBuckets& b : f.buckets) b.Clear();
    f.batchDraws.clear();
    f.alphaParticles.clear();
    f.additiveParticles.clear();
    f.worldText.Clear();
    f.ui.Clear();
    impl_->stats = RenderStats{};
}

void Renderer::DrawMesh(MeshId id, const glm::mat4& world, glm::vec4 tint, uint32_t flags) {
    Impl& r = *impl_;
    if (!r.frame.inFrame || !id || id.value > r.meshes.size() || !r.meshes[id.value - 1].alive) return;
    MeshBuckets& b = r.frame.buckets[id.value - 1];
    const Instance inst{world, tint};
    const bool cast = flags & kDrawCastShadow;
    if (flags & kDrawStatic)
        (cast ? b.staticCast : b.staticNoCast).push_back(inst);
    else
        (cast ? b.dynamicCast : b.noCast).push_back(inst);
}

void Renderer::DrawBatch(StaticBatchId id, const glm::mat4& transform, uint32_t flags) {
    Impl& r = *impl_;
    if (!r.frame.inFrame || !id || id.value > r.batches.size() || !r.batches[id.value - 1].geometry) return;
    r.frame.batchDraws.push_back({id.value, transform, flags});
}

void Renderer::DrawParticle(glm::vec3 position, float size, glm::vec4 color, bool additive, ParticleShape shape,
                            float rotation) {
    Frame& f = impl_->frame;
    if (!f.inFrame || size <= 0.0f || color.w <= 0.0f) return;
    const ParticleInstance p{glm::vec4(position, size), color, glm::vec2(float(shape), rotation)};
    (additive ? f.additiveParticles : f.alphaParticles).push_back(p);
}

void Renderer::DrawWorldText(std::string_view text, glm::vec3 position, const TextStyle& style, glm::vec2 offset) {
    Impl& r = *impl_;
    if (!r.frame.inFrame) return;
    const glm::vec3 s = WorldToCanvas(position);
    if (s.z <= r.frame.camera.nearZ) return;
    AddText(r.frame.worldText, r.font, r.glyphScratch, text, glm::vec2(s) + offset, style);
}

glm::vec3 Renderer::WorldToCanvas(glm::vec3 position) const {
    const Impl& r = *impl_;
    const glm::vec3 s = WorldToScreen(r.frame.camera, glm::vec2(r.frame.ViewSize()), position);
    return {glm::vec2(s) / r.CanvasScale(), s.z};
}

void Renderer::DrawRoundedRect(const ScreenRect& rect, const RectStyle& style) {
    Impl& r = *impl_;
    if (!r.frame.inFrame || rect.size.x <= 0.0f || rect.size.y <= 0.0f) return;
    AddRoundedRect(r.frame.ui, rect, style, r.CanvasScale());
}

void Renderer::DrawImage(ImageId id, const ScreenRect& rect, glm::vec4 tint, float fill, FillMode mode) {
    Impl& r = *impl_;
    if (!r.frame.inFrame || !id || id.value > r.imageCount || !r.gl.ImageAlive(id.value - 1)) return;
    UiVertex tl{rect.min, {0.0f, 0.0f}, tint, glm::vec4(0.0f), {2.0f, std::clamp(fill, 0.0f, 1.0f), float(mode), 0.0f},
                {0.0f, 0.0f, 0.0f, 0.0f}};
    UiVertex br = tl;
    br.position = rect.min + rect.size;
    br.uv = {1.0f, 1.0f};
    br.params2 = {1.0f, 1.0f, 0.0f, 0.0f};
    r.frame.ui.Quad(tl, br, id.value);
}

void Renderer::DrawText(std::string_view text, glm::vec2 position, const TextStyle& style) {
    Impl& r = *impl_;
    if (!r.frame.inFrame) return;
    AddText(r.frame.ui, r.font, r.glyphScratch, text, position, style);
}

glm::vec2 Renderer::MeasureText(std::string_view text, float size) const { return impl_->font.Measure(text, size); }

// ---------------------------------------------------------------- 3. the frame's order

// While the next kept picture is drawn a piece per frame, boxes added to the batches in it only
// (nothing cleared, drawn as what stands still) wait on the CPU: the picture stays of one set of
// boxes, the added ones are drawn over it meanwhile (DrawRecentBoxes), and they go up after the
// swap, starting the next picture. So more boxes never start a picture over.
void Renderer::Impl::UploadBatches() {
    for (size_t i = 0; i < batches.size(); ++i) {
        BoxBatch& b = batches[i];
        if (!b.geometry || !b.geometry->NeedsRebuild()) continue;
        if (nextUnderWay && b.drawnClears == b.clears && DrawnOnlyStill(uint32_t(i + 1))) continue;
        for (int c : b.geometry->Rebuild(1)) {
            gl.UploadBatchChunk(i, c, b.geometry->Chunk(c));
            stats.batchChunksUploaded += 1;
        }
        b.drawnVersion = b.version;
        b.drawnClears = b.clears;
        b.drawnBoxes = int(b.boxes.size());
    }
    gl.EndUploads();
}

bool Renderer::Impl::DrawnOnlyStill(uint32_t batch) const {
    bool drawn = false;
    for (const BatchDraw& d : frame.batchDraws) {
        if (d.batch != batch) continue;
        if (!(d.flags & kDrawStatic)) return false;
        drawn = true;
    }
    return drawn;
}

// Every instance in one buffer, mesh by mesh in its buckets' order, and after them the movers' ground
// shadow boxes: each instance's matrix times its mesh's bounding box.
void Renderer::Impl::BuildInstances() {
    std::vector<Instance>& all = frame.instances;
    all.clear();
    frame.anyDynamic = false;
    for (const BatchDraw& d : frame.batchDraws)
        frame.anyDynamic = frame.anyDynamic || ((d.flags & kDrawCastShadow) && !(d.flags & kDrawStatic));
    for (MeshBuckets& b : frame.buckets) {
        b.offset = std::ptrdiff_t(all.size() * sizeof(Instance));
        all.insert(all.end(), b.staticCast.begin(), b.staticCast.end());
        all.insert(all.end(), b.staticNoCast.begin(), b.staticNoCast.end());
        all.insert(all.end(), b.dynamicCast.begin(), b.dynamicCast.end());
        all.insert(all.end(), b.noCast.begin(), b.noCast.end());
        frame.anyDynamic = frame.anyDynamic || !b.dynamicCast.empty();
    }
    frame.shadowBoxes.clear();
    for (size_t i = 0; i < frame.buckets.size(); ++i) {
        const MeshInfo& m = meshes[i];
        if (!m.alive) continue;
        const glm::mat4 box = glm::scale(glm::translate(glm::mat4(1.0f), m.boundsLo), m.boundsHi - m.boundsLo);
        for (const Instance& inst : frame.buckets[i].dynamicCast) frame.shadowBoxes.push_back({inst.world * box, inst.tint});
    }
    frame.shadowBoxOffset = std::ptrdiff_t(all.size() * sizeof(Instance));
    all.insert(all.end(), frame.shadowBoxes.begin(), frame.shadowBoxes.end());
}

void Renderer::EndFrame() {
    Impl& r = *impl_;
    Frame& f = r.frame;
    if (!f.inFrame || !r.ready) return;
    f.inFrame = false;

    // 1. Bring changed batch chunks to the GPU; 2. upload this frame's instances.
    r.UploadBatches();
    r.BuildInstances();
    r.gl.UploadInstances();
    r.gl.BeginWorld();

    // 3. The cached shadow map, only when its casters changed.
    r.UpdateShadowMap();

    // 4. The opaque world, into the scene target. Maps the light's clip space to shadow-map coordinates.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    const glm::mat4 shadowMatrix = bias * f.lightViewProj;
    const glm::ivec2 scene = r.SceneSize();
    r.stats.sceneSize = scene;
    r.gl.ClearBackdrop();
    if (r.gl.BindSceneTarget(scene)) r.PictureLost();
    r.gl.BindShadowMap();
    // What stands still and the sky behind it are kept as a picture with its depth, drawn again only
    // when any of it (or the camera) changes. A frame starts from a copy and adds the movers: a
    // large still batch then costs a copy per frame, not its thousands of triangles. While it changes
    // frame after frame (the camera orbiting, a batch moving as a whole) the picture would
    // be drawn and thrown away each time, so everything is drawn straight in until it holds still.
    const bool offscreen = scene != f.ViewSize();
    bool keep = offscreen && r.gl.HasSceneTarget() && r.config.keepStaticPicture;
    if (keep) {
        const uint64_t key = r.StaticPictureKey(scene);
        const bool changed = key != r.lastPictureKey;
        keep = !(changed && r.changedLastFrame);
        r.changedLastFrame = changed;
        r.lastPictureKey = key;
    }
    r.stats.pictureKept = keep;
    if (keep) {
        const uint64_t key = r.lastPictureKey;
        if (!r.pictureValid || key != r.pictureKey)
            r.UpdatePicture(key, shadowMatrix, scene);
        else
            r.nextUnderWay = false;
        r.gl.CopyPictureIntoScene(scene);
        r.gl.DrawBatches(Layer::Moving, shadowMatrix, scene);
        r.gl.DrawMeshes(Layer::Moving, shadowMatrix);
        r.DrawRecentBoxes(shadowMatrix, scene);
        r.gl.DrawPlanarShadows();
    } else {
        // Drawn straight in, nothing may wait for a picture.
        if (r.nextUnderWay) {
            r.nextUnderWay = false;
            r.UploadBatches();
        }
        // 5. Everything at once (into the window at full scale): then the sky where nothing was drawn.
        r.gl.ClearScene();
        r.gl.DrawBatches(Layer::All, shadowMatrix, scene);
        r.gl.DrawMeshes(Layer::All, shadowMatrix);
        r.gl.DrawPlanarShadows();
        r.gl.DrawSky();
    }

    // 6. Particles: blended ones back to front, then the additive glow.
    const glm::vec3 fwd = f.camera.Forward();
    const glm::vec3 eye = f.camera.position;
    std::sort(f.alphaParticles.begin(), f.alphaParticles.end(), [&](const ParticleInstance& a, const ParticleInstance& b) {
        return glm::dot(glm::vec3(a.positionSize) - eye, fwd) > glm::dot(glm::vec3(b.positionSize) - eye, fwd);
    });
    r.gl.DrawParticles();

    // 7. The scene stretched over the view, then world text and the interface at full size.
    r.gl.StretchToView(offscreen);
    r.gl.DrawInterface(r.CanvasSize());
    r.gl.EndFrame();
}

glm::vec2 Renderer::CanvasSize() const { return impl_->CanvasSize(); }
float Renderer::CanvasScale() const { return impl_->CanvasScale(); }
glm::vec2 Renderer::ScreenToCanvas(glm::vec2 p) const {
    return (p - glm::vec2(impl_->frame.view.x, impl_->frame.view.y)) / impl_->CanvasScale();
}
glm::vec2 Renderer::CanvasToScreen(glm::vec2 p) const {
    return p * impl_->CanvasScale() + glm::vec2(impl_->frame.view.x, impl_->frame.view.y);
}
const RenderStats& Renderer::Stats() const { return impl_->stats; }
const RendererConfig& Renderer::Config() const { return impl_->config; }
const Font& Renderer::TextFont() const { return impl_->font; }

}  // namespace engine
