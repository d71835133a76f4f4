#pragma once
// On every brick: once a worker has sent the brick to a point, watch for its arrival and then make it an
// inert part of the building (trigger collider now, collider and this behaviour gone a second later).
#include "engine/core/scene.h"

namespace brick {

class BrickManager : public engine::Cloneable<BrickManager> {
public:
    // The brick point this brick is being laid on; empty in the truck, while carried and once settled.
    engine::ObjectRef targetPos;

    void OnStart() override;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
    // The arrival check, every 0.1 s rather than every frame: a building holds thousands of bricks.
    void posControl();
};

}  // namespace brick
