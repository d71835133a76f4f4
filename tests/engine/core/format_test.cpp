#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <version>

#include "engine/core/format.h"
#include "engine/core/random.h"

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

// Plain digits for every price a player can reach; the same shortest digits as the general format.
TEST(Format, PlainIsTheShortestRoundTripWithoutAnExponent) {
    const std::pair<float, const char*> cases[] = {
        {25.0f, "25"}, {37.5f, "37.5"}, {2.0000002f, "2.0000002"}, {0.1f, "0.1"}, {74.5f, "74.5"}, {-3.0f, "-3"},
        {0.0f, "0"}, {100000.0f, "100000"}, {1e6f, "1000000"}, {123456792.0f, "123456790"}, {-250000.0f, "-250000"},
        {1e14f, "100000000000000"}, {9.999999e14f, "999999900000000"}, {0.00001f, "0.00001"},
        {1e15f, "1e+15"}, {3.4028235e38f, "3.4028235e+38"},  // out of reach: the general text
    };
    for (auto [v, text] : cases) EXPECT_EQ(engine::FormatPlain(v), text) << v;
    // Every text reads back to its float, over the whole range of prices.
    for (float v = 0.5f; v < 1e15f; v *= 1.37f) {
        const std::string text = engine::FormatPlain(v);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
    EXPECT_EQ(engine::FormatPlain(1.4e-45f).size(), 47u);
}

// The save must be the same bytes on every platform, and the same as the saves written before, when
// the text came from std::to_chars: layouts at the edges, then random floats of every exponent,
// against the standard library where it has float to_chars (this one does; the web's does not).
TEST(Format, GeneralIsLaidOutAsToCharsDoes) {
    const std::pair<float, const char*> cases[] = {
        {1e8f, "1e+08"},       {123456792.0f, "123456792"}, {1e20f, "1e+20"},       {1e-5f, "1e-05"}, {2092641536.0f, "2092641536"},
        {0.001f, "0.001"},     {16777216.0f, "16777216"},   {1e-45f, "1e-45"},     {0.0f, "0"},
        {-0.0f, "-0"},         {3.4028235e38f, "3.4028235e+38"}, {1234567.0f, "1234567"}, {1e7f, "1e+07"},
        {120000.0f, "120000"}, {1200000.0f, "1200000"},     {0.00012f, "0.00012"}, {-1e-7f, "-1e-07"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(engine::FormatGeneral(v), text) << text;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    engine::Random random(7);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = uint32_t(random.Next());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        ASSERT_EQ(engine::FormatGeneral(v), std::string(buf, r.ptr)) << bits;
        ++checked;
    }
    EXPECT_GT(checked, 190000);
#endif
}

}  // namespace
