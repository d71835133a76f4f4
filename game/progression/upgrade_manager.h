#pragma once
// The upgrade manager: builds the scene from the saved state (stage, crew), runs the upgrade panel
// (hire, income, merge), and ends a level (complete check, sale, next building).
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "game/state/game_manager.h"

namespace brick {

class UpgradeManager;

// One merge in flight, owned by its completion callback: everything the completion needs, taken at the
// press, so later changes of workerNumber or of the lists don't move its target or its merge point.
struct MergeContext {
    engine::Ref<UpgradeManager> upgradeManager;
    glm::vec3 mergePoint{0.0f};
    engine::ObjectRef secondWorkerPre;
    engine::ObjectRef target;
    engine::ObjectRef firstWorkerParent;
    std::vector<engine::ObjectRef>* firstWorkerList = nullptr;
    engine::ObjectRef secondWorkerParent;
    std::vector<engine::ObjectRef>* secondWorkerList = nullptr;
    // The three workers drawn to the merge point. The completion removes exactly these, so a worker
    // hired into the same tier during the second is never swallowed in place of one of them.
    std::vector<engine::ObjectRef> gatheredWorkers;

    void CompleteMerge();
};

class UpgradeManager : public engine::Cloneable<UpgradeManager> {
public:
    // Scene references (only buildTarget is ever changed by code) and workerNumber, in this order.
    engine::Ref<GameManager> manager;
    engine::Ref<engine::Button> buyWorkerButton;  // its object also carries an Animator ("isWorker")
    engine::Ref<engine::Button> mergeButton;      // "isMerge"
    engine::Ref<engine::Button> incomeButton;     // "isIncome"
    engine::ObjectRef target1, target2, target3, target4, target5, target6, target7, target8, target9, target10,
        target11, target12;
    engine::ObjectRef buildTarget;
    engine::ObjectRef buildingManager;  // where a sale's money burst goes off
    engine::ObjectRef sellButton;       // an object with a Button
    engine::ObjectRef building1, building2, building3, building4, building5;
    engine::Ref<engine::Text> workerMoneyText;
    engine::Ref<engine::Text> mergeMoneyText;
    engine::Ref<engine::Text> incomeMoneyText;
    engine::Ref<engine::Text> totalMoneyText;
    engine::ObjectRef moneys;  // set in the scene; nothing reads it
    engine::ObjectRef targetMoney;
    engine::ObjectRef Truck;
    engine::ObjectRef truckPosition;
    engine::ObjectRef buildingPosition;  // set in the scene; nothing reads it
    engine::ObjectRef truckFinalPosition;
    int32_t workerNumber = 0;  // workers placed since load, less two per merge; picks the brick target
    engine::ObjectRef slider;

    // Hooks
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

    // World set-up
    void StartInstantiate(engine::ObjectRef target, engine::ObjectRef newWorker, engine::ObjectRef parent,
                          std::vector<engine::ObjectRef>& workerList);
    void WorkersTarget(engine::ObjectRef workersParent);

    // Panel actions (button presses) and their helpers. Each press does nothing unless its button's
    // condition holds at that moment.
    bool CanMerge() const;
    bool CanHire() const;
    bool CanRaiseIncome() const;
    void BuyWorker();
    void SelectTarget(engine::ObjectRef target);
    void IncreaseIncome();
    void ShowSettings();
    void Merge();
    void MergeWait(engine::ObjectRef target, glm::vec3 mergePoint, float& firstWorkerint, float& secondWorkerint,
                   std::vector<engine::ObjectRef>& firstWorkerList, std::vector<engine::ObjectRef>& secondWorkerList,
                   engine::ObjectRef secondWorkerPre, engine::ObjectRef firstWorkerParent,
                   engine::ObjectRef secondWorkerParent);

    // End of a level
    void SellIndexUpdate();
    void Sell();
    engine::Routine SellWait();
    void AddSellMoney();
    engine::Routine NewBuilding(engine::ObjectRef building, engine::ObjectRef buildingPosition,
                                engine::ObjectRef firstBuildingElements, engine::ObjectRef secondBuildingElements);

    // Brick target k (1..12) and the finished building of stage 1..5.
    engine::ObjectRef& Target(int k);
    engine::ObjectRef& Building(int stage);

private:
    // Where a finished building stood at load, so the one carried off by the sale truck can be put back
    // for the stage's next use (levels 6 on reuse stages 3 to 5).
    struct Home {
        engine::ObjectRef parent;
        glm::vec3 localPosition{0.0f};
        glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 localScale{1.0f};
        glm::vec3 child1Scale{1.0f};
    };
    void ShowStage();
    bool BuildingComplete(int& stage) const;
    void SetStagePicture(int stage);
    void ReturnBuilding(int stage);
    std::array<Home, 5> homes_{};
};

}  // namespace brick
