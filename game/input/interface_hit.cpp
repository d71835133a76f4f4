/*
 * Converts a window pixel position to canvas coordinates and ray casts the interface there, where
 * a single hit is enough.
 */
#include "game/input/interface_hit.h"

#include "engine/ui/ui.h"

namespace brick {

bool PointerOverInterface(engine::Scene& scene, glm::vec2 pixels, glm::vec2 viewportPixels) {
    engine::GameObject* canvasObject = scene.FindWithTag("Canvas");
    engine::Canvas* canvas = canvasObject ? canvasObject->GetComponent<engine::Canvas>() : nullptr;
    // A tagged object without a Canvas component also ends here, since the conversion below needs
    // its size.
    if (!canvas) return false;
    const glm::vec2 point = engine::PointerToCanvas(pixels, viewportPixels, canvas->size);
    return !engine::RaycastUi(scene, point).empty();
}

}  // namespace brick
