#pragma once
// Keeps the building and the truck in the free part of the screen, between the top group and the
// buttons, for every screen shape, every stage and every turn of the orbit. Only the camera's field of
// view and lens shift change: its place and tilt stay the orbit's (CameraMovement), so a drag and
// the framing never fight. Runs after the orbit each frame. A new screen snaps; while the camera
// turns (a drag) the framing follows it frame by frame, so the truck never leaves the picture; a new
// building or the end of a turn eases in. While the crew stands still around a finished building, the
// workers standing by the yard are framed where they stand too (one far out does not shrink it all).
#include <array>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/scene.h"

namespace brick {

class GameManager;

class CameraFraming : public engine::Cloneable<CameraFraming> {
public:
    GameManager* manager = nullptr;              // for the level, hence the stage
    engine::ObjectRef cam;                       // the camera object (with engine::Camera)
    std::array<engine::ObjectRef, 5> buildings;  // each stage's finished building; it and the stage's
                                                 // site objects (GameManager) are framed
    engine::ObjectRef truck;                     // framed whole
    std::vector<engine::ObjectRef> standPlaces;  // where workers stand, framed with a worker's height
    std::array<engine::ObjectRef, 5> crewParents;  // the tiers' parents: the idle crew, framed in a sale
    engine::ObjectRef canvas;
    std::vector<engine::ObjectRef> above;        // interface the framed points stay below (the top group)
    std::vector<engine::ObjectRef> below;        // and above (the buttons)
    float margin = 24.0f;                        // canvas pixels between the points and that interface
    float minFovYDegrees = 20.0f, maxFovYDegrees = 72.0f;
    float easeRate = 8.0f;                       // per second: how fast a change of framing eases in

    void OnFrame() override;

    // The points framed now (world space), and the part of the screen they go into (normalised device
    // coordinates x0, y0, x1, y1). Public for the tests, which project the points themselves.
    std::vector<glm::vec3> FramedPoints();
    glm::vec4 FreeBand() const;

private:
    struct Box {
        glm::vec3 lo{0.0f}, hi{0.0f};
    };
    std::optional<Box> MeshBounds(engine::GameObject& root) const;
    std::array<std::optional<Box>, 5> buildingBounds_;
    std::array<bool, 5> measured_{};
    bool framed_ = false;
    float tanHalf_ = 0.0f;
    glm::vec2 shift_{0.0f};
    glm::vec4 lastSafe_{0.0f};
    float lastAspect_ = 0.0f;
    glm::quat lastTurn_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace brick
