#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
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

// The pattern "0.0" by hand: printf's `digits` significant digits, rounded to tenths half away from zero.
std::string Fixed1Reference(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
    const bool negative = buf[0] == '-';
    std::string significant;
    const char* p = buf + (negative ? 1 : 0);
    for (; *p != 'e'; ++p)
        if (*p != '.') significant += *p;
    const int point = std::atoi(p + 1) + 1;  // digits before the decimal point
    std::string whole = point <= 0 ? "0" : significant.substr(0, size_t(std::min(point, digits)));
    if (point > digits) whole += std::string(size_t(point - digits), '0');
    const std::string frac = point >= digits ? "" : std::string(size_t(std::max(0, -point)), '0') +
                                                         significant.substr(size_t(std::max(0, point)));
    // Tenths from the first two decimals, half away from zero, carried into the whole digits.
    int tenth = frac.size() > 0 ? frac[0] - '0' : 0;
    if (frac.size() > 1 && frac[1] >= '5' && ++tenth == 10) {
        tenth = 0;
        int i = int(whole.size()) - 1;
        while (i >= 0 && whole[size_t(i)] == '9') whole[size_t(i--)] = '0';
        if (i < 0) whole.insert(whole.begin(), '1'); else ++whole[size_t(i)];
    }
    const std::string out = whole + "." + char('0' + tenth);
    return negative && out != std::string(whole.size(), '0') + ".0" ? "-" + out : out;
}

// The labels' fast path works in integers; every float of a sweep over the whole range (and the floats
// next to the ties of the rounding) gives the text of printf's seven digits rounded by hand.
TEST(Format, FixedOneDecimalMatchesPrintfsDigitsEverywhere) {
    // Stops at the first float that differs.
    const auto check = [&](uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (engine::FormatFixed1(v) == Fixed1Reference(double(v), 7)) return true;
        ADD_FAILURE() << v << " gives " << engine::FormatFixed1(v) << ", not " << Fixed1Reference(double(v), 7);
        return false;
    };
    for (uint32_t b = 0; b < 0x7f800000u; b += 9973)
        if (!check(b) || !check(b | 0x80000000u)) return;
    for (float tie : {0.05f, 0.15f, 0.95f, 9.95f, 99.95f, 999.95f, 99999.95f, 999999.5f, 9999999.5f, 1e12f}) {
        uint32_t bits;
        std::memcpy(&bits, &tie, sizeof bits);
        for (uint32_t d = 0; d < 2000; ++d)
            if (!check(bits - 1000 + d)) return;
    }
}

// The money is a double: its label works from 15 significant digits, so a crew's income still shows at
// a billion, and the fast path gives printf's text there too.
TEST(Format, FixedOneDecimalOfADoubleRoundsFifteenDigits) {
    const std::pair<double, const char*> cases[] = {
        {0.15, "0.2"},           {0.25, "0.3"},        {-0.05, "-0.1"},          {0.0, "0.0"},
        {1e9 + 5.0, "1000000005.0"}, {1e12 + 0.5, "1000000000000.5"}, {1420.7529296875, "1420.8"},
        {31.100000023841858, "31.1"}, {99999999999.95, "100000000000.0"}, {-2.5e-3, "0.0"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(engine::FormatFixed1(v), text) << v;
    // Stops at the first double that differs.
    const auto check = [&](double v) {
        if (engine::FormatFixed1(v) == Fixed1Reference(v, 15)) return true;
        ADD_FAILURE() << v << " gives " << engine::FormatFixed1(v) << ", not " << Fixed1Reference(v, 15);
        return false;
    };
    engine::Random random(11);
    for (int i = 0; i < 200000; ++i) {
        // Every exponent from 1e-3 to 1e14, uniformly in the mantissa.
        const double v = std::ldexp(1.0 + double(random.Next() >> 11) * 0x1p-53, int(random.Next() % 58) - 10);
        if (!check(v) || !check(-v)) return;
    }
    for (double tie : {0.05, 0.15, 0.95, 9.95, 99.95, 12345.65, 999999999.95, 99999999999.95}) {
        double v = tie;
        for (int d = 0; d < 1000; ++d) v = std::nextafter(v, 0.0);
        for (int d = 0; d < 2000; ++d, v = std::nextafter(v, 1e300))
            if (!check(v)) return;
    }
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
        ASSERT_EQ(text.find('e'), std::string::npos) << text;
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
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
    // A double the same way: the shortest text that reads it back, laid out as to_chars does.
    const std::pair<double, const char*> doubles[] = {
        {30.0, "30"}, {31.100000023841858, "31.100000023841858"}, {1e15, "1e+15"}, {1e20, "1e+20"},
        {1234567890123.5, "1234567890123.5"}, {-0.0, "-0"}, {0.001, "0.001"},
    };
    for (auto [v, text] : doubles) EXPECT_EQ(engine::FormatGeneral(v), text) << text;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // Random bit patterns of the type, the finite ones checked; returns how many.
    const auto against = [](auto zero, uint64_t seed, int draws) {
        using T = decltype(zero);
        engine::Random random(seed);
        int checked = 0;
        for (int i = 0; i < draws; ++i) {
            const uint64_t bits = random.Next();
            T v;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) continue;
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            EXPECT_EQ(engine::FormatGeneral(v), std::string(buf, r.ptr)) << bits;
            if (::testing::Test::HasFailure()) return checked;
            ++checked;
        }
        return checked;
    };
    EXPECT_GT(against(0.0f, 7, 200000), 190000);
    EXPECT_GT(against(0.0, 9, 100000), 99000);
#endif
}

}  // namespace
