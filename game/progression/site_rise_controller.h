#pragma once
// A stage's site objects (foundation and scaffolding) shown by a sale: they wait while the sold
// building is still in the air on its way to the truck, so they never pop in under it, then spring up
// out of the ground. Sits on the stage's site objects and hears their switching on. Only how things
// look changes: the sale itself switches the site objects, and the foundation and scaffolding are
// pictures only (no collider, no brick point).
#include <array>

#include "engine/core/scene.h"

namespace brick {

class GameManager;

class SiteRiseController : public engine::Cloneable<SiteRiseController> {
public:
    GameManager* manager = nullptr;
    std::array<engine::ObjectRef, 5> buildings;  // each stage's finished building (it rides the truck)
    float riseSeconds = 0.5f;                    // the spring out of the ground
    float longestWait = 2.0f;                    // shown at the latest this long after switched on

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    // True while a finished building rides above the truck's load point (jumping onto it).
    bool BuildingInTheAir() const;

private:
    void SetLook(glm::vec3 scale);
    double shownAt_ = -1.0;  // while it waits or springs up: when the sale switched it on
    double risingSince_ = -1.0;
};

}  // namespace brick
