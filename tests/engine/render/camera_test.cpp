#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

TEST(ViewCamera, WorldToScreenAndBackAlongTheRay) {
  // Without and with a lens shift (which slides the picture: +x right, +y up, in half screens).
  for (const glm::vec2 shift : {glm::vec2(0.0f), glm::vec2(0.3f, -0.2f)}) {
    SCOPED_TRACE(testing::Message() << "shift " << shift.x << ", " << shift.y);
    const glm::vec2 viewport(720.0f, 1280.0f);
    ViewCamera cam = ViewCamera::LookAt({12.0f, 20.0f, 24.0f}, {0.0f, 2.0f, 0.0f}, 0.73f);
    cam.shift = shift;
    // The target lands in the middle of the screen, moved by the shift.
    const glm::vec3 centre = WorldToScreen(cam, viewport, {0.0f, 2.0f, 0.0f});
    EXPECT_NEAR(centre.x, 360.0f * (1.0f + shift.x), 0.01f);
    EXPECT_NEAR(centre.y, 640.0f * (1.0f - shift.y), 0.01f);
    EXPECT_NEAR(centre.z, glm::length(glm::vec3(12.0f, 18.0f, 24.0f)), 1e-3f);

    const glm::vec3 points[] = {{0, 0, 0}, {5, 0, -3}, {-6, 4, 2}, {3, 9, 8}, {-2, 0.5f, 10}};
    for (const glm::vec3& p : points) {
        const glm::vec3 s = WorldToScreen(cam, viewport, p);
        ASSERT_GT(s.z, 0.0f);
        const Ray ray = ScreenToRay(cam, viewport, glm::vec2(s));
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        // The point lies on the ray, in front of its origin.
        const float t = glm::dot(p - ray.origin, ray.direction);
        EXPECT_GT(t, 0.0f);
        EXPECT_LT(glm::length(ray.origin + ray.direction * t - p), 1e-3f * glm::length(p - cam.position))
            << p.x << "," << p.y << "," << p.z;
    }
    // Screen up is world up for an unrolled camera; behind the camera has negative depth.
    EXPECT_LT(WorldToScreen(cam, viewport, {0, 6, 0}).y, centre.y);
    EXPECT_LT(WorldToScreen(cam, viewport, {24, 38, 48}).z, 0.0f);
  }
}

// The fit is checked where it matters, on the screen: every point inside the band, the band filled
// along its tighter axis, and the camera not moved.
TEST(FitPoints, PutsEveryPointInsideTheBandAndFillsItsTighterAxis) {
    const glm::vec3 eye(0.0f, 25.7f, 30.6f);
    const ViewCamera base = ViewCamera::LookAt(eye, {0, 0, 0}, 0.7f);
    const std::vector<glm::vec3> yard = {{-7, 0, 4}, {-4, 2.5f, 1}, {6, 0, -12}, {2, 9, -5}, {0.5f, 0, 8}, {-3, 2.4f, 6}};
    struct Case {
        glm::vec2 viewport;
        glm::vec4 band;  // x0, y0, x1, y1 normalised
    };
    for (const Case& c : {Case{{720, 1280}, {-0.93f, -0.53f, 0.93f, 0.58f}}, Case{{720, 1680}, {-0.9f, -0.6f, 0.9f, 0.7f}},
                          Case{{960, 1280}, {-0.8f, -0.5f, 0.8f, 0.6f}}, Case{{720, 1280}, {-1, -1, 1, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.viewport.x << " x " << c.viewport.y);
        const Framing f = FitPoints(base, c.viewport.x / c.viewport.y, c.band, yard, 0.2f, 1.4f);
        ViewCamera cam = base;
        cam.fovY = f.fovY;
        cam.shift = f.shift;
        // The band in screen pixels (y down).
        const glm::vec2 lo((c.band.x * 0.5f + 0.5f) * c.viewport.x, (0.5f - c.band.w * 0.5f) * c.viewport.y);
        const glm::vec2 hi((c.band.z * 0.5f + 0.5f) * c.viewport.x, (0.5f - c.band.y * 0.5f) * c.viewport.y);
        glm::vec2 min(1e9f), max(-1e9f);
        for (const glm::vec3& p : yard) {
            const glm::vec2 s(WorldToScreen(cam, c.viewport, p));
            min = glm::min(min, s);
            max = glm::max(max, s);
        }
        EXPECT_GE(min.x, lo.x - 0.5f);
        EXPECT_GE(min.y, lo.y - 0.5f);
        EXPECT_LE(max.x, hi.x + 0.5f);
        EXPECT_LE(max.y, hi.y + 0.5f);
        // Touches both sides of one axis and is centred on the other.
        const bool fillsX = std::abs(min.x - lo.x) < 0.5f && std::abs(max.x - hi.x) < 0.5f;
        const bool fillsY = std::abs(min.y - lo.y) < 0.5f && std::abs(max.y - hi.y) < 0.5f;
        EXPECT_TRUE(fillsX || fillsY);
        EXPECT_NEAR(0.5f * (min.x + max.x), 0.5f * (lo.x + hi.x), 0.5f);
        EXPECT_NEAR(0.5f * (min.y + max.y), 0.5f * (lo.y + hi.y), 0.5f);
    }
    // The limits hold: far too little to frame gives the narrowest view, centred.
    const Framing tight = FitPoints(base, 0.5625f, {-1, -1, 1, 1}, {{-0.01f, 0, 0}, {0.01f, 0, 0}}, 0.3f, 1.2f);
    EXPECT_NEAR(tight.fovY, 0.3f, 1e-5f);
    EXPECT_NEAR(WorldToScreen({base.position, base.rotation, tight.fovY, 0.1f, 200.0f, tight.shift}, {720, 1280}, {0, 0, 0}).x,
                360.0f, 0.5f);
    // Nothing in front: the camera's own values.
    const Framing none = FitPoints(base, 0.5625f, {-1, -1, 1, 1}, {eye + glm::vec3(0, 5, 20)}, 0.3f, 1.2f);
    EXPECT_EQ(none.fovY, base.fovY);
    EXPECT_EQ(none.shift, base.shift);
}

TEST(ViewCamera, ScreenRayHitsTheGroundWhereThePointWas) {
    const glm::vec2 viewport(720.0f, 1280.0f);
    const ViewCamera cam = ViewCamera::LookAt({0.0f, 30.0f, 35.0f}, {0.0f, 0.0f, 0.0f});
    const glm::vec3 ground(4.0f, 0.0f, -2.0f);
    const Ray ray = ScreenToRay(cam, viewport, glm::vec2(WorldToScreen(cam, viewport, ground)));
    const float t = RayPlaneY(ray, 0.0f);
    ASSERT_GT(t, 0.0f);
    EXPECT_LT(glm::length(ray.origin + ray.direction * t - ground), 1e-2f);
    Ray flat;
    flat.direction = {1, 0, 0};
    EXPECT_LT(RayPlaneY(flat, 0.0f), 0.0f);
}

}  // namespace
}  // namespace engine
