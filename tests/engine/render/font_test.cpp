/*
 * Checks text measuring, glyph layout and UTF-8 decoding against relations between results rather
 * than stored pixel values, so the checks are not tied to one font's exact metrics. The fixture
 * loads one font before its first test and shares it read-only with the others. Tests of a failed
 * load and of decoding do without the fixture.
 */
#include "engine/render/font.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

class FontTest : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        font_ = new Font();
        // A failed assertion only leaves this function, with font_ already set, so teardown still
        // has an object to delete.
        ASSERT_TRUE(font_->Load(BRICK_TEST_FONT)) << "font missing: " << BRICK_TEST_FONT;
    }
    static void TearDownTestSuite() { delete font_; }
    static Font* font_;
};
Font* FontTest::font_ = nullptr;

TEST(Font, MissingFileFailsSafely) {
    Font f;
    EXPECT_FALSE(f.Load("/nonexistent/font.ttf"));
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(f.Measure("abc", 32.0f), glm::vec2(0.0f));
}

TEST_F(FontTest, MeasureGrowsWithTextAndScalesWithSize) {
    const Font& f = *font_;
    EXPECT_EQ(f.Measure("", 32.0f), glm::vec2(0.0f));
    const glm::vec2 one = f.Measure("1", 32.0f);
    const glm::vec2 money = f.Measure("+1.0$", 32.0f);
    EXPECT_GT(one.x, 0.0f);
    // Five glyphs against one; the factor of 3 rather than 5 leaves room for narrow ones such as
    // the period.
    EXPECT_GT(money.x, one.x * 3.0f);
    EXPECT_FLOAT_EQ(money.y, f.LineHeight(32.0f));
    const glm::vec2 big = f.Measure("+1.0$", 64.0f);
    EXPECT_NEAR(big.x, money.x * 2.0f, 0.01f * big.x);
    EXPECT_NEAR(big.y, money.y * 2.0f, 0.01f * big.y);
    // Two lines: the wider line's width, twice the height.
    const glm::vec2 two = f.Measure("1\n+1.0$", 32.0f);
    EXPECT_FLOAT_EQ(two.x, money.x);
    EXPECT_FLOAT_EQ(two.y, 2.0f * f.LineHeight(32.0f));
}

TEST_F(FontTest, LayoutStaysInsideTheMeasuredBox) {
    const Font& f = *font_;
    const std::string text = "Hire 1,250$";
    const float size = 40.0f;
    std::vector<GlyphQuad> quads;
    f.Layout(text, glm::vec2(100.0f, 50.0f), size, quads);
    // Every character is one byte here, so bytes count glyphs: 11 less the space gives 10 quads.
    EXPECT_EQ(quads.size(), text.size() - 1);  // the space draws nothing
    const glm::vec2 box = f.Measure(text, size);
    // Glyph quads carry the distance-field margin, so allow that much overhang.
    const float margin = f.SdfSpreadPixels(size) + 1.0f;
    for (const GlyphQuad& q : quads) {
        EXPECT_GE(q.p0.x, 100.0f - margin);
        EXPECT_LE(q.p1.x, 100.0f + box.x + margin);
        EXPECT_GE(q.p0.y, 50.0f - margin);
        EXPECT_LE(q.p1.y, 50.0f + box.y + margin);
        EXPECT_LT(q.uv0.x, q.uv1.x);
        EXPECT_LT(q.uv0.y, q.uv1.y);
    }
    // Left to right.
    for (size_t i = 1; i < quads.size(); ++i) EXPECT_GT(quads[i].p0.x, quads[i - 1].p0.x);
}

TEST_F(FontTest, OddBytesAndSymbolsDoNotBreakLayout) {
    const Font& f = *font_;
    EXPECT_GT(f.Measure("\xC3\x97", 32.0f).x, 0.0f);     // multiplication sign
    EXPECT_GT(f.Measure("\xFF\xFE", 32.0f).x, 0.0f);     // invalid UTF-8 shows a fallback glyph
    EXPECT_GT(f.Measure("\xE2\x82", 32.0f).x, 0.0f);     // truncated sequence
    std::vector<GlyphQuad> quads;
    f.Layout("\xE2\x82", glm::vec2(0.0f), 32.0f, quads);
    EXPECT_LE(quads.size(), 1u);
}

TEST(Utf8, DecodesAndAdvances) {
    // Sequences of 1, 2 and 3 bytes: i must go 0, 1, 3, 6. For the second, 0xC3 0x97 gives (3 <<
    // 6) | 0x17 = 0xD7.
    const std::string s = "a\xC3\x97\xE2\x82\xAC";
    size_t i = 0;
    EXPECT_EQ(NextCodepoint(s, i), uint32_t('a'));
    EXPECT_EQ(NextCodepoint(s, i), 0x00D7u);
    EXPECT_EQ(NextCodepoint(s, i), 0x20ACu);
    EXPECT_EQ(i, s.size());
}

}  // namespace
}  // namespace engine
