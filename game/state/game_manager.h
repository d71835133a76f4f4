#pragma once
// The scene-wide owner of the game state at run time: the record, the crew's shared movement values,
// the flags of the long operations, and the scene references other behaviours share.
#include <vector>

#include "engine/core/scene.h"
#include "game/state/game_data.h"

namespace brick {

class GameManager : public engine::Cloneable<GameManager> {
public:
    GameData* data = nullptr;
    // Copies taken once at creation; nothing reads them again.
    float totalMoney = 0, workerMoney = 0, workerLevel = 0, mergeMoney = 0, mergeLevel = 0, income = 0,
          incomeMoney = 0, incomeLevel = 0, worker = 0, worker2 = 0, worker25 = 0, worker3 = 0, worker4 = 0;
    static GameManager* instance;

    std::vector<engine::ObjectRef> workersList, workers2List, workers25List, workers3List, workers4List;
    engine::ObjectRef workersParent, workers2Parent, workers25Parent, workers3Parent, workers4Parent;
    engine::ObjectRef workerPre, worker2Pre, worker25Pre, worker3Pre, worker4Pre;
    engine::ObjectRef bricksParent;
    engine::ObjectRef buildingManager;
    int32_t workerIndex = 0, worker2Index = 0;
    int32_t brickPointIndex = 0, sellIndex = 0, tapIndex = 0;

    float speed = 4, acceleration = 8, animSpeed = 1;
    bool isSell = false, isMerge = false, isPut = false;
    engine::ObjectRef buildingElements1, buildingElements2, buildingElements3, buildingElements4, buildingElements5;
    float speedCooldown = 0;
    float tapCooldown = 5;

    void OnCreate() override;
    void DataSaver();
    // Leaving the game (quit, window closed, sent to the background) saves once more.
    void SaveOnLeave();
    ~GameManager() override;

    // The site objects of stage 1..5.
    engine::ObjectRef& BuildingElements(int stage);
};

}  // namespace brick
