#include "engine/render/camera.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ViewCamera, WorldToScreenAndBackAlongTheRay) {
    const glm::vec2 viewport(720.0f, 1280.0f);
    const ViewCamera cam = ViewCamera::LookAt({12.0f, 20.0f, 24.0f}, {0.0f, 2.0f, 0.0f}, 0.73f);
    // The target lands in the middle of the screen.
    const glm::vec3 centre = WorldToScreen(cam, viewport, {0.0f, 2.0f, 0.0f});
    EXPECT_NEAR(centre.x, 360.0f, 0.01f);
    EXPECT_NEAR(centre.y, 640.0f, 0.01f);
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
