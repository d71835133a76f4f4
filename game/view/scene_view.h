#pragma once
// The game's look, drawn from its scene through the engine's renderer: the meshes (laid bricks merged
// into one box batch once they have settled), the crew's walk cycle, the smoke, bills and fire, the
// money popups spread apart, and the interface under the canvas with its buttons' pulse and squash.
// It only reads the scene (apart from the canvas layout, which places anchored elements for the
// window's size), so a game runs the same with or without it.
#include <functional>
#include <memory>

#include <glm/glm.hpp>

#include "engine/ui/ui.h"

namespace engine {
class Renderer;
class Scene;
}  // namespace engine

namespace brick {

struct SceneViewStats {
    int meshesDrawn = 0;    // instanced mesh draws recorded this frame
    int bricksBatched = 0;  // settled bricks in the building's box batch
    int particles = 0;
    int batchRebuilds = 0;  // since Attach
    // Meshes drawn as scenery this frame (they cast into the cached shadow map). None in the first
    // frames after Attach, before anything has stood still long enough: those frames lack the
    // scenery's shadows.
    int sceneryMeshes = 0;
};

class SceneView {
public:
    explicit SceneView(engine::Renderer& renderer);
    ~SceneView();
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    // Starts drawing this scene (before or after its first frame) and follows its renderers from now
    // on. Detach (or the destructor) must run while the scene still exists.
    void Attach(engine::Scene& scene);
    void Detach();

    // One frame: BeginFrame, the world, effects, labels, the interface, then `overlay` (drawn last, in
    // canvas pixels, top-left origin) and EndFrame. The canvas is laid out for the screen first; the
    // first form fills the whole drawable, with no safe-area insets.
    void Draw(glm::ivec2 drawable, const std::function<void(engine::Renderer&)>& overlay = {});
    void Draw(const engine::ScreenLayout& screen, const std::function<void(engine::Renderer&)>& overlay = {});

    const SceneViewStats& Stats() const;

    // Off: the frames leave the world labels (money popups) out, and keep no trace of them, so the
    // picture under them can be compared with the one that has them. On by default.
    void ShowWorldLabels(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brick
