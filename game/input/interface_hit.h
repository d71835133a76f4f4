#pragma once
// Whether a pointer position lies on the interface, shared by the camera's drag test and the headless
// player's choice of a tap point.
#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace brick {

// True when a ray cast target of the interface lies under `pixels` (window pixels, origin top-left).
// The canvas is the active object tagged "Canvas"; without one there is no interface to be over.
bool PointerOverInterface(engine::Scene& scene, glm::vec2 pixels, glm::vec2 viewportPixels);

}  // namespace brick
