// Set-up from the save and the upgrade panel: stage shown, crew restored on its brick targets, button
// states, prices, income in single precision, the hire's brick target.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/core/format.h"
#include "tests/game/progression/upgrade_world.h"

namespace brick::test {
namespace {

// Levels 1 to 5 show their own stage. The later rows go round stages 3 to 5, so 6 gives 3, 8 gives
// 5 and 9 gives 3 again. Level 0 shows stage 5, and -1 shows none.
TEST(WorldSetUp, ShowsTheSavedLevelsStageAndReportsTheLevel) {
    struct Case {
        int32_t sellIndex;
        int stage;  // 0: none
    };
    const Case cases[] = {{1, 1}, {5, 5}, {6, 3}, {8, 5}, {9, 3}, {0, 5}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sellIndex " + std::to_string(c.sellIndex));
        GameData d = FreshRecord();
        d.sellIndex = c.sellIndex;
        UpgradeWorld w(d);
        w.Frames(1);
        // Looks at all five stages, so a second stage left active fails as well as a missing one.
        for (int st = 1; st <= 5; ++st) EXPECT_EQ(w.gm->BuildingElements(st)->ActiveSelf(), st == c.stage) << st;
        if (c.stage) {
            EXPECT_EQ(w.StagePicture(), "Katman " + std::to_string(c.stage));
            EXPECT_EQ(w.um->buildTarget.Get(), w.Site(c.stage));
            EXPECT_EQ(w.gm->buildingManager.Get(), w.Site(c.stage));
        } else {
            EXPECT_EQ(w.StagePicture(), "");
            EXPECT_FALSE(w.um->buildTarget);
        }
        const auto reports = w.Reports();
        // Stops the test here when the list is empty, since the next lines read its first entry.
        // The level is reported even when no stage is shown.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["event"], "level_started");
        EXPECT_EQ(reports[0]["level"], c.sellIndex);
    }
}

TEST(WorldSetUp, RestoresTheSavedCrewTierByTierOnTheBrickTargets) {
    struct Case {
        const char* name;
        // Saved counts are floats. Placing one worker while the index is below the count gives
        // three for 2.5 (0, 1 and 2 are below it) and none for 0 or -1.
        float counts[5];
        int32_t workerNumber;       // the scene's starting value
        std::vector<int> targets;   // brick target of each restored worker, tier by tier
        std::vector<int> perTier;
    };
    // Targets are dealt from one running number across the tiers, not afresh for each tier.
    // Starting at 10, five workers get 11, 12, 1, 2 and 3, because number 13 wraps to target 1.
    const Case cases[] = {
        {"two worker and one worker2", {2, 1, 0, 0, 0}, 0, {1, 2, 3}, {2, 1, 0, 0, 0}},
        {"a count of 2.5 places three", {0, 2.5f, 0, 0, 0}, 0, {1, 2, 3}, {0, 3, 0, 0, 0}},
        {"the thirteenth wraps to target1", {13, 0, 0, 0, 0}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1},
         {13, 0, 0, 0, 0}},
        {"all tiers, counting on from the scene's number", {1, 1, 1, 1, 1}, 10, {11, 12, 1, 2, 3}, {1, 1, 1, 1, 1}},
        {"zero and negative counts place none", {0, -1, 0, 0, 0}, 0, {}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData d = FreshRecord();
        d.worker = c.counts[0];
        d.worker2 = c.counts[1];
        d.worker25 = c.counts[2];
        d.worker3 = c.counts[3];
        d.worker4 = c.counts[4];
        UpgradeWorld w(d, {.workerNumber = c.workerNumber});
        w.Frames(1);
        std::vector<int> got;
        for (int t = 0; t < 5; ++t) {
            const auto workers = w.Workers(t);
            EXPECT_EQ(int(workers.size()), c.perTier[size_t(t)]) << "tier " << t;
            EXPECT_EQ(w.TierList(t).size(), workers.size()) << "tier " << t;
            for (engine::GameObject* wk : workers) {
                EXPECT_EQ(wk->Parent()->Tag(), kTierTags[t]);
                EXPECT_EQ(UpgradeWorld::Worker(wk).buildingTarget.Get(), w.Site(1));
                // Stays 0 when the worker's target is none of the twelve. No expected list holds a
                // 0, so such a worker fails the comparison below.
                int k = 0;
                for (int j = 1; j <= 12; ++j)
                    if (UpgradeWorld::Worker(wk).brickTarget == w.um->Target(j)) k = j;
                got.push_back(k);
            }
        }
        EXPECT_EQ(got, c.targets);
        // Only the choice of target wraps; the number itself goes on rising. Thirteen workers from
        // 0 leave it at 13, and five from 10 leave it at 15.
        EXPECT_EQ(w.um->workerNumber, c.workerNumber + int(c.targets.size()));
        // The restore changes no saved count and charges nothing.
        EXPECT_EQ(w.data.worker2, c.counts[1]);
        EXPECT_EQ(w.data.totalMoney, 0.0f);
    }
}

// The large crew gives each of the six values on an axis many chances to turn up. The axes are
// checked apart, so this doesn't prove that every pair of x and z occurs.
TEST(WorldSetUp, RestoredWorkersStandOnTheWholeGridAroundTheOriginNeverAtThree) {
    GameData d = FreshRecord();
    d.worker = 150;
    UpgradeWorld w(d);
    w.Frames(1);
    std::set<int> xs, zs;
    for (engine::GameObject* wk : w.Workers(0)) {
        const glm::vec3 p = wk->Position();
        EXPECT_EQ(p.y, 0.0f);
        // Whole numbers are checked before the casts below, which would cut -2.5 to -2 and hide a
        // worker off the grid.
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.z, std::floor(p.z));
        xs.insert(int(p.x));
        zs.insert(int(p.z));
    }
    const std::set<int> grid = {-3, -2, -1, 0, 1, 2};
    EXPECT_EQ(xs, grid);
    EXPECT_EQ(zs, grid);
}

TEST(UpgradePanel, ButtonsFollowMoneyCrewSizeAndTheFlags) {
    struct Case {
        const char* name;
        // Runs after the common values are set (money and prices 100, three worker), so a row
        // states only what differs from them.
        std::function<void(GameData&)> edit;
        bool isSell, isMerge;
        bool merge, hire, income;
    };
    // Eleven is 3 + 4 + 2 + 1 + 1, and one more worker4 fills the crew at twelve. With -20 and 12
    // a plain sum would be -8 and seem to leave room, so the negative count must not offset the
    // others. In the worker4 row the other tiers hold two each, one short of a merge, and three of
    // the top tier don't count.
    const Case cases[] = {
        {"money exactly the prices", [](GameData&) {}, false, false, true, true, true},
        {"a little short of every price", [](GameData& d) { d.totalMoney = 99.99f; }, false, false, false, false, false},
        {"eleven workers may hire", [](GameData& d) { d.worker2 = 4, d.worker25 = 2, d.worker3 = 1, d.worker4 = 1; },
         false, false, true, true, true},
        {"twelve workers may not", [](GameData& d) { d.worker2 = 4, d.worker25 = 2, d.worker3 = 1, d.worker4 = 2; },
         false, false, true, false, true},
        {"a negative count makes no room", [](GameData& d) { d.worker = -20, d.worker2 = 12; }, false, false, true,
         false, true},
        {"three worker4 alone never merge",
         [](GameData& d) { d.worker = 2, d.worker2 = 2, d.worker25 = 2, d.worker3 = 2, d.worker4 = 3; }, false, false,
         false, true, true},
        {"a sale turns all off", [](GameData&) {}, true, false, false, false, false},
        {"a merge turns only merge off", [](GameData&) {}, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData d = FreshRecord();
        d.totalMoney = 100;
        d.workerMoney = d.mergeMoney = d.incomeMoney = 100;
        d.worker = 3;
        c.edit(d);
        UpgradeWorld w(d);
        // Both flags are set before any frame runs, because the frames are what bring the buttons
        // in line with them.
        w.gm->isSell = c.isSell;
        w.gm->isMerge = c.isMerge;
        w.Frames(2);
        const std::pair<engine::Button*, const char*> buttons[] = {
            {w.um->mergeButton.Get(), "isMerge"}, {w.um->buyWorkerButton.Get(), "isWorker"},
            {w.um->incomeButton.Get(), "isIncome"}};
        const bool want[] = {c.merge, c.hire, c.income};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buttons[i].first->interactable, want[i]) << buttons[i].second;
            // The animator's flag must agree with the button's own state, so a button can't look
            // open while it is locked.
            EXPECT_EQ(buttons[i].first->Object().GetComponent<engine::Animator>()->GetBool(buttons[i].second), want[i])
                << buttons[i].second;
        }
    }
}

// The step depends on the price just paid, not on the one it leads to: 49.5 is below 50 and rises
// by 25 to 74.5, though that ends above 50, while 50 itself already rises by 50.
TEST(UpgradePanel, EachPurchasePaysThePriceThenStepsIt25Below50And50From50) {
    // The values index the arrays of prices, buttons and labels below, so all of them must keep
    // this order.
    enum Purchase { Hire, Merge, Income };
    struct Case {
        Purchase what;
        float price, next;
    };
    const Case cases[] = {{Hire, 25, 50},    {Hire, 49.5f, 74.5f}, {Hire, 50, 100},     {Merge, 25, 50},
                          {Merge, 49.5f, 74.5f}, {Merge, 50, 100}, {Merge, 100, 150},   {Income, 37.5f, 62.5f},
                          {Income, 49.5f, 74.5f}, {Income, 50, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.what)) + " at " + engine::FormatGeneral(c.price));
        GameData d = FreshRecord();
        d.totalMoney = 1000;
        // Three of one tier are what a merge needs, and they still leave room for a hire, so one
        // record serves all three purchases.
        d.worker = 3;
        // These point into the record the world is built from, so the price must be written before
        // that. The pointers named now look into the world's own data, where the purchase shows.
        float* price[] = {&d.workerMoney, &d.mergeMoney, &d.incomeMoney};
        *price[c.what] = c.price;
        UpgradeWorld w(d);
        w.Frames(1);
        float* now[] = {&w.data.workerMoney, &w.data.mergeMoney, &w.data.incomeMoney};
        engine::Button* button[] = {w.um->buyWorkerButton.Get(), w.um->mergeButton.Get(), w.um->incomeButton.Get()};
        engine::Text* label[] = {w.um->workerMoneyText.Get(), w.um->mergeMoneyText.Get(), w.um->incomeMoneyText.Get()};
        EXPECT_EQ(label[c.what]->text, engine::FormatPlain(c.price));  // set at start
        ASSERT_TRUE(button[c.what]->Click());
        EXPECT_EQ(w.data.totalMoney, 1000.0f - c.price);
        EXPECT_EQ(*now[c.what], c.next);
        // No frame runs between the press and this check, so the purchase itself has to rewrite
        // the labels.
        EXPECT_EQ(label[c.what]->text, engine::FormatPlain(c.next));
        EXPECT_EQ(w.um->totalMoneyText->text, engine::FormatFixed1(1000.0f - c.price));
        EXPECT_EQ(w.data.workerLevel + w.data.mergeLevel + w.data.incomeLevel, 0.0f);
    }
}

// Late-game prices read as the player expects them, in plain digits ("100000", not "1e+05").
TEST(UpgradePanel, PriceLabelsReadInPlainDigits) {
    // Each price is 50 short of a round number and rises by 50 to reach it. The three together
    // cost 1349850, which the money covers, so no press is refused for want of it.
    GameData d = FreshRecord();
    d.totalMoney = 3e6f;
    d.worker = 3;
    d.workerMoney = 99950;
    d.mergeMoney = 249950;
    d.incomeMoney = 999950;
    UpgradeWorld w(d);
    w.Frames(1);
    EXPECT_EQ(w.um->workerMoneyText->text, "99950");
    ASSERT_TRUE(w.um->buyWorkerButton->Click());
    ASSERT_TRUE(w.um->incomeButton->Click());
    ASSERT_TRUE(w.um->mergeButton->Click());
    EXPECT_EQ(w.um->workerMoneyText->text, "100000");
    EXPECT_EQ(w.um->mergeMoneyText->text, "250000");
    EXPECT_EQ(w.um->incomeMoneyText->text, "1000000");
}

// Presses land between the frames that set the buttons, several at once in a replay or a fast double
// tap: each is checked on its own, so the second finds the money spent, the crew full or a merge under way.
TEST(UpgradePanel, ASecondPressInTheSameFrameIsCheckedAgain) {
    enum Purchase { Hire, Merge, Income };
    struct Case {
        const char* what;
        Purchase press;
        float money;
        float worker2;  // eleven workers in all with the three first-tier ones, when 8
    };
    // In the first and third rows 100 is spent and nothing is left for the next price of 150. In
    // the second, 900 remains, so only the full crew of 3 + 8 + 1 = 12 can refuse the hire. The
    // merge also has 900 left, so money isn't what stops it.
    const Case cases[] = {
        {"hire, money for one", Hire, 100, 0},      {"hire, room for one", Hire, 1000, 8},
        {"income, money for one", Income, 100, 0},  {"merge, money for two", Merge, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameData d = FreshRecord();
        d.totalMoney = c.money;
        d.workerMoney = d.mergeMoney = d.incomeMoney = 100;
        d.worker = 3;
        d.worker2 = c.worker2;
        UpgradeWorld w(d);
        w.Frames(1);
        engine::Button* button[] = {w.um->buyWorkerButton.Get(), w.um->mergeButton.Get(), w.um->incomeButton.Get()};
        ASSERT_TRUE(button[c.press]->Click());
        // A copy taken after the first press; the second must leave each compared value as it is
        // here.
        const GameData once = w.data;
        const int32_t number = w.um->workerNumber;
        const size_t placed = w.Workers(1).size();
        // What the press returns isn't checked, only that it buys nothing. A frame run before it
        // would reset the buttons and the case would no longer be tested.
        button[c.press]->Click();  // still shown as it was at the frame's start
        EXPECT_EQ(w.data.totalMoney, once.totalMoney);
        EXPECT_EQ(w.data.workerMoney, once.workerMoney);
        EXPECT_EQ(w.data.mergeMoney, once.mergeMoney);
        EXPECT_EQ(w.data.incomeMoney, once.incomeMoney);
        EXPECT_EQ(w.data.income, once.income);
        EXPECT_EQ(w.data.worker, once.worker);
        EXPECT_EQ(w.data.worker2, once.worker2);
        // The number and the count of placed workers would show a hire that put someone in the
        // scene without charging for it.
        EXPECT_EQ(w.um->workerNumber, number);
        EXPECT_EQ(w.Workers(1).size(), placed);
    }
}

TEST(UpgradePanel, HiresCost25Then50Then100Then150AndLockWhenMoneyRunsShort) {
    GameData d = FreshRecord();
    // The four hires cost 25 + 50 + 100 + 150 = 325, which leaves 15.
    d.totalMoney = 340;
    UpgradeWorld w(d);
    w.Frames(1);
    engine::Button& hire = *w.um->buyWorkerButton;
    for (float paid : {25.0f, 50.0f, 100.0f, 150.0f}) {
        const float before = w.data.totalMoney;
        EXPECT_EQ(w.data.workerMoney, paid);
        ASSERT_TRUE(hire.Click());
        EXPECT_EQ(w.data.totalMoney, before - paid);
        // Lets the button catch up with the money and the new price before the next press.
        w.Frames(1);
    }
    // 15 left against a price of 200: off from the frame after the last hire.
    EXPECT_EQ(w.data.totalMoney, 15.0f);
    EXPECT_EQ(w.data.workerMoney, 200.0f);
    EXPECT_FALSE(hire.interactable);
    // A locked button refuses the press itself, so the purchase isn't reached.
    EXPECT_FALSE(hire.Click());
    // Every hire is a worker2 standing on its own brick target; no worker of the first tier ever comes.
    EXPECT_EQ(w.data.worker2, 4.0f);
    EXPECT_EQ(w.data.worker, 0.0f);
    const auto crew = w.Workers(1);
    ASSERT_EQ(crew.size(), 4u);
    EXPECT_EQ(w.TierList(1).size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The number starts at 0 and goes up by one with each hire, so the first hire takes target
        // 1 and the fourth target 4.
        EXPECT_EQ(UpgradeWorld::Worker(crew[size_t(i)]).brickTarget, w.um->Target(i + 1));
        EXPECT_EQ(UpgradeWorld::Worker(crew[size_t(i)]).buildingTarget.Get(), w.Site(1));
    }
    EXPECT_EQ(w.um->workerNumber, 4);
}

// The number alone decides the target: the crew is empty here, yet the hire becomes number 13 and
// wraps to the first target. The money is exactly the price, which is enough.
TEST(UpgradePanel, AHireAtWorkerNumberTwelveStandsOnTargetOne) {
    GameData d = FreshRecord();
    d.totalMoney = 25;
    UpgradeWorld w(d, {.workerNumber = 12});
    w.Frames(1);
    ASSERT_TRUE(w.um->buyWorkerButton->Click());
    EXPECT_EQ(w.um->workerNumber, 13);
    const auto crew = w.Workers(1);
    ASSERT_EQ(crew.size(), 1u);
    EXPECT_EQ(UpgradeWorld::Worker(crew[0]).brickTarget, w.um->target1);
    EXPECT_EQ(crew[0]->Position(), w.um->target1->Position());
}

// Each raise adds 0.1 to a float and rounds, and the rounding errors pile up over ten raises.
TEST(UpgradePanel, IncomeRaisesAddUpInSinglePrecision) {
    GameData d = FreshRecord();
    d.totalMoney = 100000;
    d.income = 1;
    UpgradeWorld w(d);
    w.Frames(1);
    engine::Button& raise = *w.um->incomeButton;
    ASSERT_TRUE(raise.Click());
    EXPECT_EQ(w.data.income, 1.1f);
    for (int i = 1; i < 10; ++i) {
        w.Frames(1);
        ASSERT_TRUE(raise.Click());
    }
    // Compared exactly on purpose: adding up in double and rounding once at the end would give
    // 2.0f, which the next line rules out.
    EXPECT_EQ(w.data.income, 2.0000002f);
    EXPECT_NE(w.data.income, 2.0f);
    // 25, 50, 100, ... 450 paid: 2275 in all.
    EXPECT_EQ(w.data.incomeMoney, 500.0f);
    EXPECT_EQ(w.data.totalMoney, 100000.0f - 2275.0f);
    EXPECT_EQ(w.um->incomeMoneyText->text, "500");
}

}  // namespace
}  // namespace brick::test
