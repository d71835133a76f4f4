#include "game/view/scene_view_internal.h"

#include <string>

#include "engine/core/log.h"

namespace brick {

namespace {

// A banknote for the sale's bills when the content has no picture for them.
std::vector<uint8_t> PaintBill(int w, int h) {
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f, v = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
            glm::vec3 c(0.36f, 0.76f, 0.36f);
            if (std::abs(u) > 0.84f || std::abs(v) > 0.7f) c = glm::vec3(0.25f, 0.6f, 0.27f);
            if (std::abs(std::abs(u) - 0.84f) < 0.02f || std::abs(std::abs(v) - 0.7f) < 0.04f) c = glm::vec3(0.85f, 0.96f, 0.8f);
            const float d = std::sqrt(u * u * 3.2f + v * v);
            if (d < 0.5f) c = glm::vec3(0.9f, 0.98f, 0.85f);
            if (d < 0.5f && d > 0.42f) c = glm::vec3(0.2f, 0.5f, 0.22f);
            uint8_t* o = &px[size_t((y * w + x) * 4)];
            o[0] = uint8_t(c.x * 255.0f);
            o[1] = uint8_t(c.y * 255.0f);
            o[2] = uint8_t(c.z * 255.0f);
            o[3] = 255;
        }
    return px;
}

// Takes `key`'s entry out of a list kept with an index by key, the last entry taking its place.
// False when the list has none.
template <class T, class KeyOf>
bool SwapRemove(std::vector<T>& list, std::unordered_map<uint64_t, size_t>& index, uint64_t key, KeyOf keyOf) {
    auto it = index.find(key);
    if (it == index.end()) return false;
    const size_t i = it->second;
    index.erase(it);
    if (i + 1 != list.size()) {
        list[i] = list.back();
        index[keyOf(list[i])] = i;
    }
    list.pop_back();
    return true;
}

}  // namespace

void SceneView::Impl::Added(Component& c) {
    const uint64_t key = c.Id().Key();
    if (dynamic_cast<MeshRenderer*>(&c)) {
        if (itemIndex.count(key) || batched.count(key)) return;
        itemIndex[key] = items.size();
        MeshItem item;
        item.id = c.Id();
        items.push_back(item);
    } else if (dynamic_cast<ParticleEffect*>(&c)) {
        if (effectIndex.count(key)) return;
        effectIndex[key] = effects.size();
        effects.push_back(c.Id());
    }
}

void SceneView::Impl::RemoveItem(uint64_t key) {
    SwapRemove(items, itemIndex, key, [](const MeshItem& item) { return item.id.Key(); });
}

void SceneView::Impl::Removed(Component& c) {
    const uint64_t key = c.Id().Key();
    if (dynamic_cast<MeshRenderer*>(&c)) {
        RemoveItem(key);
        if (batched.erase(key)) batchDirty = true;
    } else if (dynamic_cast<ParticleEffect*>(&c)) {
        if (!SwapRemove(effects, effectIndex, key, [](ComponentId id) { return id.Key(); })) return;
        smoke.erase(key);
    }
}

MeshId SceneView::Impl::MeshFor(const std::string& name) {
    auto it = meshes.find(name);
    if (it != meshes.end()) return it->second;
    MeshId id;
    if (auto data = scene->GetResources().Load<MeshData>(name))
        id = renderer.CreateMesh(*data);
    else
        engine::Log("mesh {} is not among the resources: not drawn", name);
    meshes[name] = id;
    return id;
}

ImageId SceneView::Impl::ImageFor(const std::string& name) {
    auto it = images.find(name);
    if (it != images.end()) return it->second;
    ImageId id;
    if (auto pic = scene->GetResources().Load<Picture>(name);
        pic && pic->width > 0 && pic->height > 0 && pic->rgba.size() >= size_t(pic->width * pic->height * 4)) {
        id = renderer.CreateImage(pic->width, pic->height, pic->rgba.data());
    } else if (name == "bill") {
        const auto px = PaintBill(96, 48);
        id = renderer.CreateImage(96, 48, px.data());
    } else {
        engine::Log("picture {} is not among the resources: drawn as a plain panel", name);
    }
    images[name] = id;
    return id;
}

bool SceneView::Impl::FindCamera() {
    GameObject* o = cameraObject.Get();
    if (!o || !o->ActiveInHierarchy()) {
        o = scene->FindWithTag("MainCamera");
        cameraObject = o;
    }
    if (!o) return false;
    camera = engine::ViewCameraOf(*o);
    return true;
}

Lighting SceneView::Impl::Light() const {
    Lighting l;
    l.sunDirection = glm::vec3(-0.45f, -1.0f, -0.6f);
    // Shadows around where the camera looks on the ground: the yard between truck and building.
    glm::vec3 focus(0.5f, 0.0f, -1.0f);
    const glm::vec3 f = camera.Forward();
    if (f.y < -0.05f) focus = camera.position + f * (-camera.position.y / f.y);
    l.shadowCenter = glm::vec3(focus.x, 0.0f, focus.z - 1.5f);
    l.shadowRadius = 21.0f;
    l.fogStart = 55.0f;
    l.fogEnd = 140.0f;
    return l;
}

SceneView::SceneView(Renderer& renderer) : impl_(std::make_unique<Impl>(renderer)) {}

SceneView::~SceneView() { Detach(); }

void SceneView::Attach(Scene& scene) {
    Detach();
    Impl& v = *impl_;
    v.scene = &scene;
    scene.AddSystem(&v.registry);
    // Renderers enabled before now (a scene that already ran) are picked up once; later ones report.
    if (scene.Loaded())
        scene.ForEachObject([&](GameObject& o) {
            if (!o.ActiveInHierarchy()) return;
            for (const auto& c : o.Components())
                if (c->IsActiveAndEnabled()) v.Added(*c);
        });
}

void SceneView::Detach() {
    Impl& v = *impl_;
    if (!v.scene) return;
    v.scene->RemoveSystem(&v.registry);
    v.scene = nullptr;
    v.items.clear();
    v.itemIndex.clear();
    v.batched.clear();
    v.effects.clear();
    v.effectIndex.clear();
    v.smoke.clear();
    v.rigs.clear();
    // The bricks' batch goes with them: the next scene (or the same one again, on a renderer made
    // anew) gets its own.
    if (v.brickBatch) v.renderer.DestroyBatch(v.brickBatch);
    v.brickBatch = {};
    // Meshes and pictures came from this scene's resources.
    for (auto& [name, id] : v.meshes)
        if (id) v.renderer.DestroyMesh(id);
    for (auto& [name, id] : v.images)
        if (id) v.renderer.DestroyImage(id);
    v.meshes.clear();
    v.images.clear();
    for (ImageId& id : v.sideFades)
        if (id) v.renderer.DestroyImage(id);
    v.sideFades = {};
    v.cameraObject = ObjectRef();
    v.canvasObject = ObjectRef();
}

void SceneView::Draw(glm::ivec2 drawable, const std::function<void(Renderer&)>& overlay) {
    Draw(engine::FitScreen(drawable), overlay);
}

void SceneView::Draw(const ScreenLayout& screen, const std::function<void(Renderer&)>& overlay) {
    Impl& v = *impl_;
    if (!v.scene) return;
    v.stats.meshesDrawn = 0;
    v.stats.sceneryMeshes = 0;
    v.stats.particles = 0;
    v.FindCamera();
    v.renderer.BeginFrame(screen.drawable, screen.view, v.camera, v.Light());
    v.DrawMeshes();
    v.DrawEffects();
    if (v.worldLabelsShown) v.DrawWorldLabels();
    v.DrawInterface(screen);
    if (overlay) overlay(v.renderer);
    v.renderer.EndFrame();
}

const SceneViewStats& SceneView::Stats() const { return impl_->stats; }

void SceneView::ShowWorldLabels(bool on) { impl_->worldLabelsShown = on; }

}  // namespace brick
