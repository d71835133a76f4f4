// The platform-independent trigonometry: within one float ulp of the true value over the arguments the
// game meets and beyond, the C library's answers at the special values, and the glm helpers built on it
// agreeing with glm's own. (That the bits are the same on every platform is shown end to end by the
// web build's test, which plays the same seeded hour on the desktop and under node.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/portable_math.h"
#include "engine/core/transform_math.h"
#include "engine/core/random.h"

namespace {

// Floats between a and b, counted along the number line.
int64_t UlpsApart(float a, float b) {
    auto key = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? int64_t(INT32_MIN) - int64_t(i) : int64_t(i);
    };
    return std::llabs(key(a) - key(b));
}

TEST(PortableMath, WithinOneUlpOfTheTrueValue) {
    engine::Random random(11);
    struct Case {
        const char* name;
        float lo, hi;
        float (*f)(float);
        double (*exact)(double);
    };
    const Case cases[] = {
        {"Sin", -200.0f, 200.0f, engine::Sin, [](double x) { return std::sin(x); }},
        {"Cos", -200.0f, 200.0f, engine::Cos, [](double x) { return std::cos(x); }},
        {"Sin near 0", -1e-3f, 1e-3f, engine::Sin, [](double x) { return std::sin(x); }},
        // Hundreds of thousands of quarter turns either way: the quadrant of a negative multiple too.
        {"Sin far", -1e6f, 1e6f, engine::Sin, [](double x) { return std::sin(x); }},
        {"Cos far", -1e6f, 1e6f, engine::Cos, [](double x) { return std::cos(x); }},
        {"Tan", -1.5f, 1.5f, engine::Tan, [](double x) { return std::tan(x); }},
        {"Asin", -1.0f, 1.0f, engine::Asin, [](double x) { return std::asin(x); }},
        {"Acos", -1.0f, 1.0f, engine::Acos, [](double x) { return std::acos(x); }},
    };
    for (const Case& c : cases) {
        int64_t worst = 0;
        for (int i = 0; i < 100000; ++i) {
            const float x = random.Range(c.lo, c.hi);
            worst = std::max(worst, UlpsApart(c.f(x), float(c.exact(double(x)))));
        }
        EXPECT_LE(worst, 1) << c.name;
    }
    int64_t worst = 0;
    for (int i = 0; i < 100000; ++i) {
        const float y = random.Range(-50.0f, 50.0f), x = random.Range(-50.0f, 50.0f);
        worst = std::max(worst, UlpsApart(engine::Atan2(y, x), float(std::atan2(double(y), double(x)))));
    }
    EXPECT_LE(worst, 1) << "Atan2";
}

TEST(PortableMath, SpecialValuesAsTheCLibraryGivesThem) {
    const float pi = float(M_PI), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float got, want;
    };
    const Case cases[] = {
        {engine::Sin(0.0f), 0.0f},           {engine::Cos(0.0f), 1.0f},         {engine::Atan2(0.0f, 1.0f), 0.0f},
        {engine::Atan2(0.0f, -1.0f), pi},    {engine::Atan2(-0.0f, -1.0f), -pi}, {engine::Atan2(1.0f, 0.0f), pi / 2},
        {engine::Atan2(-1.0f, 0.0f), -pi / 2}, {engine::Atan2(0.0f, 0.0f), 0.0f}, {engine::Atan2(0.0f, -0.0f), pi},
        {engine::Atan2(inf, inf), pi / 4},   {engine::Atan2(1.0f, -inf), pi},    {engine::Asin(1.0f), pi / 2},
        {engine::Acos(1.0f), 0.0f},          {engine::Acos(-1.0f), pi},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(std::signbit(engine::Sin(-0.0f)));
    EXPECT_TRUE(std::signbit(engine::Atan2(-0.0f, 1.0f)));
    for (float bad : {engine::Sin(inf), engine::Cos(-inf), engine::Asin(1.5f), engine::Acos(-2.0f),
                      engine::Atan2(std::nanf(""), 1.0f)})
        EXPECT_TRUE(std::isnan(bad));
}

TEST(PortableMath, RotationsAgreeWithGlm) {
    engine::Random random(3);
    for (int i = 0; i < 1000; ++i) {
        const float a = random.Range(-7.0f, 7.0f), t = random.Range(0.0f, 1.0f);
        const glm::vec3 axis = glm::normalize(glm::vec3(random.Range(-1.0f, 1.0f), random.Range(0.1f, 1.0f),
                                                        random.Range(-1.0f, 1.0f)));
        const glm::quat q = engine::AngleAxis(a, axis), g = glm::angleAxis(a, axis);
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(q[k], g[k], 1e-6f) << "round " << i;
        const glm::quat other = glm::angleAxis(random.Range(-3.0f, 3.0f), glm::vec3(0, 1, 0));
        const glm::quat s = engine::Slerp(g, other, t), gs = glm::slerp(g, other, t);
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(s[k], gs[k], 1e-5f) << "round " << i;
        const glm::mat4 m = engine::RotationMatrix(a, axis), gm = glm::rotate(glm::mat4(1.0f), a, axis);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) ASSERT_NEAR(m[c][r], gm[c][r], 1e-6f) << "round " << i;
    }
}

// The sine and cosine of one angle from one reduction: the bits of Sin and Cos apart, over a sweep of every
// float's magnitude with both signs (zeros, the tiniest, the largest, infinities and NaNs) and over the
// angles the game turns by; and the quaternions and matrices built on them, against the same built on the
// pair.
TEST(PortableMath, SineAndCosineTogetherHaveTheBitsOfEachApart) {
    const auto bits = [](float v) {
        uint32_t b = 0;
        std::memcpy(&b, &v, sizeof v);
        return b;
    };
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int bad = 0;
    const auto check = [&](float x) {
        float s = 0.0f, c = 0.0f;
        engine::SinCos(x, s, c);
        const float ws = engine::Sin(x), wc = engine::Cos(x);
        const bool nan = std::isnan(ws) && std::isnan(s) && std::isnan(wc) && std::isnan(c);
        if (!nan && (bits(s) != bits(ws) || bits(c) != bits(wc)) && ++bad <= 5)
            ADD_FAILURE() << x << ": " << s << " " << c << " against " << ws << " " << wc;
    };
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 4099) {
        float x;
        const uint32_t b32 = uint32_t(b);
        std::memcpy(&x, &b32, sizeof x);
        check(x);
    }
    for (float x : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()})
        check(x);
    engine::Random random(17);
    for (int i = 0; i < 200000; ++i) check(random.Range(-20.0f, 20.0f));
    EXPECT_EQ(bad, 0);
    for (int i = 0; i < 2000; ++i) {
        const float a = random.Range(-400.0f, 400.0f);
        const glm::vec3 axis = glm::normalize(glm::vec3(random.Range(-1.0f, 1.0f), random.Range(0.1f, 1.0f),
                                                        random.Range(-1.0f, 1.0f)));
        const float half = a * 0.5f;
        const glm::quat pair(engine::Cos(half), axis * engine::Sin(half));
        ASSERT_TRUE(same(engine::AngleAxis(a, axis), pair)) << a;
        const float c = engine::Cos(a), s = engine::Sin(a);
        const glm::mat4 m = engine::RotationMatrix(a, axis);
        const glm::vec3 u = glm::normalize(axis), temp = (1.0f - c) * u;
        const float want[9] = {c + temp[0] * u[0],        temp[0] * u[1] + s * u[2], temp[0] * u[2] - s * u[1],
                               temp[1] * u[0] - s * u[2], c + temp[1] * u[1],        temp[1] * u[2] + s * u[0],
                               temp[2] * u[0] + s * u[1], temp[2] * u[1] - s * u[0], c + temp[2] * u[2]};
        for (int k = 0; k < 9; ++k) ASSERT_EQ(bits(m[k / 3][k % 3]), bits(want[k])) << a << " " << k;
    }
}

// A turn about y alone skips the products with the two turns of no angle: the same bits as the products,
// for every float of a sweep (both signs, zeros, tiny and huge angles) and -0 or a little about x or z.
TEST(PortableMath, ATurnAboutYAloneHasTheBitsOfTheFullProduct) {
    const auto full = [](glm::vec3 d) {
        const glm::vec3 r = glm::radians(d);
        const glm::quat qx = engine::AngleAxis(r.x, glm::vec3(1, 0, 0));
        const glm::quat qy = engine::AngleAxis(r.y, glm::vec3(0, 1, 0));
        const glm::quat qz = engine::AngleAxis(r.z, glm::vec3(0, 0, 1));
        return glm::normalize(qy * qx * qz);
    };
    int bad = 0;
    const auto check = [&](glm::vec3 d) {
        const glm::quat a = engine::QuatFromEuler(d), b = full(d);
        const bool nan = std::isnan(a.w) && std::isnan(b.w);
        if (!nan && std::memcmp(&a, &b, sizeof a) != 0 && ++bad <= 5)
            ADD_FAILURE() << d.x << " " << d.y << " " << d.z << ": " << a.w << " " << a.x << " " << a.y << " " << a.z;
    };
    for (uint32_t bits = 0; bits < 0x80000000u; bits += 65537) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            float y;
            const uint32_t b = bits | sign;
            std::memcpy(&y, &b, sizeof y);
            check({0.0f, y, 0.0f});
        }
    }
    // The angles the game turns through, densely: a turn tween passes through every one of them.
    for (int i = -400000; i <= 400000; ++i) check({0.0f, float(i) * 0.0018f, 0.0f});
    for (float y : {0.0f, -0.0f, 90.0f, -90.0f, 180.0f, 359.9f, 1e-30f, -1e-30f})
        for (glm::vec3 d : {glm::vec3(0, y, 0), glm::vec3(-0.0f, y, 0), glm::vec3(0, y, -0.0f), glm::vec3(1e-3f, y, 0)})
            check(d);
    EXPECT_EQ(bad, 0);
}

}  // namespace
