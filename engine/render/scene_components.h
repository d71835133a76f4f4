#pragma once
// What the scene tells the renderer: meshes on objects, particle effects, the camera. Plain state;
// the drawing side reads it every frame.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/render/camera.h"

namespace engine {

// The drawing side's list of what to draw, kept current by the components themselves (enable and
// disable), so a frame never walks the whole scene. Headless runs have none: then a component's
// enable costs one lookup and nothing else.
class DrawRegistry : public SceneSystem {
public:
    virtual void Added(Component& component) = 0;
    virtual void Removed(Component& component) = 0;
};

// Draws a named mesh with the object's world transform. Disabled = not drawn.
class MeshRenderer : public Cloneable<MeshRenderer> {
public:
    std::string mesh;
    glm::vec4 tint{1.0f};
    bool castShadows = true;
    // Nonzero: one of a group of equal boxes that the drawing side may merge into one batch once it
    // stands still, instead of drawing it on its own. What a group is belongs to the drawing side.
    int batchGroup = 0;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
    void OnEnable() override {
        if (auto* r = GetScene().GetSystem<DrawRegistry>()) r->Added(*this);
    }
    void OnDisable() override {
        if (auto* r = GetScene().GetSystem<DrawRegistry>()) r->Removed(*this);
    }
};

// A particle effect. A one-shot effect plays on creation and removes its object when it is done.
class ParticleEffect : public Cloneable<ParticleEffect> {
public:
    std::string style;  // the look, by a name the drawing side knows
    float duration = 1.0f;
    float rate = 20.0f;  // particles per second while playing
    bool playOnStart = false;
    bool oneShot = false;
    void Play() {
        if (!playing_) playStart_ = float(Time());
        playing_ = true;
    }
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    float PlayStart() const { return playStart_; }
    void OnEnable() override {
        if (auto* r = GetScene().GetSystem<DrawRegistry>()) r->Added(*this);
    }
    void OnDisable() override {
        if (auto* r = GetScene().GetSystem<DrawRegistry>()) r->Removed(*this);
    }
    void OnStart() override {
        if (playOnStart) Play();
        if (oneShot) GetScene().Destroy(&Object(), duration);
    }
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }

private:
    bool playing_ = false;
    float playStart_ = 0.0f;
};

class Camera : public Cloneable<Camera> {
public:
    float fovYDegrees = 40.0f;
    float nearPlane = 0.5f;
    float farPlane = 200.0f;
    glm::vec2 lensShift{0.0f};  // see ViewCamera::shift
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

// The renderer's camera for a scene object with a Camera: scene objects look along their +z, the
// renderer's camera along its -z. Everything that turns world points into screen points uses this.
inline ViewCamera ViewCameraOf(const GameObject& o) {
    const auto* cam = o.GetComponent<Camera>();
    ViewCamera c = SceneCameraView(o.Position(), o.Rotation(), cam ? cam->fovYDegrees : 40.0f,
                                   cam ? cam->nearPlane : 0.5f, cam ? cam->farPlane : 200.0f);
    c.shift = cam ? cam->lensShift : glm::vec2(0.0f);
    return c;
}

}  // namespace engine
