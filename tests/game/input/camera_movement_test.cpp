// Orbiting the camera by dragging, with the hold delay and the interface test.
#include <glm/gtc/quaternion.hpp>

#include "engine/render/camera.h"
#include "game/input/camera_movement.h"
#include "input_world.h"

namespace {

using input_test::ExpectNear;
using input_test::InputWorld;
using input_test::kDt;
using input_test::kOpenSpot;
using input_test::kPanelSpot;

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
};

struct CamWorld : InputWorld {
    brick::CameraMovement* mover = nullptr;
    CamWorld() {
        mover = &scene.CreateObject("CameraRig").AddComponent<brick::CameraMovement>();
        mover->cam = camera;
        mover->target = target;
        scene.Load();
    }
    Pose Now() const { return {camera->Position(), camera->Rotation()}; }
    // Where a turn of `degrees` clockwise seen from above (from +y) puts the camera, orbiting the target.
    Pose Turned(const Pose& from, float degrees) const {
        const glm::quat r = glm::angleAxis(glm::radians(-degrees), glm::vec3(0, 1, 0)) * from.rotation;
        return {target->Position() - 40.0f * (r * glm::vec3(0, 0, 1)), r};
    }
    // Where a world point shows on the screen, in pixels, as the renderer draws it.
    glm::vec2 OnScreen(glm::vec3 world) const {
        const auto* c = camera->GetComponent<engine::Camera>();
        const engine::ViewCamera view =
            engine::SceneCameraView(camera->Position(), camera->Rotation(), c->fovYDegrees, c->nearPlane, c->farPlane);
        return glm::vec2(engine::WorldToScreen(view, input_test::kViewport, world));
    }
    void ExpectPose(const Pose& expected, const char* what) const {
        ExpectNear(camera->Position(), expected.position, 1e-3f, what);
        ExpectNear(camera->Rotation() * glm::vec3(0, 0, 1), expected.rotation * glm::vec3(0, 0, 1), 1e-4f, what);
        ExpectNear(camera->Rotation() * glm::vec3(0, 1, 0), expected.rotation * glm::vec3(0, 1, 0), 1e-4f, what);
    }
    static glm::vec2 At(float xFraction) { return {xFraction * 720.0f, kOpenSpot.y}; }
};

TEST(CameraMovement, TapsShorterThanTheDelayNeverTurn) {
    CamWorld w;
    EXPECT_EQ(w.mover->camCooldown, 0.2f);
    const Pose authored = w.Now();
    for (int held : {1, 5, 11}) {  // 11 frames is 0.183 s
        for (int i = 0; i < held; ++i) w.Frame(true, CamWorld::At(0.1f + 0.8f * float(i) / float(held)));
        w.Frame(false, CamWorld::At(0.9f));
        w.ExpectPose(authored, "after a short press");
        EXPECT_EQ(w.mover->camCooldown, 0.2f);
    }
}

TEST(CameraMovement, FirstTurnCoversTheWholeDragSinceThePress) {
    struct Case {
        float from, to;
        int moveFrames;  // the pointer travels over these first frames of the hold
        float degrees;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 8, 180.0f},   // a full-width drag, done before the delay ends, turns half round
        {0.2f, 0.7f, 8, 90.0f},    // to the right: clockwise seen from above
        {0.6f, 0.35f, 8, -45.0f},  // to the left: counterclockwise
        {0.2f, 0.7f, 40, 90.0f},   // still moving when the delay ends: the turns add up to the same
    };
    for (const Case& c : cases) {
        CamWorld w;
        const Pose authored = w.Now();
        const Pose expected = w.Turned(authored, c.degrees);
        for (int i = 1; i <= 60; ++i) {
            const float k = std::min(1.0f, float(i - 1) / float(c.moveFrames - 1));
            w.Frame(true, CamWorld::At(c.from + (c.to - c.from) * k));
            if (i == 11) w.ExpectPose(authored, "the delay still runs");
        }
        w.ExpectPose(expected, "turned");
        EXPECT_NEAR(glm::distance(w.camera->Position(), w.target->Position()), 40.0f, 1e-3f);
        EXPECT_NEAR(w.Forward().y, (authored.rotation * glm::vec3(0, 0, 1)).y, 1e-5f) << "the tilt stays";
        // Holding still for a long time leaves it there, and so does letting go.
        for (int i = 0; i < 120; ++i) w.Frame(true, CamWorld::At(c.to));
        w.Frame(false, CamWorld::At(c.to));
        w.ExpectPose(expected, "held still, then released");
    }
}

// What the player sees: dragging to the right, the ground between the camera and the orbit point
// slides right with the finger and the ground beyond it slides left; dragging left, the other way.
TEST(CameraMovement, TheNearGroundSlidesWithTheFinger) {
    struct Case {
        float from, to;
    };
    for (const Case c : {Case{0.4f, 0.55f}, Case{0.6f, 0.45f}}) {
        SCOPED_TRACE(testing::Message() << "drag from " << c.from << " to " << c.to);
        CamWorld w;
        // On the ground, 15 units nearer the camera than the orbit point and 15 beyond it.
        glm::vec3 toward = w.camera->Position() - w.target->Position();
        toward.y = 0.0f;
        toward = glm::normalize(toward);
        const glm::vec3 nearPoint = w.target->Position() + 15.0f * toward;
        const glm::vec3 farPoint = w.target->Position() - 15.0f * toward;
        // Hold still until the delay is over, so the first turn is the one measured.
        for (int i = 0; i < 15; ++i) w.Frame(true, CamWorld::At(c.from));
        const glm::vec2 nearBefore = w.OnScreen(nearPoint), farBefore = w.OnScreen(farPoint);
        w.Frame(true, CamWorld::At(c.to));
        const float finger = (c.to - c.from) * 720.0f;
        const float nearMoved = w.OnScreen(nearPoint).x - nearBefore.x;
        const float farMoved = w.OnScreen(farPoint).x - farBefore.x;
        EXPECT_GT(nearMoved * finger, 0.0f) << "near ground moved " << nearMoved << " px for a finger's " << finger;
        EXPECT_LT(farMoved * finger, 0.0f) << "far ground moved " << farMoved << " px for a finger's " << finger;
        EXPECT_GT(std::abs(nearMoved), 20.0f);
    }
}

TEST(CameraMovement, APressOnTheInterfaceStartsNoDrag) {
    CamWorld w;
    // An earlier drag ends with the pointer at 0.3 of the width.
    for (int i = 0; i < 20; ++i) w.Frame(true, CamWorld::At(i < 5 ? 0.1f : 0.3f));
    w.Frame(false, CamWorld::At(0.3f));
    const Pose afterFirstDrag = w.Now();
    // Pressed and held on the panel: no start point, no delay running, no turn.
    for (int i = 0; i < 30; ++i) {
        w.Frame(true, {0.8f * 720.0f, kPanelSpot.y});
        ASSERT_EQ(w.mover->camCooldown, 0.2f);
    }
    w.ExpectPose(afterFirstDrag, "held on the panel");
    // Off the panel, still held: the delay runs from where it stood, and the first turn is measured
    // from the last point the earlier drag recorded (0.3), not from the press.
    for (int i = 0; i < 11; ++i) w.Frame(true, CamWorld::At(0.8f));
    w.ExpectPose(afterFirstDrag, "the delay still runs");
    for (int i = 0; i < 10; ++i) w.Frame(true, CamWorld::At(0.8f));
    w.ExpectPose(w.Turned(afterFirstDrag, (0.8f - 0.3f) * 180.0f), "measured from the earlier drag");
}

TEST(CameraMovement, ReleaseOverTheInterfaceResetsTheDelay) {
    CamWorld w;
    const Pose authored = w.Now();
    for (int i = 0; i < 8; ++i) w.Frame(true, CamWorld::At(0.2f));
    const float partly = w.mover->camCooldown;
    EXPECT_NEAR(partly, 0.2f - 8 * kDt, 1e-5f);
    // Onto the panel while held: the delay pauses...
    for (int i = 0; i < 10; ++i) w.Frame(true, kPanelSpot);
    EXPECT_EQ(w.mover->camCooldown, partly);
    // ...and a release there still restores it.
    w.Frame(false, kPanelSpot);
    EXPECT_EQ(w.mover->camCooldown, 0.2f);
    for (int i = 0; i < 11; ++i) w.Frame(true, CamWorld::At(0.2f + 0.05f * float(i)));
    w.ExpectPose(authored, "a fresh delay after the release");
}

TEST(CameraMovement, PointerOverInterface) {
    struct Case {
        glm::vec2 pixels;
        bool panelActive, raycastTarget, expected;
    };
    const Case cases[] = {
        {kPanelSpot, true, true, true},
        {{2.0f, 1278.0f}, true, true, true},  // the panel's corner
        {kOpenSpot, true, true, false},
        {{360.0f, 975.0f}, true, true, false},  // just above it
        {kPanelSpot, false, true, false},
        {kPanelSpot, true, false, false},
    };
    for (const Case& c : cases) {
        CamWorld w;
        w.panel->SetActive(c.panelActive);
        w.panel->GetComponent<engine::UiRect>()->raycastTarget = c.raycastTarget;
        w.Frame(false, c.pixels);
        EXPECT_EQ(w.mover->IsPointerOverUIbject(), c.expected) << c.pixels.x << "," << c.pixels.y;
    }
}

}  // namespace
