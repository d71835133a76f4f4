#pragma once
// Draws an engine::Scene with the renderer: meshes (laid bricks merged into one box batch), the worker
// walk cycle, particle effects, world labels and the interface under the canvas. It only reads the
// scene (apart from the canvas layout, which places anchored elements for the window's size), so a
// game runs the same with or without it.
#include <functional>
#include <memory>

#include <glm/glm.hpp>

#include "engine/ui/ui.h"

namespace engine {

class Renderer;
class Scene;

struct SceneViewStats {
    int meshesDrawn = 0;    // instanced mesh draws recorded this frame
    int bricksBatched = 0;  // settled bricks in the building's box batch
    int particles = 0;
    int batchRebuilds = 0;  // since Attach
};

class SceneView {
public:
    explicit SceneView(Renderer& renderer);
    ~SceneView();
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    // Starts drawing this scene (before or after its first frame) and follows its renderers from now
    // on. Detach (or the destructor) must run while the scene still exists.
    void Attach(Scene& scene);
    void Detach();

    // One frame: BeginFrame, the world, effects, labels, the interface, then `overlay` (drawn last, in
    // canvas pixels, top-left origin) and EndFrame. The canvas is laid out for the screen first; the
    // first form fills the whole drawable, with no safe-area insets.
    void Draw(glm::ivec2 drawable, const std::function<void(Renderer&)>& overlay = {});
    void Draw(const ScreenLayout& screen, const std::function<void(Renderer&)>& overlay = {});

    const SceneViewStats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
