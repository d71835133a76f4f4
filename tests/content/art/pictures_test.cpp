// Icons must come out at the asked size, with real drawing in them, and the stage icons must differ.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "content/art/pictures.h"

namespace content {
namespace {

// Measure reduces an RGBA image to pixel and colour counts, and the first test holds those counts
// to thresholds. That test draws stage pictures both from the stage number alone and from a loaded
// blueprint. The second test compares raw pixel bytes, so it needs no measuring.
struct Stats {
    int opaque = 0, clear = 0;
    size_t colours = 0;
};

Stats Measure(const Image& img) {
    Stats s;
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        // Alpha 1 to 254 falls in neither count, so the two need not add up to the pixel total.
        if (img.rgba[i + 3] == 255) ++s.opaque;
        if (img.rgba[i + 3] == 0) ++s.clear;
        // Alpha is part of the key, so one RGB at two opacities counts as two colours.
        seen.insert(uint32_t(img.rgba[i]) << 24 | uint32_t(img.rgba[i + 1]) << 16 | uint32_t(img.rgba[i + 2]) << 8 |
                    img.rgba[i + 3]);
    }
    s.colours = seen.size();
    return s;
}

TEST(Pictures, IconsHaveTheirSizeAndVisibleShapes) {
    const ArtConfig art = DefaultArtConfig();
    struct Case {
        std::string name;
        Image image;
    };
    std::vector<Case> cases = {
        {"hire", HireIcon(art)},       {"merge", MergeIcon(art)}, {"income", IncomeIcon(art)},
        {"settings", SettingsIcon(art)}, {"hand", HandIcon(art)},  {"coin", CoinIcon(art)},
        {"small stage", StagePicture(2, 64)},
    };
    for (int stage = 1; stage <= kStageCount; ++stage) {
        cases.push_back({"stage " + std::to_string(stage), StagePicture(stage)});
        cases.push_back({"stage blueprint " + std::to_string(stage),
                         StagePicture(LoadBlueprint(BRICK_BLUEPRINT_DIR, stage), art)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size hangs on this exact name, so renaming the case means changing it here too.
        const int expected = c.name == "small stage" ? 64 : kIconSize;
        EXPECT_EQ(c.image.width, expected);
        EXPECT_EQ(c.image.height, expected);
        ASSERT_EQ(c.image.rgba.size(), static_cast<size_t>(expected * expected * 4));
        const Stats s = Measure(c.image);
        const int pixels = expected * expected;
        // At 64 by 64 that is 4096 pixels, so at least 513 must be fully opaque.
        EXPECT_GT(s.opaque, pixels / 8) << "too little drawn";
        EXPECT_GT(s.clear, 0) << "no transparent surround";
        EXPECT_GT(s.colours, 20u) << "no anti-aliased edges or no detail";
    }
}

TEST(Pictures, EachStageLooksDifferent) {
    std::set<std::vector<uint8_t>> distinct;
    // The set drops equal buffers, so two identical stages leave it one short.
    for (int stage = 1; stage <= kStageCount; ++stage) distinct.insert(StagePicture(stage).rgba);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kStageCount));
}

}  // namespace
}  // namespace content
