// Offline earnings in the whole game: leave, let the calendar clock run, start again (or come back from
// the background) and look at the building, the purse, the save file and the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "content/world/game_world.h"
#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/platform/wall_clock.h"
#include "engine/ui/ui.h"
#include "game/progression/offline_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
constexpr float kDt = 1.0f / 60.0f;

// Six second-tier workers on the town house (stage 3), prices out of reach so the crew stays as it is.
const char* const kCrewSave =
    "{\"totalMoney\":10,\"workerMoney\":1e9,\"mergeMoney\":1e9,\"incomeMoney\":1e9,\"income\":1.5,"
    "\"worker\":0,\"worker2\":6,\"sellIndex\":3,\"brickPointIndex\":50,\"tapIndex\":10}";

std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

class OfflineEarnings : public ::testing::Test {
protected:
    void SetUp() override {
        LogLines().clear();
        engine::SetLogSink([](const std::string& l) { LogLines().push_back(l); });
    }
    void TearDown() override {
        world.reset();
        engine::SetLogSink(nullptr);
    }
    void Save(const std::string& text) { engine::WriteFileAtomic((dir / "GameData.txt").string(), text); }
    std::string Read(const char* name) { return engine::ReadWholeFile((dir / name).string()).value_or(""); }
    json Session() { return json::parse(Read("session.json")); }
    // A start of the game in the window: the scene loads (and pays) before the first frame.
    content::GameWorld& Start() {
        world.reset();
        content::WorldOptions o;
        o.dataDir = dataDir.empty() ? dir.string() : dataDir;
        o.clock = &clock;
        o.showAwayCard = true;
        o.saveWriter = writer;
        o.foldSaves = foldSaves;
        o.assumedAwaySeconds = assumedAway;
        world = std::make_unique<content::GameWorld>(o);
        world->Scene().Load();
        return *world;
    }
    void Run(double seconds) {
        for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) {
            world->Frame(kDt);
            clock.Advance(double(kDt));
        }
    }
    // Leaving the game and quitting it.
    void Quit() {
        world->Leave();
        world.reset();
    }
    brick::OfflineManager& Manager() { return world->Offline(); }
    engine::GameObject* Card() { return world->Scene().FindAny("AwayCard"); }
    std::string CardText(const char* name) {
        engine::GameObject* o = world->Scene().FindAny(name);
        return o && o->GetComponent<engine::Text>() ? o->GetComponent<engine::Text>()->text : "";
    }
    engine::GameObject* Site() { return world->Scene().FindWithTag("BuildingArea"); }

    test_support::ScratchDir scratch{"offline"};
    const fs::path& dir = scratch.Path();
    engine::ManualWallClock clock{1767225600.0};
    // The platform's writer thread for the saves, as the game runs with one; null: each save at once.
    engine::FileWriter* writer = nullptr;
    bool foldSaves = true;
    std::string dataDir;  // the data folder as the game is given it; empty: `dir`
    double assumedAway = 0;  // --away
    std::unique_ptr<content::GameWorld> world;
};

TEST_F(OfflineEarnings, TheRateIsTheBricksTheCrewReallyLaysASecond) {
    Save(kCrewSave);
    auto& w = Start();
    Run(90);
    const int at90 = w.Data().brickPointIndex;
    Run(60);
    const double real = double(w.Data().brickPointIndex - at90) / 60.0;
    Quit();
    const json s = Session();
    ASSERT_GT(real, 1.0);
    EXPECT_NEAR(s["bricksPerSecond"].get<double>(), real, real * 0.06);
    EXPECT_EQ(s["income"].get<double>(), 1.5);
    EXPECT_FALSE(s["paid"].get<bool>());
    EXPECT_FALSE(s["selling"].get<bool>());
}

// A first look shorter than the twenty seconds the pace needs still leaves a rate: the crew's trips at
// its unhurried walking pace, close to what it really lays, so the break after it is paid.
TEST_F(OfflineEarnings, AFirstLookOfAFewSecondsStillPaysTheBreakAtTheCrewsWalkingPace) {
    struct Case {
        const char* save;
        double tolerance;  // of the rate the crew really keeps
    };
    const Case cases[] = {
        {kCrewSave, 0.15},
        // A new game's crew: two first-tier workers and one second-tier, on the hut.
        {"{\"totalMoney\":0,\"workerMoney\":1e9,\"mergeMoney\":1e9,\"incomeMoney\":1e9,\"worker\":2,"
         "\"worker2\":1,\"sellIndex\":1,\"tapIndex\":10}",
         0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        // What the crew really lays a second, untapped, once it is under way.
        Save(c.save);
        fs::remove(dir / "session.json");
        auto& played = Start();
        Run(90);
        const int at90 = played.Data().brickPointIndex;
        Run(60);
        const double real = double(played.Data().brickPointIndex - at90) / 60.0;
        world.reset();
        // A look of 15 s, then two minutes away.
        Save(c.save);
        fs::remove(dir / "session.json");
        Start();
        Run(15);
        Quit();
        const double rate = Session()["bricksPerSecond"].get<double>();
        EXPECT_NEAR(rate, real, real * c.tolerance);
        clock.Advance(120);
        Start();
        EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::Paid);
        EXPECT_EQ(Manager().PaidBricks(), int(std::floor(float(rate) * 120.0 * (1.0 + 1e-7))));
        EXPECT_GT(Manager().PaidBricks(), 100);
        EXPECT_TRUE(Card()->ActiveInHierarchy());
        world.reset();
    }
}

TEST_F(OfflineEarnings, ABreakIsLaidPaidSavedAndShownAndAKillOnTheCardPaysItOnce) {
    Save(kCrewSave);
    Start();
    Run(60);
    Quit();
    const brick::GameData before = [&] {
        brick::GameData d;
        EXPECT_TRUE(brick::SaveManager::Parse(Read("GameData.txt"), d));
        return d;
    }();
    const double rate = Session()["bricksPerSecond"].get<double>();
    ASSERT_GT(rate, 1.0);

    // Five minutes later.
    clock.Advance(300);
    auto& w = Start();
    const int bricks = int(std::floor(float(rate) * 300.0));
    ASSERT_LT(before.brickPointIndex + bricks, 1632);  // within the building: no cap here
    EXPECT_EQ(w.Data().brickPointIndex, before.brickPointIndex + bricks);
    EXPECT_FLOAT_EQ(w.Data().totalMoney, before.totalMoney + 1.5f * float(bricks));
    // Kept at once: the save on disk holds them and the session is marked as paid.
    brick::GameData saved;
    ASSERT_TRUE(brick::SaveManager::Parse(Read("GameData.txt"), saved));
    EXPECT_EQ(saved.brickPointIndex, w.Data().brickPointIndex);
    EXPECT_EQ(saved.totalMoney, w.Data().totalMoney);
    EXPECT_TRUE(Session()["paid"].get<bool>());
    // The card tells the player, and the building shows every brick on its point a tenth of a second in.
    ASSERT_NE(Card(), nullptr);
    EXPECT_TRUE(Card()->ActiveInHierarchy());
    EXPECT_EQ(CardText("Time"), "You were away 5 min");
    EXPECT_EQ(CardText("Bricks"), std::to_string(bricks) + " bricks laid");
    EXPECT_EQ(CardText("Money"), "+" + engine::FormatFixed1(1.5f * float(bricks)) + "$");
    Run(0.15);
    const int shown = w.Data().brickPointIndex;
    ASSERT_EQ(Site()->ChildCount(), shown);
    engine::GameObject* points = Site()->Parent()->Child(1);
    for (int i : {0, shown / 2, shown - 1})
        EXPECT_LT(glm::length(Site()->Child(i)->Position() - points->Child(i)->Position()), 1e-3f) << i;

    // Killed with the card still open: nothing lost, nothing paid twice, however long the next break.
    world.reset();
    clock.Advance(3600);
    auto& again = Start();
    EXPECT_EQ(again.Offline().StartOutcome(), brick::AwayOutcome::AlreadyPaid);
    EXPECT_EQ(again.Data().brickPointIndex, saved.brickPointIndex);
    EXPECT_EQ(again.Data().totalMoney, saved.totalMoney);
    EXPECT_FALSE(Card()->ActiveInHierarchy());
}

// The game writes its saves on a thread of their own: the break is marked as paid in "session.json" once
// the save that holds it is on the disk, in the window (a newer save replaces a waiting one) and in a
// fixed-step run (each save waits for the one before), so the next start finds the break paid.
TEST_F(OfflineEarnings, WithTheWriterThreadThePaidMarkIsWrittenOnceTheSaveIsOnTheDisk) {
    for (const bool fold : {true, false}) {
        SCOPED_TRACE(fold ? "saves folded" : "every save written");
        engine::FileWriter thread;
        writer = &thread;
        foldSaves = fold;
        Save(kCrewSave);
        fs::remove(dir / "session.json");
        Start();
        Run(60);
        Quit();
        clock.Advance(300);
        auto& w = Start();
        ASSERT_GT(Manager().PaidBricks(), 0);
        const json paid = Session();
        EXPECT_TRUE(paid["paid"].get<bool>());
        brick::GameData saved;
        ASSERT_TRUE(brick::SaveManager::Parse(Read("GameData.txt"), saved));
        EXPECT_EQ(saved.brickPointIndex, w.Data().brickPointIndex);
        // Killed on the card: the next start finds the break paid, and pays nothing.
        world.reset();
        clock.Advance(3600);
        auto& again = Start();
        EXPECT_EQ(again.Offline().StartOutcome(), brick::AwayOutcome::AlreadyPaid);
        EXPECT_EQ(again.Data().brickPointIndex, saved.brickPointIndex);
        world.reset();
        writer = nullptr;
    }
}

// The data folder given through a symbolic link (a link to it, or a link above it) is the same folder:
// a break left through one way is paid when the game starts through another.
TEST_F(OfflineEarnings, ABreakIsPaidWhicheverLinkTheFolderIsReachedThrough) {
    fs::create_directory_symlink(dir, dir.string() + ".link");
    const std::string link = dir.string() + ".link";
    struct Case {
        std::string leaveThrough, startThrough;
    };
    const Case cases[] = {{link, dir.string()}, {dir.string(), link}, {link, link}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaveThrough + " -> " + c.startThrough);
        Save(kCrewSave);
        fs::remove(dir / "session.json");
        dataDir = c.leaveThrough;
        Start();
        Run(40);
        Quit();
        clock.Advance(600);
        dataDir = c.startThrough;
        Start();
        EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::Paid);
        EXPECT_GT(Manager().PaidBricks(), 0);
        EXPECT_TRUE(Card()->ActiveInHierarchy());
        EXPECT_EQ(CardText("Bricks"), std::to_string(Manager().PaidBricks()) + " bricks laid");
        EXPECT_TRUE(Session()["paid"].get<bool>());
        world.reset();
    }
    fs::remove(link);
    dataDir.clear();
}

// A session an older game left (version 1, its own hash of the save) still pays the break.
TEST_F(OfflineEarnings, ASessionOfAnOlderGameStillPaysItsBreak) {
    Save(kCrewSave);
    Start();
    Run(40);
    Quit();
    json s = Session();
    ASSERT_EQ(s["version"].get<int>(), 2);
    uint64_t older = 1469598103934665603ull;
    for (const unsigned char c : Read("GameData.txt")) older = (older ^ c) * 1099511628211ull;
    s["version"] = 1;
    s["record"] = fmt::format("{:016x}", older);
    engine::WriteFileAtomic((dir / "session.json").string(), s.dump());
    clock.Advance(600);
    Start();
    EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::Paid);
    EXPECT_TRUE(Card()->ActiveInHierarchy());
    EXPECT_TRUE(Session()["paid"].get<bool>());
}

// --away on a folder no game has left stands for a leave that long ago: the crew's walking pace over the
// time, paid on the save as it is and shown on the card. Where a game has left, its session says when.
TEST_F(OfflineEarnings, AwayOnAFolderNoGameHasLeftStandsForALeaveThatLongAgo) {
    assumedAway = 120;
    Save(kCrewSave);
    auto& w = Start();
    EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::Paid);
    const double rate = Session()["bricksPerSecond"].get<double>();
    EXPECT_GT(rate, 2.0);
    EXPECT_EQ(Manager().PaidBricks(), int(std::floor(float(rate) * 120.0 * (1.0 + 1e-7))));
    EXPECT_EQ(w.Data().brickPointIndex, 50 + Manager().PaidBricks());
    EXPECT_TRUE(Card()->ActiveInHierarchy());
    EXPECT_EQ(CardText("Time"), "You were away 2 min");
    EXPECT_TRUE(Session()["paid"].get<bool>());
    // Started again with the same option: the session there has been paid.
    world.reset();
    Start();
    EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::AlreadyPaid);
    EXPECT_FALSE(Card()->ActiveInHierarchy());
    // A folder without a save either: the first start's crew, on the first building.
    world.reset();
    fs::remove(dir / "GameData.txt");
    fs::remove(dir / "session.json");
    auto& fresh = Start();
    EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::Paid);
    EXPECT_GT(fresh.Data().brickPointIndex, 0);
    EXPECT_TRUE(Card()->ActiveInHierarchy());
    // Without the option nothing is assumed.
    world.reset();
    assumedAway = 0;
    Save(kCrewSave);
    fs::remove(dir / "session.json");
    Start();
    EXPECT_EQ(Manager().StartOutcome(), brick::AwayOutcome::NoSession);
    EXPECT_FALSE(Card()->ActiveInHierarchy());
}

TEST_F(OfflineEarnings, TheCardClosesOnCollect) {
    Save(kCrewSave);
    Start();
    Run(40);
    Quit();
    clock.Advance(120);
    Start();
    ASSERT_TRUE(Card()->ActiveInHierarchy());
    engine::GameObject* collect = world->Scene().FindAny("Collect");
    ASSERT_TRUE(collect->GetComponent<engine::Button>()->Click());
    EXPECT_FALSE(Card()->ActiveInHierarchy());
    EXPECT_FALSE(Manager().CardOpen());
}

// The card's money is collected, not just shown: while the card shows, the money label behind it
// still reads the money from before the break, however the crew earns meanwhile; COLLECT sends bills
// from the card's money line to the label, which counts up to the whole sum as they land.
TEST_F(OfflineEarnings, TheBreaksMoneyFliesToTheLabelOnCollectAndCountsUpThere) {
    Save(kCrewSave);
    Start();
    Run(40);
    Quit();
    clock.Advance(600);
    auto& w = Start();
    ASSERT_TRUE(Card()->ActiveInHierarchy());
    const double paid = Manager().LastPayout()->money;
    ASSERT_GT(paid, 10.0);
    engine::Text& label = *world->Scene().FindAny("TotalMoney")->GetComponent<engine::Text>();
    auto shown = [&] { return std::stod(label.text); };
    // 1. Behind the card, for three seconds of the crew at work: the money before the break.
    for (int f = 0; f < 180; ++f) {
        Run(1.0 / 60.0);
        ASSERT_EQ(label.text, engine::FormatFixed1(w.Data().totalMoney - paid)) << "frame " << f;
    }
    // 2. Collected: the bills go from the card's money line to the coin, and the label counts up.
    const glm::vec4 line = engine::SubtreeRect(*world->Scene().FindAny("Money"));
    const glm::vec4 coin = engine::SubtreeRect(*world->Scene().FindAny("Coin"));
    ASSERT_TRUE(world->Scene().FindAny("Collect")->GetComponent<engine::Button>()->Click());
    double last = shown();
    bool sawBillAtCard = false, sawBillAtCoin = false;
    for (int f = 0; f < int(1.5 * 60); ++f) {
        Run(1.0 / 60.0);
        const double now = shown();
        ASSERT_GE(now, last - 1e-9) << "the label only counts up, frame " << f;
        last = now;
        world->Scene().ForEachObject([&](engine::GameObject& o) {
            if (o.Name() != "CollectBill" || !o.ActiveInHierarchy()) return;
            const glm::vec2 p(o.Position());
            sawBillAtCard = sawBillAtCard || glm::distance(p, glm::vec2(line.x + 0.5f * line.z, line.y + 0.5f * line.w)) < 60.0f;
            sawBillAtCoin = sawBillAtCoin || glm::distance(p, glm::vec2(coin.x + 0.5f * coin.z, coin.y + 0.5f * coin.w)) < 60.0f;
        });
    }
    EXPECT_TRUE(sawBillAtCard && sawBillAtCoin) << "the bills fly from the card to the coin";
    EXPECT_EQ(label.text, engine::FormatFixed1(w.Data().totalMoney)) << "the whole sum, once they have landed";
    int left = 0;
    world->Scene().ForEachObject([&](engine::GameObject& o) { left += o.Name() == "CollectBill"; });
    EXPECT_EQ(left, 0);
}

TEST_F(OfflineEarnings, ThousandsOfBricksComeBackAtOnceAndAFinishedBuildingWaitsForItsSale) {
    // The apartment block (stage 5, 5672 bricks) with 100 laid, left by a fast crew.
    Save("{\"worker\":0,\"worker2\":0,\"worker4\":3,\"sellIndex\":5,\"brickPointIndex\":100,\"income\":2,"
         "\"totalMoney\":0}");
    Start();
    Quit();
    const std::string save = Read("GameData.txt");
    json s = Session();
    const double leftAt = s["leftAt"].get<double>();
    struct Case {
        double rate, away;
        int bricks;
        bool finished;
    };
    // 0.7 a second for the two hours the crew works: 5040. 5 a second: more than the 5572 left.
    for (const Case& c : {Case{0.7, 3 * 3600, 5040, false}, Case{5.0, 3 * 3600, 5572, true}}) {
        Save(save);
        s["bricksPerSecond"] = c.rate;
        engine::WriteFileAtomic((dir / "session.json").string(), s.dump());
        clock.Set(leftAt + c.away);
        auto& w = Start();
        EXPECT_EQ(Manager().PaidBricks(), c.bricks);
        EXPECT_EQ(w.Data().brickPointIndex, 100 + c.bricks);
        EXPECT_FLOAT_EQ(w.Data().totalMoney, 2.0f * float(c.bricks));
        EXPECT_EQ(CardText("Note"), c.finished ? "The building is finished: sell it!"
                                               : "Your crew works up to 2 h while you are away");
        Run(0.15);
        if (!c.finished) {
            // Every brick on its point, put back in the one frame of the restore.
            ASSERT_EQ(Site()->ChildCount(), 100 + c.bricks);
            engine::GameObject* points = Site()->Parent()->Child(1);
            EXPECT_LT(glm::length(Site()->Child(5139)->Position() - points->Child(5139)->Position()), 1e-3f);
            EXPECT_FALSE(brick::GameManager::instance->isSell);
        } else {
            // The crew stops and the sell button shows; the sale is the player's.
            EXPECT_TRUE(brick::GameManager::instance->isSell);
            EXPECT_TRUE(world->Ui().sellButton->ActiveInHierarchy());
            EXPECT_EQ(w.Data().sellIndex, 5);
        }
        world.reset();
    }
}

TEST_F(OfflineEarnings, ALeaveInASaleOrWithTheBuildingFinishedPaysNothing) {
    // Finished and waiting for its sale: nothing is left to lay.
    Save("{\"worker\":0,\"worker2\":3,\"sellIndex\":1,\"brickPointIndex\":405}");
    Start();
    Run(1);
    Quit();
    clock.Advance(3600);
    Start();
    EXPECT_EQ(Manager().PaidBricks(), 0);
    EXPECT_FALSE(Card()->ActiveInHierarchy());
    world.reset();
    const std::string save = Read("GameData.txt");
    // Left in the middle of a sale: while the sale holds saves back (1.5 s), and once the next building
    // is booked (3.5 s; the save then holds the next level).
    for (const double into : {1.5, 3.5}) {
        Save(save);
        Start();
        Run(1);
        ASSERT_TRUE(world->Ui().sellButton->GetComponent<engine::Button>()->Click());
        Run(into);
        Quit();
        EXPECT_TRUE(Session()["selling"].get<bool>()) << into;
        brick::GameData saved;
        ASSERT_TRUE(brick::SaveManager::Parse(Read("GameData.txt"), saved));
        clock.Advance(3600);
        auto& after = Start();
        EXPECT_EQ(Manager().PaidBricks(), 0) << into;
        EXPECT_FALSE(Card()->ActiveInHierarchy()) << into;
        EXPECT_EQ(after.Data().sellIndex, into < 3.0 ? 1 : 2) << into;
        EXPECT_EQ(after.Data().brickPointIndex, saved.brickPointIndex) << into;
        EXPECT_EQ(after.Data().totalMoney, saved.totalMoney) << into;
        world.reset();
    }
}

TEST_F(OfflineEarnings, ABadOrForeignSessionOrAClockThatWentBackPaysNothingAndTheGameGoesOn) {
    Save(kCrewSave);
    Start();
    Run(40);
    Quit();
    const std::string good = Read("session.json");
    struct Case {
        const char* name;
        std::string session;  // empty: no file
        double clockShift;
        brick::AwayOutcome outcome;
        size_t logLines;
    };
    json foreign = json::parse(good);
    foreign["folder"] = "/somewhere/else";
    const std::vector<Case> cases = {
        {"missing", "", 3600, brick::AwayOutcome::NoSession, 0},
        {"damaged", good.substr(0, good.size() - 9), 3600, brick::AwayOutcome::NoSession, 1},
        {"not JSON", "\x01\x02 session", 3600, brick::AwayOutcome::NoSession, 1},
        {"another data folder", foreign.dump(), 3600, brick::AwayOutcome::OtherFolder, 1},
        {"clock went backwards", good, -3600, brick::AwayOutcome::ClockWentBack, 1},
        {"under a minute", good, 59, brick::AwayOutcome::TooShort, 0},
    };
    const std::string save = Read("GameData.txt");
    const double leftAt = clock.Now();
    for (const Case& c : cases) {
        Save(save);
        fs::remove(dir / "session.json");
        if (!c.session.empty()) engine::WriteFileAtomic((dir / "session.json").string(), c.session);
        clock.Set(leftAt + c.clockShift);
        LogLines().clear();
        auto& w = Start();
        EXPECT_EQ(Manager().StartOutcome(), c.outcome) << c.name;
        EXPECT_EQ(LogLines().size(), c.logLines) << c.name;
        EXPECT_EQ(Read("GameData.txt"), save) << c.name;  // not even rewritten
        Run(1);
        EXPECT_EQ(w.Data().sellIndex, 3) << c.name;
        world.reset();
    }
}

TEST_F(OfflineEarnings, ComingBackFromTheBackgroundPaysTheTimeThereOnTheLiveBuilding) {
    Save(kCrewSave);
    auto& w = Start();
    Run(60);
    w.Leave();  // to the background: the game stands still
    clock.Advance(300);
    const int before = w.Data().brickPointIndex;
    const int siteBefore = Site()->ChildCount();
    const double rate = Session()["bricksPerSecond"].get<double>();
    w.Return();
    const int bricks = int(std::floor(float(rate) * 300.0));
    ASSERT_LT(before + bricks, 1632);
    EXPECT_EQ(w.Data().brickPointIndex, before + bricks);
    EXPECT_EQ(Site()->ChildCount(), siteBefore + bricks);  // on the building at once
    engine::GameObject* points = Site()->Parent()->Child(1);
    engine::GameObject* last = Site()->Child(Site()->ChildCount() - 1);
    EXPECT_LT(glm::length(last->Position() - points->Child(before + bricks - 1)->Position()), 1e-3f);
    auto* bar = world->Scene().FindAny("Slider")->GetComponent<engine::Image>();
    EXPECT_NEAR(bar->fillAmount, float(before + bricks) / 1632.0f, 1e-4f);
    EXPECT_EQ(CardText("TotalMoney"), engine::FormatFixed1(w.Data().totalMoney));
    EXPECT_TRUE(Card()->ActiveInHierarchy());
    EXPECT_TRUE(Session()["paid"].get<bool>());
    // A second return without a leave in between pays nothing.
    w.Return();
    EXPECT_EQ(w.Data().brickPointIndex, before + bricks);
    Run(1);
}

}  // namespace
