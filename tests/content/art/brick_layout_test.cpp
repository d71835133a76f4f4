// The shipped blueprints must lay exactly the stage's bricks as buildable walls: no overlaps, every
// brick carried by something laid before it, inside the footprint, and in a running bond.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "content/art/blueprint.h"
#include "engine/core/log.h"

namespace content {
namespace {

constexpr float kTol = 1e-4f;

bool Overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x - kTol && b.min.x < a.max.x - kTol && a.min.y < b.max.y - kTol &&
           b.min.y < a.max.y - kTol && a.min.z < b.max.z - kTol && b.min.z < a.max.z - kTol;
}

// Overlap of the ground shadows (x, z) with positive area.
bool OverlapXZ(const Box& a, const Box& b) {
    return a.min.x < b.max.x - kTol && b.min.x < a.max.x - kTol && a.min.z < b.max.z - kTol && b.min.z < a.max.z - kTol;
}

// Bucket bricks by course so the pair checks stay linear-ish.
using Key = std::tuple<int, int, int>;
Key CellOf(const glm::vec3& p) {
    return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y / kCourseHeight)),
            static_cast<int>(std::floor(p.z))};
}

class StageLayout : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        blueprint = LoadBlueprint(BRICK_BLUEPRINT_DIR, GetParam());
        layout = BuildBrickLayout(blueprint);
    }
    Blueprint blueprint;
    BrickLayout layout;
};

TEST_P(StageLayout, LaysExactlyTheStageTotalUpToThePlannedTop) {
    EXPECT_EQ(blueprint.stage, GetParam());
    EXPECT_EQ(static_cast<int>(layout.points.size()), StageBrickTotal(GetParam()));
    EXPECT_EQ(BuildBrickPoints(blueprint), layout.points);
    // The data is tuned so the last brick falls in the last planned course: the finished model then
    // matches what was laid, and nothing was stacked on top to make up the count.
    EXPECT_EQ(layout.topCourse, layout.plannedTopCourse);
}

TEST_P(StageLayout, BricksSitOnTheCourseGridBottomUp) {
    int previous = 0;
    for (size_t i = 0; i < layout.points.size(); ++i) {
        const glm::vec3& p = layout.points[i];
        const int course = layout.courseOfBrick[i];
        ASSERT_GE(course, previous) << "brick " << i << " goes back down";
        previous = course;
        EXPECT_NEAR(p.y, 0.125f + kCourseHeight * course, kTol) << "brick " << i;
    }
}

TEST_P(StageLayout, NoTwoBricksOrSlabsOverlap) {
    std::map<Key, std::vector<size_t>> buckets;
    for (size_t i = 0; i < layout.points.size(); ++i) buckets[CellOf(layout.points[i])].push_back(i);
    for (size_t i = 0; i < layout.points.size(); ++i) {
        const Box a = BrickBox(layout.points[i]);
        const auto [cx, cy, cz] = CellOf(layout.points[i]);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) {
                auto it = buckets.find({cx + dx, cy, cz + dz});
                if (it == buckets.end()) continue;
                for (size_t j : it->second) {
                    if (j > i) {
                        ASSERT_FALSE(Overlap(a, BrickBox(layout.points[j]))) << "bricks " << i << " and " << j;
                    }
                }
            }
    }
    std::vector<Box> slabs = layout.floors;
    slabs.insert(slabs.end(), layout.lintels.begin(), layout.lintels.end());
    for (const Box& s : slabs)
        for (size_t i = 0; i < layout.points.size(); ++i)
            ASSERT_FALSE(Overlap(s, BrickBox(layout.points[i]))) << "slab overlaps brick " << i;
}

TEST_P(StageLayout, EveryBrickRestsOnGroundOrOnSomethingLaidBefore) {
    std::vector<Box> slabs = layout.floors;
    slabs.insert(slabs.end(), layout.lintels.begin(), layout.lintels.end());
    std::map<int, std::vector<size_t>> byCourse;
    for (size_t i = 0; i < layout.points.size(); ++i) byCourse[layout.courseOfBrick[i]].push_back(i);
    for (size_t i = 0; i < layout.points.size(); ++i) {
        const int course = layout.courseOfBrick[i];
        if (course == 0) continue;
        const Box b = BrickBox(layout.points[i]);
        bool carried = false;
        for (size_t j : byCourse[course - 1]) {
            if (j >= i) break;
            if (OverlapXZ(b, BrickBox(layout.points[j]))) {
                carried = true;
                break;
            }
        }
        for (const Box& s : slabs)
            if (!carried && std::abs(s.max.y - b.min.y) < kTol && OverlapXZ(b, s)) carried = true;
        ASSERT_TRUE(carried) << "brick " << i << " in course " << course << " floats";
    }
}

TEST_P(StageLayout, FitsTheFootprintAndTheSiteSurroundsIt) {
    const Box& f = layout.footprint;
    for (const glm::vec3& p : layout.points) {
        const Box b = BrickBox(p);
        ASSERT_GE(b.min.x, f.min.x - kTol);
        ASSERT_LE(b.max.x, f.max.x + kTol);
        ASSERT_GE(b.min.z, f.min.z - kTol);
        ASSERT_LE(b.max.z, f.max.z + kTol);
        ASSERT_GE(b.min.y, -kTol);
        ASSERT_LE(b.max.y, f.max.y + kTol);
    }
    // And inside the designed outline, not just its bounding box (matters for the L-shaped house).
    const std::vector<Box> parts = FootprintBoxes(blueprint);
    for (const glm::vec3& p : layout.points) {
        const bool inside = std::any_of(parts.begin(), parts.end(), [&](const Box& r) {
            return p.x > r.min.x - kTol && p.x < r.max.x + kTol && p.z > r.min.z - kTol && p.z < r.max.z + kTol;
        });
        ASSERT_TRUE(inside) << p.x << ", " << p.z;
    }
    EXPECT_LE(f.max.x - f.min.x, 10.0f);
    EXPECT_LE(f.max.z - f.min.z, 10.0f);
    EXPECT_LE(f.max.y, 12.5f);
    if (GetParam() == 1) {
        EXPECT_NEAR(f.max.x - f.min.x, 4.0f, 0.5f);
        EXPECT_NEAR(f.max.z - f.min.z, 4.0f, 0.5f);
    }
    const Box& s = layout.site;
    EXPECT_GE(f.min.x - s.min.x, 0.5f);
    EXPECT_GE(s.max.x - f.max.x, 0.5f);
    EXPECT_GE(f.min.z - s.min.z, 0.5f);
    EXPECT_GE(s.max.z - f.max.z, 0.5f);
}

// Stretcher runs (bricks with a neighbour half a brick away along z) must not sit exactly on the same
// spot as a stretcher below: alternate courses are offset by half a brick.
TEST_P(StageLayout, StretcherCoursesAreOffsetByHalfABrick) {
    std::map<std::tuple<long, long, int>, bool> at;
    auto key = [](const glm::vec3& p, int course) {
        return std::make_tuple(std::lround(p.x * 8.0f), std::lround(p.z * 8.0f), course);
    };
    for (size_t i = 0; i < layout.points.size(); ++i) at[key(layout.points[i], layout.courseOfBrick[i])] = true;
    auto stretcher = [&](const glm::vec3& p, int course) {
        return at.count(key(p + glm::vec3(0, 0, 0.5f), course)) || at.count(key(p - glm::vec3(0, 0, 0.5f), course));
    };
    int checked = 0;
    for (size_t i = 0; i < layout.points.size(); ++i) {
        const glm::vec3& p = layout.points[i];
        const int c = layout.courseOfBrick[i];
        if (c == 0 || !stretcher(p, c)) continue;
        ++checked;
        const bool stacked = at.count(key(p, c - 1)) && stretcher(p, c - 1);
        ASSERT_FALSE(stacked) << "stretcher " << i << " in course " << c << " sits right on the one below";
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageLayout, ::testing::Range(1, kStageCount + 1));

TEST(BlueprintParsing, BadDataFallsBackToSafeValues) {
    // Off-grid outline, an opening on a missing wall and a gable on a non-rectangle.
    const nlohmann::json j = nlohmann::json::parse(R"({
        "stage": 2, "brickTotal": 300, "courses": 10,
        "outline": [[2.1, 2.2], [-2, 2], [-2, -2], [2, -2]],
        "openings": [{"kind": "door", "wall": 9, "from": 0, "to": 1, "courses": [0, 4]}],
        "gable": {"walls": [0, 1], "courses": 3}
    })");
    const Blueprint bp = ParseBlueprint(j);
    ASSERT_EQ(bp.outline.size(), 4u);
    EXPECT_FLOAT_EQ(bp.outline[0].x, 2.0f);
    EXPECT_FLOAT_EQ(bp.outline[0].y, 2.0f);
    EXPECT_TRUE(bp.openings.empty());
    EXPECT_TRUE(bp.gableWalls.empty());
    EXPECT_EQ(BuildBrickPoints(bp).size(), 300u);

    EXPECT_EQ(ParseBlueprint(nlohmann::json::parse("[1, 2]")).stage, 1);
    // A missing folder still gives a buildable blueprint with the right total.
    const Blueprint missing = LoadBlueprint("/nonexistent/folder", 3);
    EXPECT_EQ(static_cast<int>(BuildBrickPoints(missing).size()), StageBrickTotal(3));
}

// Each fault of the data is told in one line, through the engine's log (the one path the game's
// messages take and tests capture), never written to stderr on the side.
TEST(BlueprintParsing, EachFaultIsOneLineOfTheEngineLog) {
    static std::vector<std::string> lines;
    lines.clear();
    engine::SetLogSink([](const std::string& line) { lines.push_back(line); });
    testing::internal::CaptureStderr();
    ParseBlueprint(nlohmann::json::parse(R"({
        "stage": 2, "brickTotal": 300, "courses": 10, "name": "bad",
        "outline": [[2.1, 2.2], [-2, 2], [-2, -2], [2, -2]],
        "openings": [{"kind": "door", "wall": 9, "from": 0, "to": 1, "courses": [0, 4]}],
        "gable": {"walls": [0, 1], "courses": 3}
    })"));
    const std::string onStderr = testing::internal::GetCapturedStderr();
    engine::SetLogSink(nullptr);
    EXPECT_EQ(onStderr, "");
    ASSERT_EQ(lines.size(), 3u);
    const char* told[] = {"outline snapped", "opening on wall 9", "gable"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("[content] ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(told[i]), std::string::npos) << lines[i];
    }
}

TEST(BlueprintParsing, TooFewCoursesStillGivesTheTotalWithoutOverlap) {
    Blueprint bp = FallbackBlueprint(1);
    bp.courses = 2;
    const BrickLayout l = BuildBrickLayout(bp);
    ASSERT_EQ(static_cast<int>(l.points.size()), bp.brickTotal);
    for (size_t i = 0; i < l.points.size(); ++i)
        for (size_t j = i + 1; j < l.points.size(); ++j) ASSERT_FALSE(Overlap(BrickBox(l.points[i]), BrickBox(l.points[j])));
}

}  // namespace
}  // namespace content
