// Long monkey-played games, headless, with the game's books checked after every frame and restarts from
// the save at odd moments. A failure names the seed and the frame; the same seed plays the same game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/autoplay/autoplayer.h"
#include "game/site/building_manager.h"
#include "game/state/building_stage.h"
#include "game/state/event_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 30.0f;

struct Tier {
    float brick::GameData::*count;
    std::vector<engine::ObjectRef> brick::GameManager::*list;
    engine::ObjectRef brick::GameManager::*parent;
};
constexpr Tier kTiers[] = {
    {&brick::GameData::worker, &brick::GameManager::workersList, &brick::GameManager::workersParent},
    {&brick::GameData::worker2, &brick::GameManager::workers2List, &brick::GameManager::workers2Parent},
    {&brick::GameData::worker25, &brick::GameManager::workers25List, &brick::GameManager::workers25Parent},
    {&brick::GameData::worker3, &brick::GameManager::workers3List, &brick::GameManager::workers3Parent},
    {&brick::GameData::worker4, &brick::GameManager::workers4List, &brick::GameManager::workers4Parent},
};

int LiveChildren(const engine::GameObject& parent) {
    int n = 0;
    for (int i = 0; i < parent.ChildCount(); ++i) n += parent.Child(i)->IsQueuedForDestroy() ? 0 : 1;
    return n;
}

// One soak game: a world on its own data folder, the monkey player, and a ledger that repeats every
// money change in the same 32-bit operations as the game, so the money must match exactly.
class SoakGame {
public:
    SoakGame(uint64_t seed, fs::path dir) : seed_(seed), dir_(std::move(dir)), restartRandom_(seed * 7919 + 13) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        brick::EventManager::AddHandler(brick::GameEvent::OnBrickSound, brick::Callback::Bind<&SoakGame::Paid>(this));
        Build();
    }
    ~SoakGame() {
        brick::EventManager::RemoveHandler(brick::GameEvent::OnBrickSound,
                                           brick::Callback::Bind<&SoakGame::Paid>(this));
        player_.reset();
        world_.reset();
        fs::remove_all(dir_);
    }

    // Plays `frames` frames with restarts at `restarts` random moments, one while a merge is under way
    // and one in the middle of a sale.
    void Play(uint64_t frames, int restarts) {
        std::vector<uint64_t> at;
        for (int i = 0; i < restarts; ++i) at.push_back(uint64_t(restartRandom_.Range(1, int(frames))));
        bool mergeRestart = false, saleRestart = false;
        for (frame_ = 0; frame_ < frames && !Stop(); ++frame_) {
            Step();
            const brick::GameManager& gm = *brick::GameManager::instance;
            bool restart = std::find(at.begin(), at.end(), frame_) != at.end();
            if (!mergeRestart && gm.isMerge && frame_ > frames / 4) restart = mergeRestart = true;
            if (!saleRestart && brick::SaveManager::SavesHeld() && levelsSold_ >= 1 && saleClock_ > 2.0) {
                restart = saleRestart = true;
            }
            if (restart) Restart();
        }
    }

    int levelsSold() const { return levelsSold_; }
    int restarts() const { return restarts_; }
    int hiresInMerges() const { return hiresInMerges_; }
    int64_t mostInFlight() const { return mostInFlight_; }

private:
    // Stops at the first broken rule: the rest would only repeat it.
    bool Stop() const { return ::testing::Test::HasFatalFailure() || failures_ > 0; }

    void Build() {
        content::WorldOptions o;
        o.dataDir = dir_.string();
        o.seed = seed_ + uint64_t(restarts_);
        world_ = std::make_unique<content::GameWorld>(o);
        world_->Scene().Load();
        baseObjects_ = int64_t(world_->Scene().ObjectCount());
        const auto& ui = world_->Ui();
        brick::AutoPlayerOptions po;
        po.monkey = true;
        po.seed = seed_ * 1000 + uint64_t(restarts_);
        player_ = std::make_unique<brick::AutoPlayer>(
            world_->Scene(), brick::AutoPlayerButtons{ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton},
            po);
        money_ = world_->Data().totalMoney;
        bills_ = 0;
        level_ = world_->Data().sellIndex;
        saleClock_ = 0;
    }

    // Leaving and starting again on the same data folder: leaving saves the record (unless a sale holds
    // saves back; then the last autosave stands), and the new world loads exactly what the file holds.
    void Restart() {
        const bool held = brick::SaveManager::SavesHeld();
        // The file's money includes the bricks laid but not yet paid; the new world starts with it.
        const brick::GameData left = brick::GameManager::instance->SavedData();
        world_->Leave();
        const std::string file = engine::ReadWholeFile((dir_ / "GameData.txt").string()).value_or("");
        if (!held) Expect(file == brick::SaveManager::Serialize(left), "leaving saved another record");
        player_.reset();
        world_.reset();
        ++restarts_;
        Build();
        Expect(brick::SaveManager::Serialize(world_->Data()) == file, "the new world loaded another record");
    }

    void Paid() { money_ = money_ + world_->Data().income; }

    void Step() {
        brick::GameData& d = world_->Data();
        // 1. The player: a press shows as a price rise; the old price was paid.
        const brick::GameData before = d;
        const brick::GameManager& gm = *brick::GameManager::instance;
        const bool merging = gm.isMerge;
        player_->Step(kDt);
        for (float brick::GameData::*price :
             {&brick::GameData::workerMoney, &brick::GameData::incomeMoney, &brick::GameData::mergeMoney})
            if (d.*price != before.*price) money_ = money_ - before.*price;
        if (merging && d.workerMoney != before.workerMoney) ++hiresInMerges_;
        // 2. The frame: payouts come through the ledger's handler; a bill shows as the one difference.
        const int level = d.sellIndex;
        const bool selling = gm.isSell;
        const brick::GameData prices = d;
        world_->Frame(kDt);
        Expect(d.workerMoney == prices.workerMoney && d.incomeMoney == prices.incomeMoney &&
                   d.mergeMoney == prices.mergeMoney,
               "a price changed without a press");
        if (d.totalMoney != money_ && selling) {
            const std::optional<float> bill = brick::MoneyPerBill(level);
            if (bill && money_ + *bill == d.totalMoney) {
                money_ = money_ + *bill;
                ++bills_;
            }
        }
        saleClock_ = brick::SaveManager::SavesHeld() ? saleClock_ + kDt : 0;
        if (d.sellIndex != level_) {
            Expect(d.sellIndex == level_ + 1, "the level jumped");
            Expect(bills_ == 7, "a sale paid another number of bills than seven");
            ++levelsSold_;
            level_ = d.sellIndex;
            bills_ = 0;
        }
        Check();
    }

    // The rules that hold after every frame.
    void Check() {
        const brick::GameData& d = world_->Data();
        const brick::GameManager& gm = *brick::GameManager::instance;
        // 1. The money, exactly.
        Expect(d.totalMoney == money_, "the money left the ledger");
        // 2. The crew: no negative or broken counts, at most twelve, each list as long as its tier's
        //    workers in the scene, and (outside a merge's second) as the saved count.
        float crew = 0;
        for (const Tier& t : kTiers) {
            const float count = d.*t.count;
            crew += count;
            Expect(count >= 0 && count == std::floor(count), "a tier count is negative or broken");
            const engine::GameObject* parent = (gm.*t.parent).Get();
            const int list = int((gm.*t.list).size());
            Expect(parent && list == LiveChildren(*parent), "a tier list and its workers differ");
            if (!gm.isMerge) Expect(float(list) == count, "a tier list and its saved count differ");
        }
        Expect(crew <= 12.0f, "more than twelve workers");
        // 3. The laid bricks never pass the stage's total or its brick points.
        const std::optional<int> stage = brick::StageOfLevel(d.sellIndex);
        Expect(d.brickPointIndex >= 0 && (!stage || d.brickPointIndex <= brick::StageBrickTotal(*stage)),
               "brickPointIndex beyond the stage's total");
        if (const engine::GameObject* site = gm.buildingManager.Get())
            if (const auto* b = site->GetComponent<brick::BuildingManager>(); b && !b->brickPoints.empty())
                Expect(d.brickPointIndex <= int(b->brickPoints.size()), "brickPointIndex beyond the brick points");
        // 4. Objects: the scene's own as it loaded, two for each laid brick (the brick and its model), and
        //    a bounded number of things in flight (carried bricks, money popups, effects, the sale).
        const engine::GameObject* site = gm.buildingManager.Get();
        const int64_t laid = site ? 2 * site->ChildCount() : 0;
        const int64_t extra = int64_t(world_->Scene().ObjectCount()) - baseObjects_ - laid;
        mostInFlight_ = std::max(mostInFlight_, extra);
        Expect(extra <= kInFlightBound, "too many live objects");
    }

    void Expect(bool ok, const char* what) {
        if (ok) return;
        ++failures_;
        const brick::GameData& d = world_->Data();
        ADD_FAILURE() << what << ": seed " << seed_ << ", frame " << frame_ << " (game time "
                      << world_->Scene().Time() << " s after restart " << restarts_ << "), money "
                      << d.totalMoney << " vs ledger " << money_ << ", record " << brick::SaveManager::Serialize(d);
    }

    // Twelve full loads of the top tier are 648 objects; popups and effects live a second or so.
    static constexpr int64_t kInFlightBound = 1500;
    uint64_t seed_;
    fs::path dir_;
    engine::Random restartRandom_;
    std::unique_ptr<content::GameWorld> world_;
    std::unique_ptr<brick::AutoPlayer> player_;
    uint64_t frame_ = 0;
    double money_ = 0;  // as the game keeps it
    int bills_ = 0, level_ = 0, levelsSold_ = 0, restarts_ = 0, failures_ = 0, hiresInMerges_ = 0;
    double saleClock_ = 0;
    int64_t baseObjects_ = 0, mostInFlight_ = 0;
};

struct SoakCase {
    uint64_t seed;
    int minutes;
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << "seed " << c.seed << ", " << c.minutes << " min"; }

class Soak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Soak, TheBooksHoldEveryFrameThroughMonkeyPlayAndRestarts) {
    engine::SetLogSink([](const std::string&) {});
    const SoakCase c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("brick_soak_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(c.seed));
    SoakGame game(c.seed, dir);
    game.Play(uint64_t(c.minutes) * 60 * 30, 3);
    engine::SetLogSink(nullptr);
    if (HasFailure()) return;  // the game stopped at the broken rule
    // The monkey gets somewhere: buildings sold, the game restarted at its odd moments.
    EXPECT_GE(game.levelsSold(), 1) << "seed " << c.seed;
    EXPECT_GE(game.restarts(), 4) << "seed " << c.seed;
    std::printf("seed %llu: %d levels sold, %d restarts, %d hires during merges, at most %lld objects in flight\n",
                static_cast<unsigned long long>(c.seed), game.levelsSold(), game.restarts(), game.hiresInMerges(),
                static_cast<long long>(game.mostInFlight()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Values(SoakCase{11, 40}, SoakCase{23, 40}, SoakCase{37, 40}),
                         [](const auto& info) { return "Seed" + std::to_string(info.param.seed); });

}  // namespace
