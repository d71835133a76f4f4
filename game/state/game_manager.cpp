#include "game/state/game_manager.h"

#include "engine/core/format.h"
#include "game/state/save_manager.h"

namespace brick {

GameManager* GameManager::instance = nullptr;

GameManager::~GameManager() {
    if (instance == this) instance = nullptr;  // a later scene (a test, a restart) sets its own
}

void GameManager::OnCreate() {
    // 1. The record from the save file, or the save file from the record.
    SaveManager::LoadData(*data);
    // 2. The scene-wide instance.
    instance = this;
    // 3. Copies of the record.
    totalMoney = data->totalMoney;
    workerMoney = data->workerMoney;
    workerLevel = data->workerLevel;
    mergeMoney = data->mergeMoney;
    mergeLevel = data->mergeLevel;
    income = data->income;
    incomeMoney = data->incomeMoney;
    incomeLevel = data->incomeLevel;
    worker = data->worker;
    worker2 = data->worker2;
    worker25 = data->worker25;
    worker3 = data->worker3;
    worker4 = data->worker4;
    brickPointIndex = data->brickPointIndex;
    sellIndex = data->sellIndex;
    tapIndex = data->tapIndex;
    // 4. Autosave 10 s from now, then every 10 s.
    GetScene().InvokeRepeating(*this, [this] { DataSaver(); }, 10.0f, 10.0f);
}

void GameManager::DataSaver() { SaveManager::SaveData(SavedData()); }

void GameManager::SaveOnLeave() {
    SaveManager::SaveData(SavedData());
    // The game may be gone right after: the save is on the disk before leaving goes on.
    SaveManager::WaitForWrites();
}

bool GameManager::SaveAndWait() { return SaveManager::SaveDataNow(SavedData()); }

std::shared_ptr<PayoutUnderWay> GameManager::StartPayout() {
    return std::make_shared<PayoutUnderWay>(payoutsUnderWay_);
}

GameData GameManager::SavedData() const {
    GameData saved = *data;
    // Added one by one, as the payouts will add them, so the file holds the very sum the game reaches.
    for (int32_t i = 0; i < *payoutsUnderWay_; ++i) saved.totalMoney += saved.income;
    return saved;
}

std::string GameManager::MoneyText() const {
    return engine::FormatFixed1(moneyHeldBack > 0.0 ? data->totalMoney - moneyHeldBack : data->totalMoney);
}

engine::ObjectRef& GameManager::BuildingElements(int stage) {
    switch (stage) {
        case 1: return buildingElements1;
        case 2: return buildingElements2;
        case 3: return buildingElements3;
        case 4: return buildingElements4;
        default: return buildingElements5;
    }
}

}  // namespace brick
