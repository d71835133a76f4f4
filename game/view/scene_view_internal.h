#pragma once
// The view's state, shared by its files; used only inside game/view.
//   scene_view.cpp    following the scene's renderers and effects, resources, camera and light, a frame
//   world_meshes.cpp  meshes, the crew's rig, the laid bricks' batch and what counts as settled
//   effects.cpp       smoke, the sale's bills, the fire and the finished building's confetti
//   world_labels.cpp  money popups: placed apart, popping in
//   interface.cpp     the canvas: panels, pictures, texts, the buttons' pulse, squash and grey, taps
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/core/scene.h"
#include "engine/render/label_spread.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/view/batch_groups.h"
#include "game/view/scene_view.h"

namespace brick {

using engine::Animator;
using engine::Button;
using engine::Canvas;
using engine::Component;
using engine::ComponentId;
using engine::DrawRegistry;
using engine::FillMode;
using engine::GameObject;
using engine::Image;
using engine::ImageId;
using engine::LabelSpreader;
using engine::Lighting;
using engine::MeshData;
using engine::MeshId;
using engine::MeshRenderer;
using engine::MeshVertex;
using engine::ObjectRef;
using engine::ParticleEffect;
using engine::ParticleShape;
using engine::Picture;
using engine::RectStyle;
using engine::Renderer;
using engine::Ripple;
using engine::Scene;
using engine::ScreenLayout;
using engine::ScreenRect;
using engine::StaticBatchId;
using engine::Text;
using engine::TextStyle;
using engine::UiRect;
using engine::ViewCamera;

inline constexpr float kPi = 3.14159265f;

// Deterministic noise for particles: the same effect looks the same in every run.
inline float Hash01(uint64_t a, uint32_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + uint64_t(b) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return float(x & 0xFFFFFF) / float(0x1000000);
}

inline float Luma(glm::vec4 c) { return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z; }

// The parts of a worker's model the walk cycle moves, by the names the models give them.
enum class Part { None, Body, Head, Hat, ArmL, ArmR, LegL, LegR };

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
    struct ShownLabel {
        size_t label;  // in worldLabels
        float fade;
    };
    std::vector<ShownLabel> shown;  // this frame's labels still showing
    LabelSpreader spreader;
    std::unordered_map<uint64_t, double> labelBirth;
    ViewCamera camera;
    glm::vec2 canvasSize{720.0f, 1280.0f};  // the scene canvas, bottom-left origin
    float uiScale = 1.0f;                    // renderer canvas pixels per scene canvas pixel
    bool worldLabelsShown = true;

    // scene_view.cpp: the renderers and effects the scene reports, resources, camera and light.
    void Added(Component& c);
    void RemoveItem(uint64_t key);
    void Removed(Component& c);
    MeshId MeshFor(const std::string& name);
    ImageId ImageFor(const std::string& name);
    bool FindCamera();
    Lighting Light() const;

    // world_meshes.cpp
    void EnsureBrickBatch(const std::string& meshName);
    RigPose& Pose(Animator& a);
    glm::mat4 PartWorld(MeshItem& item, GameObject& o);
    void DrawMeshes();

    // effects.cpp
    void Particle(glm::vec3 p, float size, glm::vec4 c, bool additive, ParticleShape shape = ParticleShape::Soft,
                  float rotation = 0.0f);
    void DrawSmoke(ParticleEffect& fx);
    void DrawBills(ParticleEffect& fx);
    void DrawFire(ParticleEffect& fx);
    void DrawConfetti(ParticleEffect& fx);
    void DrawEffects();

    // world_labels.cpp
    void CollectWorldLabel(const Text& t, GameObject& o);
    void LabelRoom();
    void DrawWorldLabels();

    // interface.cpp. Canvas points map as p -> offset + p * scale before the flip to the renderer's
    // top-left pixels; a button's pulse and squash scale its whole subtree about its centre.
    struct UiContext {
        glm::vec2 offset{0.0f};
        float scale = 1.0f;
        bool grey = false;
        glm::vec4 outline{0.0f};  // a button's darker shade for the outlines of its labels
    };
    ScreenRect ToScreen(glm::vec4 rc, const UiContext& ctx) const;
    float ButtonScale(const Button& b, GameObject& o) const;
    void DrawImage(const Image& img, GameObject& o, const ScreenRect& r, const UiContext& ctx, bool isButton);
    void DrawText(const Text& t, GameObject& o, const ScreenRect& r, const UiContext& ctx);
    void DrawRipple(const Ripple& rp, GameObject& o, const UiContext& ctx);
    void DrawUi(GameObject& o, UiContext ctx);
    void DrawSideFades(const ScreenLayout& screen);
    void DrawInterface(const ScreenLayout& screen);
    static constexpr float kSideFade = 72.0f;  // canvas pixels of yard fading into a column's backdrop
    std::array<ImageId, 2> sideFades{};
    glm::ivec3 sideFadeKey{0};
};

}  // namespace brick
