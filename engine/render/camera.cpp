#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::mat4 ViewCamera::View() const {
    const glm::mat4 rot = glm::mat4_cast(glm::conjugate(rotation));
    return glm::translate(rot, -position);
}

glm::mat4 ViewCamera::Projection(float aspect) const {
    glm::mat4 p = glm::perspective(fovY, aspect > 0.0f ? aspect : 1.0f, nearZ, farZ);
    // Clip x and y gain shift * w, so normalised x and y move by the shift.
    p[2][0] = -shift.x;
    p[2][1] = -shift.y;
    return p;
}

ViewCamera ViewCamera::LookAt(glm::vec3 eye, glm::vec3 target, float fovY, glm::vec3 up) {
    ViewCamera c;
    c.position = eye;
    c.fovY = fovY;
    // quatLookAt builds the rotation that turns -Z towards the direction.
    c.rotation = glm::quatLookAt(glm::normalize(target - eye), up);
    return c;
}

ViewCamera SceneCameraView(glm::vec3 position, glm::quat rotation, float fovYDegrees, float nearZ, float farZ) {
    ViewCamera c;
    c.position = position;
    c.rotation = rotation * glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
    c.fovY = glm::radians(fovYDegrees);
    c.nearZ = nearZ;
    c.farZ = farZ;
    return c;
}

glm::vec3 WorldToScreen(const ViewCamera& camera, glm::vec2 viewport, glm::vec3 world) {
    const glm::vec4 view = camera.View() * glm::vec4(world, 1.0f);
    const float depth = -view.z;
    const glm::vec4 clip = camera.Projection(viewport.x / viewport.y) * view;
    if (std::abs(clip.w) < 1e-6f) return glm::vec3(0.0f, 0.0f, depth);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::vec3((ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y, depth);
}

Ray ScreenToRay(const ViewCamera& camera, glm::vec2 viewport, glm::vec2 screen) {
    const glm::vec2 ndc = glm::vec2(screen.x / viewport.x * 2.0f - 1.0f, 1.0f - screen.y / viewport.y * 2.0f) - camera.shift;
    const float tanHalf = std::tan(camera.fovY * 0.5f);
    const float aspect = viewport.x / viewport.y;
    // Direction in camera space on the z = -1 plane, then into the world.
    const glm::vec3 local(ndc.x * tanHalf * aspect, ndc.y * tanHalf, -1.0f);
    Ray ray;
    ray.direction = glm::normalize(camera.rotation * local);
    ray.origin = camera.position + camera.rotation * (local * camera.nearZ);
    return ray;
}

float RayPlaneY(const Ray& ray, float height) {
    if (std::abs(ray.direction.y) < 1e-6f) return -1.0f;
    return (height - ray.origin.y) / ray.direction.y;
}

Framing FitPoints(const ViewCamera& camera, float aspect, glm::vec4 band, const std::vector<glm::vec3>& points,
                  float minFovY, float maxFovY) {
    Framing f{camera.fovY, camera.shift};
    aspect = aspect > 0.0f ? aspect : 1.0f;
    // 1. Each point's direction from the eye as slopes: a point at slope (u, v) lands at normalised
    //    (u / (t * aspect), v / t) + shift, for t the tangent of half the vertical field of view.
    const glm::quat toCamera = glm::conjugate(camera.rotation);
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& p : points) {
        const glm::vec3 q = toCamera * (p - camera.position);
        const float depth = -q.z;
        if (depth <= camera.nearZ) continue;
        const glm::vec2 slope(q.x / depth, q.y / depth);
        lo = glm::min(lo, slope);
        hi = glm::max(hi, slope);
    }
    if (lo.x > hi.x) return f;
    // 2. The smallest t that fits both spans into the band, within the limits.
    const glm::vec2 span = glm::max(glm::vec2(band.z - band.x, band.w - band.y), glm::vec2(1e-3f));
    float t = std::max((hi.y - lo.y) / span.y, (hi.x - lo.x) / (aspect * span.x));
    t = std::clamp(t, std::tan(minFovY * 0.5f), std::tan(maxFovY * 0.5f));
    // 3. The shift that puts the middle of the points on the middle of the band.
    const glm::vec2 mid = 0.5f * (lo + hi);
    f.fovY = 2.0f * std::atan(t);
    f.shift = {0.5f * (band.x + band.z) - mid.x / (t * aspect), 0.5f * (band.y + band.w) - mid.y / t};
    return f;
}

}  // namespace engine
