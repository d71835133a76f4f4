// The game manager through the headless frame loop: load at creation, autosave on the 10 s grid.
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "content/world/game_world.h"
#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/event_manager.h"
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

// Counts the payouts as the player sees them: every payout plays the brick sound.
struct PayoutCounter {
    int paid = 0;
    void Paid() { ++paid; }
    PayoutCounter() { brick::EventManager::AddHandler(brick::GameEvent::OnBrickSound, Handler()); }
    ~PayoutCounter() { brick::EventManager::RemoveHandler(brick::GameEvent::OnBrickSound, Handler()); }
    brick::Callback Handler() { return brick::Callback::Bind<&PayoutCounter::Paid>(this); }
};

// A brick pays 0.5 s after its lay. A save in between, and the game killed right after it, must not
// lose that brick's money: the next start has the money of every brick laid.
TEST(GameManager, ASaveBetweenALayAndItsPayoutKeepsThatBricksMoney) {
    const fs::path dir = fs::temp_directory_path() / ("brick_gm_payout_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::SetLogSink([](const std::string&) {});
    // A top-tier crew lays 27 bricks a trip, a few hundredths of a second apart.
    ASSERT_TRUE(engine::WriteFileAtomic((dir / "GameData.txt").string(),
                                        "{\"worker\":0,\"worker2\":0,\"worker4\":2,\"sellIndex\":1,"
                                        "\"totalMoney\":50.3,\"income\":1.7}"));
    content::WorldOptions o;
    o.dataDir = dir.string();
    PayoutCounter payouts;
    auto world = std::make_unique<content::GameWorld>(o);
    brick::GameData& d = world->Data();
    const int laidAtStart = d.brickPointIndex;
    int onTheirWay = 0;
    for (int frame = 0; frame < 60 * 60 && onTheirWay < 10; ++frame) {
        world->Frame(1.0f / 60.0f);
        onTheirWay = d.brickPointIndex - laidAtStart - payouts.paid;
    }
    ASSERT_GE(onTheirWay, 10);
    const double money = d.totalMoney;
    world->Leave();
    EXPECT_EQ(d.totalMoney, money);  // the running game's money is its own
    world.reset();                   // killed: those payouts never run
    double expected = money;
    for (int i = 0; i < onTheirWay; ++i) expected += 1.7f;
    world = std::make_unique<content::GameWorld>(o);
    world->Scene().Load();
    EXPECT_EQ(world->Data().totalMoney, expected) << onTheirWay << " bricks on their way";
    world.reset();
    engine::SetLogSink(nullptr);
    fs::remove_all(dir);
}

// The autosave's frame only makes the text: the writer's thread writes it. While that write is held
// the frames go on and the file keeps its old content; once it lands the count says so, a failing
// write shows the player's notice, and leaving waits until the last save is on the disk.
TEST(GameManager, TheAutosaveFrameHandsTheWriteToTheWriterThread) {
    const fs::path dir = fs::temp_directory_path() / ("brick_gm_writer_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::SetLogSink([](const std::string&) {});
    const std::string path = (dir / "GameData.txt").string();
    ASSERT_TRUE(engine::WriteFileAtomic(path, "{\"totalMoney\":3,\"worker\":0,\"worker2\":0}"));
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, failing = false;
    int started = 0;
    engine::FileWriter writer([&](const std::string& p, const std::string& text) {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
        return failing ? ENOSPC : engine::FileWriter::AtomicWrite(p, text);
    });
    content::WorldOptions o;
    o.dataDir = dir.string();
    o.saveWriter = &writer;
    {
        content::GameWorld world(o);
        world.Frame(1.0f / 60.0f);
        const int before = brick::SaveManager::SavesWritten();
        world.Data().totalMoney = 1234.5f;
        for (int i = 0; i < 60 * 10; ++i) world.Frame(1.0f / 60.0f);  // the autosave at 10 s
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return started == 1; }));
        }
        for (int i = 0; i < 30; ++i) world.Frame(1.0f / 60.0f);  // the game goes on meanwhile
        EXPECT_EQ(engine::ReadWholeFile(path).value_or(""), "{\"totalMoney\":3,\"worker\":0,\"worker2\":0}");
        EXPECT_EQ(brick::SaveManager::SavesWritten(), before);
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        }
        brick::SaveManager::WaitForWrites();
        EXPECT_EQ(brick::SaveManager::SavesWritten(), before + 1);
        EXPECT_NE(engine::ReadWholeFile(path).value_or("").find("\"totalMoney\":1234.5"), std::string::npos);
        EXPECT_EQ(brick::SaveManager::Notice(), "");

        {
            std::lock_guard<std::mutex> lock(mutex);
            failing = true;
        }
        for (int i = 0; i < 60 * 10; ++i) world.Frame(1.0f / 60.0f);  // the autosave at 20 s fails
        brick::SaveManager::WaitForWrites();
        EXPECT_EQ(brick::SaveManager::Notice(), "Progress can't be saved: disk full");
        {
            std::lock_guard<std::mutex> lock(mutex);
            failing = false;
        }
        world.Data().totalMoney = 99.5f;
        world.Leave();  // returns with the save on the disk
        EXPECT_NE(engine::ReadWholeFile(path).value_or("").find("\"totalMoney\":99.5"), std::string::npos);
        EXPECT_EQ(brick::SaveManager::Notice(), "");
    }
    engine::SetLogSink(nullptr);
    fs::remove_all(dir);
}

}  // namespace
