#pragma once
// The building site: the ordered brick points workers lay onto, and the putting back of the bricks a
// saved game had already laid. Laid and restored bricks become children of the site.
#include <cstdint>
#include <vector>

#include "engine/core/scene.h"

namespace brick {

class BuildingManager : public engine::Cloneable<BuildingManager> {
public:
    // Laying order: entry i is child i of the brick point container (child 1 of the site's parent).
    std::vector<engine::ObjectRef> brickPoints;
    int32_t brickPoint = 0;  // kept for the scene; nothing uses it

    void OnStart() override;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
    // 0.1 s after the first start: collect the points, then put back the laid bricks in one go.
    engine::Routine StartWait();
    // Puts laid bricks back at rest on points `from` up to brickPointIndex, at once: the start routine's
    // restore, and bricks laid while the player was away. Nothing before the points are collected; on a
    // finished building whose sale is open, only the last brick (the one the sale leaves on the site).
    void PutBackBricks(int from);

private:
    bool pointsCollected_ = false;
};

}  // namespace brick
