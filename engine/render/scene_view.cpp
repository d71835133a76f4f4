#include "engine/render/scene_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/render/label_spread.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;
const glm::vec3 kBrickSize(0.5f, 0.25f, 0.25f);
// A brick that kept its place this many drawn frames after it stopped colliding is settled for good.
constexpr int kSettleFrames = 8;
// Settled bricks join the batch in groups, twice a second, or at once when this many wait (a
// restored building).
constexpr size_t kSettleCrowd = 64;
// A mesh that has not moved for this long is scenery: it casts into the cached shadow map.
constexpr int kStaticFrames = 30;

// Deterministic noise for particles: the same effect looks the same in every run.
float Hash01(uint64_t a, uint32_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + uint64_t(b) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return float(x & 0xFFFFFF) / float(0x1000000);
}

float Luma(glm::vec4 c) { return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z; }

glm::vec4 Greyed(glm::vec4 c) {
    // Locked: a cool grey that keeps a trace of the colour, so the three buttons still read apart.
    const float l = Luma(c);
    return glm::vec4(glm::mix(glm::vec3(c), glm::vec3(0.66f, 0.69f, 0.74f) * (0.9f + 0.2f * l), 0.93f), c.w);
}

glm::mat4 Orthonormal(const glm::mat4& m) {
    glm::mat4 r = m;
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(glm::vec3(m[i]));
        if (len > 1e-6f) r[i] = glm::vec4(glm::vec3(m[i]) / len, 0.0f);
    }
    return r;
}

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

enum class Part { None, Body, Head, Hat, ArmL, ArmR, LegL, LegR };

Part PartFromName(const std::string& n) {
    if (n == "body") return Part::Body;
    if (n == "head") return Part::Head;
    if (n == "hat") return Part::Hat;
    if (n == "arm_l") return Part::ArmL;
    if (n == "arm_r") return Part::ArmR;
    if (n == "leg_l") return Part::LegL;
    if (n == "leg_r") return Part::LegR;
    return Part::None;
}

}  // namespace

struct SceneView::Impl {
    struct MeshItem {
        ComponentId id;
        bool resolved = false;
        MeshId mesh;
        bool brick = false;
        Part part = Part::None;
        ComponentId rig;  // the worker rig's animator, for parts
        glm::mat4 last{0.0f};
        int still = 0;
        bool drawn = false;
        bool mover = false;
    };
    struct RigPose {
        uint64_t frame = ~0ull;
        bool seen = false;
        glm::vec3 lastPos{0.0f};
        float speed = 0.0f;
        glm::mat4 rigWorld{1.0f};
        float legSwing = 0.0f, armL = 0.0f, armR = 0.0f, bob = 0.0f, breathe = 1.0f;
    };
    struct Puff {
        glm::vec3 pos;
        float birth;
        uint32_t seed;
    };
    struct Smoke {
        std::vector<Puff> puffs;
        double emitted = -1.0;  // game time up to which puffs are emitted
        uint32_t count = 0;
    };

    class Registry : public DrawRegistry {
    public:
        explicit Registry(Impl& impl) : impl_(impl) {}
        void Added(Component& c) override { impl_.Added(c); }
        void Removed(Component& c) override { impl_.Removed(c); }

    private:
        Impl& impl_;
    };

    explicit Impl(Renderer& r) : renderer(r), registry(*this) {}

    Renderer& renderer;
    Registry registry;
    Scene* scene = nullptr;
    SceneViewStats stats;

    std::vector<MeshItem> items;
    std::unordered_map<uint64_t, size_t> itemIndex;
    std::unordered_map<uint64_t, glm::mat4> batched;  // settled bricks, by renderer
    bool batchDirty = false;
    double nextSettle = 0.0;
    // This frame's mesh draws, and which of them are bricks ready to join the batch.
    struct PendingDraw {
        uint64_t key;
        MeshId mesh;
        glm::mat4 world;
        glm::vec4 tint;
        uint32_t flags;
    };
    std::vector<PendingDraw> pending;
    std::vector<size_t> settling;
    StaticBatchId brickBatch;
    std::vector<ComponentId> effects;
    std::unordered_map<uint64_t, size_t> effectIndex;
    std::unordered_map<uint64_t, Smoke> smoke;
    std::unordered_map<uint64_t, RigPose> rigs;
    std::unordered_map<std::string, MeshId> meshes;
    std::unordered_map<std::string, ImageId> images;
    ObjectRef cameraObject, canvasObject;
    // World labels of this frame, spread apart on the screen; when each was first seen.
    struct WorldLabel {
        const Text* text;
        GameObject* object;
        glm::vec3 position;
        float size;
        float age;
    };
    std::vector<WorldLabel> worldLabels;
    LabelSpreader spreader;
    std::unordered_map<uint64_t, double> labelBirth;
    ViewCamera camera;
    glm::vec2 canvasSize{720.0f, 1280.0f};  // the scene canvas, bottom-left origin
    float uiScale = 1.0f;                    // renderer canvas pixels per scene canvas pixel

    // ---- registry ----

    void Added(Component& c) {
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

    void RemoveItem(uint64_t key) {
        auto it = itemIndex.find(key);
        if (it == itemIndex.end()) return;
        const size_t i = it->second;
        itemIndex.erase(it);
        if (i + 1 != items.size()) {
            items[i] = items.back();
            itemIndex[items[i].id.Key()] = i;
        }
        items.pop_back();
    }

    void Removed(Component& c) {
        const uint64_t key = c.Id().Key();
        if (dynamic_cast<MeshRenderer*>(&c)) {
            RemoveItem(key);
            if (batched.erase(key)) batchDirty = true;
        } else if (dynamic_cast<ParticleEffect*>(&c)) {
            auto it = effectIndex.find(key);
            if (it == effectIndex.end()) return;
            const size_t i = it->second;
            effectIndex.erase(it);
            if (i + 1 != effects.size()) {
                effects[i] = effects.back();
                effectIndex[effects[i].Key()] = i;
            }
            effects.pop_back();
            smoke.erase(key);
        }
    }

    // ---- resources ----

    MeshId MeshFor(const std::string& name) {
        auto it = meshes.find(name);
        if (it != meshes.end()) return it->second;
        MeshId id;
        if (auto data = scene->GetResources().Load<MeshData>(name))
            id = renderer.CreateMesh(*data);
        else
            Log("mesh {} is not among the resources: not drawn", name);
        meshes[name] = id;
        return id;
    }

    ImageId ImageFor(const std::string& name) {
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
            Log("picture {} is not among the resources: drawn as a plain panel", name);
        }
        images[name] = id;
        return id;
    }

    void EnsureBrickBatch(const std::string& meshName) {
        if (brickBatch) return;
        // The brick's own colours: its lightest face colour and its darkest rim colour.
        glm::vec4 fill(0.83f, 0.39f, 0.23f, 1.0f), edge(0.66f, 0.28f, 0.16f, 1.0f);
        if (auto data = scene->GetResources().Load<MeshData>(meshName); data && !data->vertices.empty()) {
            fill = edge = data->vertices.front().color;
            for (const MeshVertex& v : data->vertices) {
                if (Luma(v.color) > Luma(fill)) fill = v.color;
                if (Luma(v.color) < Luma(edge)) edge = v.color;
            }
        }
        brickBatch = renderer.CreateBoxBatch(kBrickSize, fill, edge);
    }

    // ---- camera and lights ----

    bool FindCamera() {
        GameObject* o = cameraObject.Get();
        if (!o || !o->ActiveInHierarchy()) {
            o = scene->FindWithTag("MainCamera");
            cameraObject = o;
        }
        if (!o) return false;
        camera = ViewCameraOf(*o);
        return true;
    }

    Lighting Light() const {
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

    // ---- worker rig ----

    RigPose& Pose(Animator& a) {
        RigPose& p = rigs[a.Id().Key()];
        if (p.frame == scene->FrameCount()) return p;
        GameObject& rig = a.Object();
        const glm::vec3 pos = rig.Position();
        // 1. How fast the worker goes, from the change of its place (smoothed over a few frames).
        const float dt = scene->DeltaTime();
        if (p.seen && dt > 0.0f) {
            const glm::vec2 d(pos.x - p.lastPos.x, pos.z - p.lastPos.z);
            p.speed = glm::mix(p.speed, glm::length(d) / dt, 0.35f);
        }
        p.seen = true;
        p.lastPos = pos;
        p.frame = scene->FrameCount();
        p.rigWorld = rig.LocalToWorld();
        // 2. Carrying: arms forward under the stack.
        GameObject* root = rig.Parent() ? rig.Parent()->Parent() : nullptr;
        const bool carrying = root && root->ChildCount() > 1 && root->Child(1)->ChildCount() > 0;
        const float hold = carrying ? -1.25f : 0.0f;
        // 3. Walk, frozen or idle.
        const bool idle = a.GetBool("isIdle");
        const bool frozen = !idle && a.speed == 0.0f;
        const bool walking = !idle && (frozen || p.speed > 0.5f);
        const float t = float(scene->Time());
        if (walking) {
            const float phase = a.time * 9.0f;
            const float s = std::sin(phase);
            p.legSwing = 0.6f * s;
            p.armL = carrying ? hold + 0.08f * s : -0.7f * s;
            p.armR = carrying ? hold - 0.08f * s : 0.7f * s;
            p.bob = 0.05f * std::abs(std::cos(phase));
            p.breathe = 1.0f;
        } else {
            const float b = std::sin(t * 2.4f + float(a.Id().index));
            p.legSwing = 0.0f;
            p.armL = hold + 0.05f * b;
            p.armR = hold - 0.05f * b;
            p.bob = 0.0f;
            p.breathe = 1.0f + 0.025f * b;
        }
        return p;
    }

    glm::mat4 PartWorld(MeshItem& item, GameObject& o) {
        auto* a = static_cast<Animator*>(scene->GetComponent(item.rig));
        if (!a) return o.LocalToWorld();
        const RigPose& p = Pose(*a);
        glm::mat4 local = o.LocalMatrix();
        auto swing = [&](float angle) { return glm::rotate(local, angle, glm::vec3(1, 0, 0)); };
        switch (item.part) {
            case Part::LegL: local = swing(p.legSwing); break;
            case Part::LegR: local = swing(-p.legSwing); break;
            case Part::ArmL: local = swing(p.armL); break;
            case Part::ArmR: local = swing(p.armR); break;
            case Part::Body: local = glm::scale(local, glm::vec3(1.0f, p.breathe, 1.0f)); break;
            case Part::Head:
            case Part::Hat: local = glm::translate(glm::mat4(1.0f), glm::vec3(0, (p.breathe - 1.0f) * 0.6f, 0)) * local; break;
            case Part::None: break;
        }
        const float bob = (item.part == Part::LegL || item.part == Part::LegR) ? 0.0f : p.bob;
        return p.rigWorld * glm::translate(glm::mat4(1.0f), glm::vec3(0, bob, 0)) * local;
    }

    // ---- meshes ----

    void DrawMeshes() {
        // Every change of the batch redraws the cached shadow map and the kept picture, and a busy
        // crew settles a brick every few frames: so they are grouped. The draws wait until it is
        // known which bricks settle now, as those are drawn by the batch already.
        const bool settleNow = scene->Time() >= nextSettle;
        settling.clear();
        pending.clear();
        for (MeshItem& item : items) {
            auto* mr = static_cast<MeshRenderer*>(scene->GetComponent(item.id));
            if (!mr || !mr->IsActiveAndEnabled()) continue;
            GameObject& o = mr->Object();
            if (!item.resolved) {
                item.resolved = true;
                item.mesh = MeshFor(mr->mesh);
                item.brick = mr->batchAsBrick;
                if (item.brick) EnsureBrickBatch(mr->mesh);
                if (GameObject* parent = o.Parent())
                    if (auto* a = parent->GetComponent<Animator>(); a && a->controller == "worker") {
                        item.part = PartFromName(o.Name());
                        item.rig = a->Id();
                    }
            }
            if (!item.mesh) continue;
            const glm::mat4 world = item.part != Part::None ? PartWorld(item, o) : o.LocalToWorld();
            const bool moved = item.drawn && world != item.last;
            item.still = moved || !item.drawn ? 0 : item.still + 1;
            item.mover = item.mover || moved;
            item.drawn = true;
            item.last = world;
            // A laid brick that no longer collides (its collider gone or only a trigger) is finished.
            // It joins the building's batch once it has stayed put after its landing, or straight away
            // if it never moved (a restored building).
            bool finished = false;
            if (item.brick)
                if (GameObject* brick = o.Parent()) {
                    const auto* box = brick->GetComponent<Collider>();
                    finished = !box || box->isTrigger;
                }
            uint32_t flags = mr->castShadows ? kDrawCastShadow : kDrawNone;
            // What has not moved for a while casts into the cached shadow map and sits in the kept
            // picture. Moving once makes a mover for good, so a worker standing still for a while does
            // not flip in and out of them and redraw both each time.
            if (!item.mover && item.still >= kStaticFrames) flags |= kDrawStatic;
            const bool settles = finished && (!item.mover || item.still >= kSettleFrames);
            if (settles) settling.push_back(pending.size());
            pending.push_back({item.id.Key(), item.mesh, world, mr->tint, flags});
        }
        const bool settleAll = settleNow || settling.size() >= kSettleCrowd;
        if (settleAll) {
            nextSettle = scene->Time() + 0.5;
            for (size_t i : settling) {
                PendingDraw& d = pending[i];
                batched[d.key] = d.world;
                renderer.AddBox(brickBatch, Orthonormal(d.world));
                d.mesh = MeshId{};
            }
        }
        for (const PendingDraw& d : pending) {
            if (!d.mesh) continue;
            renderer.DrawMesh(d.mesh, d.world, d.tint, d.flags);
            ++stats.meshesDrawn;
        }
        if (settleAll)
            for (size_t i : settling) RemoveItem(pending[i].key);
        // The sale takes the laid bricks away: build the batch again from those left.
        if (batchDirty && brickBatch) {
            batchDirty = false;
            renderer.ClearBatch(brickBatch);
            for (const auto& [key, m] : batched) renderer.AddBox(brickBatch, Orthonormal(m));
            ++stats.batchRebuilds;
        }
        if (brickBatch && !batched.empty()) renderer.DrawBatch(brickBatch);
        stats.bricksBatched = int(batched.size());
    }

    // ---- particles ----

    void Particle(glm::vec3 p, float size, glm::vec4 c, bool additive, ParticleShape shape = ParticleShape::Soft,
                  float rotation = 0.0f) {
        renderer.DrawParticle(p, size, c, additive, shape, rotation);
        ++stats.particles;
    }

    void DrawSmoke(ParticleEffect& fx) {
        constexpr float kLife = 0.65f;
        Smoke& s = smoke[fx.Id().Key()];
        const double now = scene->Time();
        const glm::vec3 at = fx.Object().Position();
        // 1. Emit while playing, one puff per 1/rate of game time. 2. Age and drop old puffs. 3. Draw.
        if (fx.IsPlaying()) {
            const double step = 1.0 / double(std::max(fx.rate, 1.0f));
            if (s.emitted < 0.0 || s.emitted < now - 0.5) s.emitted = now - step;
            while (s.emitted + step <= now) {
                s.emitted += step;
                s.puffs.push_back({at, float(s.emitted), s.count++});
            }
        } else {
            s.emitted = -1.0;
        }
        std::erase_if(s.puffs, [&](const Puff& p) { return float(now) - p.birth > kLife; });
        for (const Puff& p : s.puffs) {
            const float age = float(now) - p.birth, k = age / kLife;
            const uint64_t seed = fx.Id().Key();
            const glm::vec3 drift((Hash01(seed, p.seed * 3) - 0.5f) * 0.8f, 0.9f, (Hash01(seed, p.seed * 3 + 1) - 0.5f) * 0.8f);
            Particle(p.pos + drift * age, 0.35f + 0.9f * k, glm::vec4(0.97f, 0.95f, 0.92f, 0.7f * (1.0f - k)), false);
        }
    }

    void DrawBills(ParticleEffect& fx) {
        const float age = float(scene->Time()) - fx.PlayStart();
        if (!fx.IsPlaying() || age < 0.0f) return;
        const glm::vec3 c = fx.Object().Position();
        const uint64_t seed = fx.Id().Key();
        const float fade = glm::clamp((fx.duration - age) / 0.4f, 0.0f, 1.0f);
        if (age < 0.3f) Particle(c, 3.5f * (0.5f + age * 2.0f), glm::vec4(0.6f, 1.0f, 0.55f, 0.8f * (1.0f - age / 0.3f)), true);
        const int n = std::clamp(int(fx.rate * 0.45f), 12, 48);
        for (int i = 0; i < n; ++i) {
            const float a = Hash01(seed, uint32_t(i * 4)) * 2.0f * kPi;
            const float h = 2.0f + 3.5f * Hash01(seed, uint32_t(i * 4 + 1));
            const float up = 3.0f + 6.0f * Hash01(seed, uint32_t(i * 4 + 2));
            // Bills flutter: strong air drag, a slow fall.
            const float drag = 1.0f - std::exp(-2.2f * age);
            glm::vec3 p = c + glm::vec3(std::cos(a) * h, up, std::sin(a) * h) * (drag / 2.2f);
            p.y -= 1.6f * age * age;
            p.y = std::max(p.y, 0.05f);
            const float spin = Hash01(seed, uint32_t(i * 4 + 3)) * 6.0f + age * (3.0f + float(i % 5));
            Particle(p, 0.55f, glm::vec4(0.33f, 0.78f, 0.35f, fade), false, ParticleShape::Bill, spin);
        }
    }

    void DrawFire(ParticleEffect& fx) {
        const float age = float(scene->Time()) - fx.PlayStart();
        if (!fx.IsPlaying() || age < 0.0f) return;
        const glm::vec3 c = fx.Object().Position() + glm::vec3(0, 0.9f, 0);
        const uint64_t seed = fx.Id().Key();
        // 1. The fireball: grows fast, cools from yellow to red and fades. Blended flames keep their colour
        //    on the bright sand; a small additive core gives the flash.
        const float k = glm::clamp(age / 0.55f, 0.0f, 1.0f);
        if (k < 1.0f) {
            const glm::vec4 hot(1.0f, 0.72f, 0.15f, 1.0f), cool(0.93f, 0.25f, 0.06f, 1.0f);
            for (int i = 0; i < 7; ++i) {
                const float a = float(i) / 7.0f * 2.0f * kPi;
                const glm::vec3 off(std::cos(a) * 0.7f * k, 0.4f * std::sin(a * 2.0f) * k + 0.3f * k, std::sin(a) * 0.7f * k);
                glm::vec4 col = glm::mix(hot, cool, k);
                col.w = 0.95f * (1.0f - k * k);
                Particle(c + off, 1.1f + 1.8f * k, col, false);
            }
            Particle(c, 1.6f * (0.5f + k), glm::vec4(1.0f, 0.8f, 0.3f, 0.9f * (1.0f - k)), true);
        }
        // 2. A ring of flame along the ground, spreading out.
        const float rk = glm::clamp(age / 0.5f, 0.0f, 1.0f);
        if (rk < 1.0f)
            for (int i = 0; i < 18; ++i) {
                const float a = float(i) / 18.0f * 2.0f * kPi;
                const float r = 0.4f + 2.2f * (1.0f - (1.0f - rk) * (1.0f - rk));
                Particle(c + glm::vec3(std::cos(a) * r, -0.6f, std::sin(a) * r), 0.6f,
                         glm::vec4(1.0f, 0.45f, 0.08f, 1.0f - rk), false, ParticleShape::Disc);
            }
        // 3. Sparks: thrown up and out, falling back.
        for (int i = 0; i < 30; ++i) {
            const float life = 0.45f + 0.45f * Hash01(seed, uint32_t(i * 5));
            if (age > life) continue;
            const float a = Hash01(seed, uint32_t(i * 5 + 1)) * 2.0f * kPi;
            const float h = 2.5f + 4.0f * Hash01(seed, uint32_t(i * 5 + 2));
            const float up = 2.0f + 5.0f * Hash01(seed, uint32_t(i * 5 + 3));
            const glm::vec3 p = c + glm::vec3(std::cos(a) * h, up, std::sin(a) * h) * age + glm::vec3(0, -6.0f * age * age, 0);
            Particle(p, 0.18f, glm::vec4(1.0f, 0.78f, 0.2f, 1.0f - age / life), false, ParticleShape::Disc);
        }
        // 4. A little dark smoke once the flash is gone.
        if (age > 0.25f)
            for (int i = 0; i < 6; ++i) {
                const float sk = glm::clamp((age - 0.25f) / 0.75f, 0.0f, 1.0f);
                const float a = float(i) * 1.7f;
                Particle(c + glm::vec3(std::cos(a) * 0.8f, 0.5f + 1.2f * sk, std::sin(a) * 0.8f), 0.9f + 1.2f * sk,
                         glm::vec4(0.35f, 0.32f, 0.3f, 0.45f * (1.0f - sk)), false);
            }
    }

    void DrawEffects() {
        for (ComponentId id : effects) {
            auto* fx = static_cast<ParticleEffect*>(scene->GetComponent(id));
            if (!fx || !fx->IsActiveAndEnabled()) continue;
            if (fx->style == "smoke")
                DrawSmoke(*fx);
            else if (fx->style == "bills")
                DrawBills(*fx);
            else if (fx->style == "fire")
                DrawFire(*fx);
        }
    }

    // ---- world labels ----

    void CollectWorldLabel(const Text& t, GameObject& o) {
        if (t.text.empty()) return;
        const glm::vec3 p = o.Position();
        const float depth = glm::dot(p - camera.position, camera.Forward());
        if (depth <= camera.nearZ) return;
        // The label's world height (font size / 100) seen from here, in canvas pixels.
        const float canvasH = renderer.CanvasSize().y;
        const float worldH = t.fontSize / 100.0f * std::abs(o.LossyScale().y);
        const float px = worldH * canvasH * 0.5f / (std::tan(camera.fovY * 0.5f) * depth);
        if (px < 4.0f) return;
        const uint64_t key = o.Id().Key();
        const double now = scene->Time();
        const double birth = labelBirth.try_emplace(key, now).first->second;
        worldLabels.push_back({&t, &o, p, std::min(px * 1.6f, 72.0f), float(now - birth)});
    }

    // Money popups: when a big worker lays 27 bricks in a second, their labels would pile into one
    // smear. Each keeps its text and its point, pops in, and is nudged to a free spot nearby; a crowd
    // of them is drawn a little smaller.
    void DrawWorldLabels() {
        worldLabels.clear();
        // Labels float at the top of the tree (money popups); bricks and crew sit deeper and are skipped.
        scene->ForEachObject([&](GameObject& o) {
            if (o.Parent() || !o.ActiveInHierarchy()) return;
            if (auto* t = o.GetComponent<Text>(); t && t->worldSpace && t->Enabled()) CollectWorldLabel(*t, o);
            for (int i = 0; i < o.ChildCount(); ++i) {
                GameObject* c = o.Child(i);
                if (!c->ActiveInHierarchy()) continue;
                if (auto* t = c->GetComponent<Text>(); t && t->worldSpace && t->Enabled()) CollectWorldLabel(*t, *c);
            }
        });
        spreader.Begin();
        const glm::vec2 screen = renderer.CanvasSize();
        spreader.bounds = {0.0f, 0.0f, screen.x, screen.y};
        for (const WorldLabel& l : worldLabels)
            spreader.Add(l.object->Id().Key(), glm::vec2(renderer.WorldToCanvas(l.position)),
                         renderer.MeasureText(l.text->text, l.size));
        spreader.Solve();
        for (size_t i = 0; i < worldLabels.size(); ++i) {
            const WorldLabel& l = worldLabels[i];
            // Pop in: up past full size in a tenth of a second, then settle.
            const float a = l.age;
            const float pop = a < 0.1f ? 0.55f + 0.55f * (a / 0.1f) : a < 0.2f ? 1.1f - 0.1f * ((a - 0.1f) / 0.1f) : 1.0f;
            TextStyle s;
            s.size = l.size * spreader.Scale() * pop;
            s.color = l.text->color;
            s.outlineColor = l.text->outline;
            s.outlineWidth = std::max(2.0f, s.size * 0.11f);
            s.anchor = {0.5f, 0.5f};
            const glm::vec2 at = glm::vec2(renderer.WorldToCanvas(l.position));
            renderer.DrawWorldText(l.text->text, l.position, s, spreader.Centre(i) - at);
        }
        // Forget the labels that are gone.
        if (labelBirth.size() > 2 * worldLabels.size() + 16) {
            std::unordered_map<uint64_t, double> alive;
            for (const WorldLabel& l : worldLabels) alive[l.object->Id().Key()] = labelBirth[l.object->Id().Key()];
            labelBirth.swap(alive);
        }
    }

    // ---- interface ----

    // Canvas points map as p -> offset + p * scale before the flip to the renderer's top-left pixels;
    // a button's pulse and squash scale its whole subtree about its centre.
    struct UiContext {
        glm::vec2 offset{0.0f};
        float scale = 1.0f;
        bool grey = false;
        glm::vec4 outline{0.0f};  // a button's darker shade for the outlines of its labels
    };

    ScreenRect ToScreen(glm::vec4 rc, const UiContext& ctx) const {
        const glm::vec2 min = ctx.offset + glm::vec2(rc.x, rc.y) * ctx.scale;
        const glm::vec2 size = glm::vec2(rc.z, rc.w) * ctx.scale;
        return {{min.x * uiScale, (canvasSize.y - (min.y + size.y)) * uiScale}, size * uiScale};
    }

    float ButtonScale(const Button& b, GameObject& o) const {
        const float t = float(scene->Time());
        float s = 1.0f;
        if (auto* a = o.GetComponent<Animator>())
            if (a->GetBool("isWorker") || a->GetBool("isMerge") || a->GetBool("isIncome"))
                s *= 1.0f + 0.03f * std::sin(t * 5.0f + float(o.Id().index));
        // Squash on press: a quick dip that springs back.
        const float u = t - b.pressTime;
        if (u >= 0.0f && u < 0.45f) s *= 1.0f - 0.13f * std::exp(-7.0f * u) * std::cos(16.0f * u);
        return s;
    }

    void DrawImage(const Image& img, GameObject& o, const ScreenRect& r, const UiContext& ctx, bool isButton) {
        const glm::vec4 color = ctx.grey ? Greyed(img.color) : img.color;
        if (r.size.x <= 0.0f || r.size.y <= 0.0f || color.w <= 0.0f) return;
        const float radius = img.cornerRadius * ctx.scale * uiScale;
        if (!img.picture.empty()) {
            if (ImageId id = ImageFor(img.picture)) {
                // A round picture (the stage badge) sits on a white disc with a rim.
                if (img.cornerRadius > 0.0f && !isButton && img.picture != "bill") {
                    RectStyle badge;
                    badge.fill = glm::vec4(1.0f);
                    badge.radius = radius;
                    badge.borderWidth = 4.0f * uiScale;
                    badge.borderColor = glm::vec4(0.95f, 0.62f, 0.19f, 1.0f);
                    badge.shadowOffset = {0.0f, 4.0f * uiScale};
                    renderer.DrawRoundedRect(r, badge);
                    const glm::vec2 inset = r.size * 0.16f;
                    renderer.DrawImage(id, {r.min + inset, r.size - 2.0f * inset}, ctx.grey ? Greyed(color) : color);
                    return;
                }
                if (img.picture == "bill") {
                    RectStyle shade;
                    shade.fill = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
                    shade.radius = 6.0f * uiScale;
                    shade.shadowOffset = {0.0f, 5.0f * uiScale};
                    shade.shadowColor = {0.0f, 0.1f, 0.0f, 0.35f};
                    renderer.DrawRoundedRect(r, shade);
                }
                const bool fill = img.fillAmount < 1.0f;
                renderer.DrawImage(id, r, ctx.grey ? glm::vec4(0.92f, 0.92f, 0.94f, color.w) : color,
                                   fill ? img.fillAmount : 1.0f, fill ? FillMode::Horizontal : FillMode::None);
                return;
            }
        }
        RectStyle s;
        s.fill = color;
        s.radius = radius;
        s.shadowColor.w = 0.0f;
        ScreenRect rect = r;
        if (o.Name() == "Slider") {
            // The progress fill: a glossy pill growing from the left.
            const float f = glm::clamp(img.fillAmount, 0.0f, 1.0f);
            if (f <= 0.0f) return;
            rect.size.x = std::max(rect.size.x * f, std::min(rect.size.x, 2.0f * radius));
            s.gloss = 0.9f;
        } else if (isButton) {
            s.borderWidth = 5.0f * uiScale;
            s.borderColor = glm::vec4(1.0f);
            s.gloss = 0.75f;
            s.shadowOffset = {0.0f, 10.0f * uiScale * ctx.scale};
            s.shadowBlur = 2.0f;
            s.shadowColor = glm::vec4(glm::vec3(color) * 0.55f, 0.95f);
        } else if (color.w > 0.6f && radius > 0.0f) {
            s.borderWidth = 3.0f * uiScale;
            s.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.9f);
            s.shadowColor = {0.0f, 0.0f, 0.0f, 0.2f};
            s.shadowOffset = {0.0f, 4.0f * uiScale};
        }
        renderer.DrawRoundedRect(rect, s);
    }

    void DrawText(const Text& t, GameObject& o, const ScreenRect& r, const UiContext& ctx) {
        if (t.text.empty()) return;
        // The text scales with its object, as its rectangle does (a button shrinking away).
        float size = t.fontSize * t.fitScale * std::abs(o.LossyScale().y) * ctx.scale * uiScale;
        if (size < 1.0f) return;
        // Numbers never spill out of their box: shrink to fit.
        const glm::vec2 m = renderer.MeasureText(t.text, size);
        if (r.size.x > 0.0f && m.x > r.size.x * 0.98f) size *= r.size.x * 0.98f / m.x;
        TextStyle s;
        s.size = size;
        s.color = t.color;
        s.outlineColor = ctx.outline.w > 0.0f ? ctx.outline : t.outline;
        if (ctx.grey) s.outlineColor = glm::vec4(0.45f, 0.47f, 0.5f, 1.0f);
        s.outlineWidth = std::max(2.0f, size * 0.1f);
        glm::vec2 at = r.min + r.size * 0.5f;
        s.anchor = {0.5f, 0.5f};
        if (t.align == Text::Align::Left) {
            at.x = r.min.x;
            s.anchor.x = 0.0f;
        } else if (t.align == Text::Align::Right) {
            at.x = r.min.x + r.size.x;
            s.anchor.x = 1.0f;
        }
        renderer.DrawText(t.text, at, s);
    }

    // A tap's ring: grows fast and slows (ease-out), thins and fades; sparks fly out and fall away.
    void DrawRipple(const Ripple& rp, GameObject& o, const UiContext& ctx) {
        const float u = float(scene->Time() - rp.birth) / std::max(rp.duration, 1e-3f);
        if (u < 0.0f || u >= 1.0f) return;
        const glm::vec3 p = o.Position();
        const float grow = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
        const float radius = rp.radius * (0.25f + 0.75f * grow);
        const float fade = 1.0f - u * u;
        RectStyle ring;
        ring.fill = glm::vec4(glm::vec3(rp.color), rp.color.w * 0.18f * fade);
        ring.radius = radius * ctx.scale * uiScale;
        ring.borderWidth = std::max(1.5f, (7.0f - 5.0f * u)) * uiScale;
        ring.borderColor = glm::vec4(glm::vec3(rp.color), rp.color.w * fade);
        ring.shadowColor.w = 0.0f;
        renderer.DrawRoundedRect(ToScreen({p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius}, ctx), ring);
        for (int i = 0; i < rp.sparks; ++i) {
            const float a = (float(i) + 0.5f * Hash01(o.Id().Key(), uint32_t(i))) / float(rp.sparks) * 2.0f * kPi;
            const float d = radius * (0.9f + 0.5f * grow);
            const float s = 9.0f * (1.0f - u);
            if (s < 1.0f) continue;
            RectStyle dot;
            dot.fill = glm::vec4(1.0f, 0.9f, 0.45f, fade);
            dot.radius = 0.5f * s * ctx.scale * uiScale;
            dot.shadowColor.w = 0.0f;
            const glm::vec2 c(p.x + std::cos(a) * d, p.y + std::sin(a) * d);
            renderer.DrawRoundedRect(ToScreen({c.x - 0.5f * s, c.y - 0.5f * s, s, s}, ctx), dot);
        }
    }

    void DrawUi(GameObject& o, UiContext ctx) {
        if (!o.ActiveInHierarchy()) return;
        const auto* rect = o.GetComponent<UiRect>();
        const glm::vec4 rc = rect ? rect->CanvasRect() : glm::vec4(o.Position().x, o.Position().y, 0.0f, 0.0f);
        const auto* button = o.GetComponent<Button>();
        if (button && rect) {
            const float s = ButtonScale(*button, o);
            const glm::vec2 c(rc.x + 0.5f * rc.z, rc.y + 0.5f * rc.w);
            ctx.offset += c * (1.0f - s) * ctx.scale;
            ctx.scale *= s;
            ctx.grey = ctx.grey || !button->interactable;
        }
        const ScreenRect r = ToScreen(rc, ctx);
        if (const auto* img = o.GetComponent<Image>(); img && img->Enabled()) {
            DrawImage(*img, o, r, ctx, button != nullptr);
            if (button) ctx.outline = glm::vec4(glm::vec3(img->color) * 0.5f, 1.0f);
        }
        if (const auto* t = o.GetComponent<Text>(); t && t->Enabled() && !t->worldSpace) DrawText(*t, o, r, ctx);
        if (const auto* rp = o.GetComponent<Ripple>(); rp && rp->Enabled()) DrawRipple(*rp, o, ctx);
        for (int i = 0; i < o.ChildCount(); ++i) DrawUi(*o.Child(i), ctx);
    }

    void DrawInterface(const ScreenLayout& screen) {
        GameObject* c = canvasObject.Get();
        if (!c || !c->ActiveInHierarchy()) {
            c = scene->FindWithTag("Canvas");
            canvasObject = c;
        }
        if (!c) return;
        // The renderer's canvas and the scene's follow the same rule, so one scene pixel is one
        // renderer pixel; the measure is in scene pixels.
        uiScale = renderer.CanvasSize().x / std::max(screen.canvasSize.x, 1.0f);
        LayoutCanvas(*c, screen, [this](std::string_view text, float size) {
            return renderer.MeasureText(text, size * uiScale) / uiScale;
        });
        if (auto* canvas = c->GetComponent<Canvas>()) canvasSize = canvas->size;
        for (int i = 0; i < c->ChildCount(); ++i) DrawUi(*c->Child(i), UiContext{});
    }
};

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
    if (v.brickBatch) v.renderer.ClearBatch(v.brickBatch);
    // Meshes and pictures came from this scene's resources.
    for (auto& [name, id] : v.meshes)
        if (id) v.renderer.DestroyMesh(id);
    for (auto& [name, id] : v.images)
        if (id) v.renderer.DestroyImage(id);
    v.meshes.clear();
    v.images.clear();
    v.cameraObject = ObjectRef();
    v.canvasObject = ObjectRef();
}

void SceneView::Draw(glm::ivec2 drawable, const std::function<void(Renderer&)>& overlay) {
    Draw(FitScreen(drawable), overlay);
}

void SceneView::Draw(const ScreenLayout& screen, const std::function<void(Renderer&)>& overlay) {
    Impl& v = *impl_;
    if (!v.scene) return;
    v.stats.meshesDrawn = 0;
    v.stats.particles = 0;
    v.FindCamera();
    v.renderer.BeginFrame(screen.drawable, screen.view, v.camera, v.Light());
    v.DrawMeshes();
    v.DrawEffects();
    v.DrawWorldLabels();
    v.DrawInterface(screen);
    if (overlay) overlay(v.renderer);
    v.renderer.EndFrame();
}

const SceneViewStats& SceneView::Stats() const { return impl_->stats; }

}  // namespace engine
