// The game manager through the headless frame loop: load at creation, autosave on the 10 s grid.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/files.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace {

namespace fs = std::filesystem;

struct Reader : engine::Cloneable<Reader> {
    int seenSellIndex = -99;
    void OnCreate() override { seenSellIndex = brick::GameManager::instance->data->sellIndex; }
};

TEST(GameManager, LoadsFirstSavesEveryTenSecondsAndKeepsItsCopies) {
    const fs::path dir = fs::temp_directory_path() / ("brick_gm_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    brick::SaveManager::SetDataFolder(dir.string());
    engine::WriteFileAtomic((fs::create_directories(dir), (dir / "GameData.txt").string()), "{\"sellIndex\":4}");

    brick::GameData data;
    data.totalMoney = 5;
    engine::Scene scene;
    scene.SetExecutionOrder<brick::GameManager>(-1000);
    auto& readerObj = scene.CreateObject("reader");  // created before the manager, still created after it
    auto& reader = readerObj.AddComponent<Reader>();
    auto& gm = scene.CreateObject("GameManager").AddComponent<brick::GameManager>();
    gm.data = &data;
    EXPECT_EQ(gm.tapCooldown, 5.0f);
    scene.Load();
    EXPECT_EQ(reader.seenSellIndex, 4);
    EXPECT_EQ(brick::GameManager::instance, &gm);
    EXPECT_EQ(gm.sellIndex, 4);

    const int before = brick::SaveManager::SavesWritten();
    std::vector<double> saveTimes;
    data.totalMoney = 77;
    for (int i = 0; i < 60 * 31; ++i) {
        scene.Frame(1.0f / 60.0f);
        if (brick::SaveManager::SavesWritten() != before + int(saveTimes.size())) saveTimes.push_back(scene.Time());
    }
    ASSERT_EQ(saveTimes.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(saveTimes[size_t(k)], 10.0 * (k + 1), 1.0 / 60.0 + 1e-6);
    EXPECT_EQ(gm.totalMoney, 5.0f);  // the copy stays at its creation value
    brick::GameData back;
    brick::SaveManager::LoadData(back);
    EXPECT_EQ(back.totalMoney, 77.0f);
    EXPECT_EQ(back.sellIndex, 4);
    fs::remove_all(dir);
}

}  // namespace
