// The building site's restore of laid bricks, a brick's arrival check, and the side walls.
#include <gtest/gtest.h>

#include "game/site/side_wall_manager.h"
#include "tests/game/workers/fixture.h"

namespace {

using brick::BrickManager;
using brick::testing::kDt;
using brick::testing::Yard;
using brick::testing::YardOptions;

bool SameRotation(glm::quat a, glm::quat b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f; }

// A saved game resumes with the bricks it had laid, at once, without animation.
TEST(BuildingSite, RestoresTheLaidBricksOnTheirPointsAndLetsThemGoInert) {
    struct Case {
        int32_t laid;
        int points;
        int restored;
    };
    for (const Case c : {Case{37, 400, 37}, Case{0, 400, 0}, Case{450, 400, 400}}) {
        SCOPED_TRACE(testing::Message() << "laid " << c.laid << ", points " << c.points);
        YardOptions o;
        o.brickPointIndex = c.laid;
        o.points = c.points;
        Yard yard(o);

        // The start hook runs in the first frame. Nothing before 0.1 s after it; every point listed in
        // child order and the bricks in place right after.
        yard.Run(6 * kDt);
        EXPECT_TRUE(yard.building->brickPoints.empty());
        EXPECT_EQ(yard.site->ChildCount(), 0);
        yard.Run(kDt);
        ASSERT_EQ(yard.building->brickPoints.size(), size_t(c.points));
        for (int i = 0; i < c.points; ++i) ASSERT_EQ(yard.building->brickPoints[size_t(i)].Get(), yard.points->Child(i));
        ASSERT_EQ(yard.site->ChildCount(), c.restored);
        const glm::quat turned = engine::QuatFromEuler({0.0f, 90.0f, 0.0f});
        for (int i = 0; i < c.restored; ++i) {
            engine::GameObject* b = yard.site->Child(i);
            EXPECT_LT(glm::distance(b->Position(), yard.points->Child(i)->Position()), 1e-4f) << i;
            EXPECT_TRUE(SameRotation(b->Rotation(), turned)) << i;
            ASSERT_NE(b->GetComponent<engine::BoxCollider>(), nullptr);
            EXPECT_TRUE(b->GetComponent<engine::BoxCollider>()->isTrigger);
        }
        EXPECT_EQ(yard.data.brickPointIndex, c.laid);  // the restore counts nothing

        // Still whole just before 3 s, bare at 3 s.
        yard.Run(2.95f);
        for (int i = 0; i < c.restored; ++i) {
            ASSERT_NE(yard.site->Child(i)->GetComponent<BrickManager>(), nullptr);
            ASSERT_NE(yard.site->Child(i)->GetComponent<engine::BoxCollider>(), nullptr);
        }
        yard.Run(0.1f);
        for (int i = 0; i < c.restored; ++i) {
            EXPECT_EQ(yard.site->Child(i)->GetComponent<BrickManager>(), nullptr);
            EXPECT_EQ(yard.site->Child(i)->GetComponent<engine::BoxCollider>(), nullptr);
        }

        // The stages repeat: switching the site off and on again neither re-collects nor re-restores.
        yard.stage->SetActive(false);
        yard.Run(0.5f);
        yard.stage->SetActive(true);
        yard.Run(0.5f);
        EXPECT_EQ(yard.building->brickPoints.size(), size_t(c.points));
        EXPECT_EQ(yard.site->ChildCount(), c.restored);
    }
}

// A brick settles when it is within 0.1 of its point, checked every 0.1 s.
TEST(BrickArrival, SettlesWithinATenthOnlyAndThenShedsColliderAndBehaviour) {
    struct Case {
        float offset;
        bool settles;
    };
    for (const Case c : {Case{0.1f, true}, Case{0.1001f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        Yard yard;
        auto& point = yard.scene.CreateObject("point");
        point.SetPosition({0.0f, 0.0f, c.offset});
        auto& brick = yard.scene.Instantiate(*yard.scene.LoadTemplate("PRE_Brick"), {0.0f, 0.0f, 0.0f},
                                             glm::quat(1, 0, 0, 0));
        brick.GetComponent<BrickManager>()->targetPos = &point;
        yard.Run(0.2f);
        auto* box = brick.GetComponent<engine::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isTrigger, c.settles);
        EXPECT_EQ(bool(brick.GetComponent<BrickManager>()->targetPos), !c.settles);
        yard.Run(1.0f);
        EXPECT_EQ(brick.GetComponent<engine::BoxCollider>() == nullptr, c.settles);
        EXPECT_EQ(brick.GetComponent<BrickManager>() == nullptr, c.settles);
    }
}

TEST(BrickArrival, WithoutALiveTargetABrickStaysAsItIs) {
    Yard yard;
    auto& point = yard.scene.CreateObject("point");
    point.SetPosition({3.0f, 0.0f, 3.0f});
    auto& idle = yard.scene.Instantiate(*yard.scene.LoadTemplate("PRE_Brick"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
    auto& orphan = yard.scene.Instantiate(*yard.scene.LoadTemplate("PRE_Brick"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
    orphan.GetComponent<BrickManager>()->targetPos = &point;
    yard.scene.Tweens().Move(orphan, point.Position(), 1.0f);
    yard.Run(0.5f);
    yard.scene.Destroy(&point);  // the point goes before the brick arrives
    yard.Run(3.0f);
    for (engine::GameObject* b : {&idle, &orphan}) {
        ASSERT_NE(b->GetComponent<BrickManager>(), nullptr);
        ASSERT_NE(b->GetComponent<engine::BoxCollider>(), nullptr);
        EXPECT_FALSE(b->GetComponent<engine::BoxCollider>()->isTrigger);
    }
}

// A side wall squares every brick that touches it and nothing else.
TEST(SideWall, SquaresBricksOnlyAndLeavesTheirPosition) {
    struct Case {
        const char* tag;
        bool squared;
    };
    for (const Case c : {Case{"Brick", true}, Case{"Worker", false}, Case{"", false}}) {
        SCOPED_TRACE(c.tag);
        Yard yard;
        // Made inactive so the colliders register with their final settings.
        auto& wall = yard.scene.CreateObject("SideWall");
        wall.SetActive(false);
        wall.SetPosition({0.0f, 1.0f, 10.0f});
        auto& wallBox = wall.AddComponent<engine::BoxCollider>();
        wallBox.isTrigger = true;
        wallBox.shape.halfExtents = {3.0f, 1.0f, 0.5f};
        wall.AddComponent<brick::SideWallManager>();
        wall.SetActive(true);

        auto& thing = yard.scene.CreateObject("thing");
        thing.SetActive(false);
        thing.SetTag(c.tag);
        thing.SetPosition({0.0f, 1.0f, 5.0f});
        const glm::quat tilted = engine::QuatFromEuler({12.0f, 33.0f, 71.0f});
        thing.SetRotation(tilted);
        auto& box = thing.AddComponent<engine::BoxCollider>();
        box.isMoving = true;
        box.shape.halfExtents = {0.2f, 0.08f, 0.1f};
        thing.SetActive(true);
        yard.Run(2 * kDt);
        EXPECT_TRUE(SameRotation(thing.Rotation(), tilted));  // not yet touching

        const glm::vec3 inside{0.5f, 1.2f, 10.1f};
        thing.SetPosition(inside);
        yard.Run(kDt);
        EXPECT_TRUE(SameRotation(thing.Rotation(), c.squared ? glm::quat(1, 0, 0, 0) : tilted));
        EXPECT_EQ(thing.Position(), inside);
    }
}

}  // namespace
