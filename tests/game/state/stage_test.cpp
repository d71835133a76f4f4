/*
 * Pins the rule from level to building stage, and the brick totals, picture names and bill values,
 * as fixed tables.
 */
#include <gtest/gtest.h>

#include "game/state/building_stage.h"

namespace {

TEST(Stage, RuleTable) {
    // From level 6 on the stages 3, 4 and 5 repeat by remainder: 8 mod 3 = 2 gives 5.
    const std::pair<int, int> cases[] = {{0, 5}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 3},
                                         {7, 4}, {8, 5}, {9, 3}, {10, 4}, {11, 5}, {-5, 5}};
    for (auto [s, stage] : cases) EXPECT_EQ(brick::StageOfLevel(s), stage) << s;
    for (int s : {-1, -2, -4, -6, INT32_MIN}) EXPECT_FALSE(brick::StageOfLevel(s)) << s;
    EXPECT_EQ(brick::StageOfLevel(INT32_MAX), 4);  // 2147483647 mod 3 = 1
}

TEST(Stage, TotalsPicturesAndBills) {
    EXPECT_EQ(brick::StageBrickTotal(1), 405);
    EXPECT_EQ(brick::StageBrickTotal(5), 5672);
    EXPECT_EQ(brick::StagePictureName(3), "Katman 3");
    // Bills go by level, not by stage: levels 5 and 8 are both stage 5, yet give 714 and 285.
    const std::pair<int, float> bills[] = {{1, 71}, {5, 714}, {6, 71}, {8, 285}, {10, 714}, {0, 714}};
    for (auto [s, m] : bills) EXPECT_EQ(brick::MoneyPerBill(s), m) << s;
    EXPECT_FALSE(brick::MoneyPerBill(-1));
}

}  // namespace
