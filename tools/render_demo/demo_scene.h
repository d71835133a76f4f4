#pragma once
// The yard used by the demo: ground, props, a truck, a crew, a brick building, effects and the HUD.
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/renderer.h"

namespace demo {

// Brick centres (as transforms) of the demo building in laying order, row by row.
std::vector<glm::mat4> BuildingBricks(int rows, glm::vec3 brickSize);

class DemoScene {
 public:
    // `bricks` < 0: all of them.
    bool Create(engine::Renderer& renderer, int bricks);
    void Draw(engine::Renderer& renderer, glm::ivec2 drawable, double seconds);
    int BrickCount() const { return brickCount_; }

 private:
    void DrawHud(engine::Renderer& renderer, double seconds);

    engine::MeshId ground_, truck_, workerBody_, workerHead_, cone_, pallet_, fencePost_, fenceRail_, roof_,
        scaffold_;
    engine::StaticBatchId building_, truckLoad_;
    engine::ImageId coin_, house_, gear_, hireIcon_, mergeIcon_, incomeIcon_;
    int brickCount_ = 0;
    float buildingHeight_ = 0.0f;
};

}  // namespace demo
