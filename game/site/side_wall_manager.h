#pragma once
// On the side walls: a brick that touches a wall's trigger volume is set square to the world axes.
#include "engine/core/scene.h"

namespace brick {

class SideWallManager : public engine::Cloneable<SideWallManager> {
public:
    void OnTriggerEnter(engine::Collider& other) override;
    bool WantsFrame() const override { return false; }
};

}  // namespace brick
