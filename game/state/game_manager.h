#pragma once
// The scene-wide owner of the game state at run time: the record, the crew's shared movement values,
// the flags of the long operations, and the scene references other behaviours share.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "game/state/game_data.h"

namespace brick {

// One laid brick's income on its way: the payout runs 0.5 s after the lay. It counts from the lay until
// the payout credits the money (Settle) or is dropped unpaid (its tween stopped), whichever comes first.
class PayoutUnderWay {
public:
    explicit PayoutUnderWay(std::shared_ptr<int32_t> count) : count_(std::move(count)) { ++*count_; }
    ~PayoutUnderWay() { Settle(); }
    PayoutUnderWay(const PayoutUnderWay&) = delete;
    PayoutUnderWay& operator=(const PayoutUnderWay&) = delete;
    // Call in the same step that adds the income to the money.
    void Settle() {
        if (count_) --*count_;
        count_.reset();
    }

private:
    std::shared_ptr<int32_t> count_;
};

class GameManager : public engine::Cloneable<GameManager> {
public:
    GameData* data = nullptr;
    // Copies taken once at creation; nothing reads them again.
    double totalMoney = 0;
    float workerMoney = 0, workerLevel = 0, mergeMoney = 0, mergeLevel = 0, income = 0,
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
    // Money already in the purse that the money label does not show yet: the time away's earnings
    // while their card waits to be collected, then counting up as they fly to the label. Display only.
    double moneyHeldBack = 0;
    // The money label's text: totalMoney, less what is held back, with one decimal.
    std::string MoneyText() const;

    void OnCreate() override;
    void DataSaver();
    // A lay starts its payout; the payout's callback holds the result until it pays.
    std::shared_ptr<PayoutUnderWay> StartPayout();
    int32_t PayoutsUnderWay() const { return *payoutsUnderWay_; }
    // The record as the save file gets it: the money includes the income of the payouts under way,
    // so a save (or a kill) between a lay and its payout keeps that brick's money. The running game's
    // money is not touched.
    GameData SavedData() const;
    // Leaving the game (quit, window closed, sent to the background) saves once more.
    void SaveOnLeave();
    // Saves and waits for the save to be on the disk; true when it is.
    bool SaveAndWait();
    ~GameManager() override;

    // The site objects of stage 1..5.
    engine::ObjectRef& BuildingElements(int stage);

private:
    // Shared with the payouts, which may outlive the manager when the scene goes.
    std::shared_ptr<int32_t> payoutsUnderWay_ = std::make_shared<int32_t>(0);
};

}  // namespace brick
