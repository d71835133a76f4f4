#include <gtest/gtest.h>

#include "engine/core/format.h"

namespace {

TEST(Format, FixedOneDecimalRoundsSevenDigitsThenHalfAwayFromZero) {
    const std::pair<float, const char*> cases[] = {
        {0.15f, "0.2"},   {0.35f, "0.4"},     {0.25f, "0.3"},   {1.0f, "1.0"},       {0.0f, "0.0"},
        {-0.05f, "-0.1"}, {-0.04f, "0.0"},    {9.95f, "10.0"},  {99.96f, "100.0"},   {1234.5f, "1234.5"},
        {2.0000002f, "2.0"}, {100000.45f, "100000.5"}, {16777216.0f, "16777220.0"}, {0.049999f, "0.0"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(engine::FormatFixed1(v), text) << v;
}

TEST(Format, GeneralIsTheShortestRoundTrip) {
    const std::pair<float, const char*> cases[] = {
        {25.0f, "25"}, {37.5f, "37.5"}, {2.0000002f, "2.0000002"}, {0.1f, "0.1"}, {74.5f, "74.5"}, {-3.0f, "-3"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(engine::FormatGeneral(v), text) << v;
    float ten = 1.0f;
    for (int i = 0; i < 10; ++i) ten += 0.1f;
    EXPECT_EQ(engine::FormatGeneral(ten), "2.0000002");
}

}  // namespace
