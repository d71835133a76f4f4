#pragma once
// A perspective camera and the two conversions between world and screen, for picking and labels.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

// Looks down its local -Z with +Y up, like a GL camera.
struct ViewCamera {
    glm::vec3 position{0.0f, 10.0f, 10.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fovY = 0.7854f;  // vertical, radians
    float nearZ = 0.1f;
    float farZ = 200.0f;
    // Lens shift in normalised device units (the screen is -1..1 each way): the picture slides by this
    // without turning the camera, so what it looks at can sit in the free part of the screen.
    glm::vec2 shift{0.0f};

    glm::mat4 View() const;
    glm::mat4 Projection(float aspect) const;
    glm::vec3 Forward() const { return rotation * glm::vec3(0.0f, 0.0f, -1.0f); }

    static ViewCamera LookAt(glm::vec3 eye, glm::vec3 target, float fovY = 0.7854f,
                         glm::vec3 up = glm::vec3(0.0f, 1.0f, 0.0f));
};

// The view of a scene camera object. Scene objects look along their own +z, the renderer's camera
// along its -z: the same place, turned half round about its up.
ViewCamera SceneCameraView(glm::vec3 position, glm::quat rotation, float fovYDegrees, float nearZ, float farZ);

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

// Screen coordinates are pixels of a viewport of `viewport` size, origin top-left. The returned z is
// the distance in front of the camera along Forward(); z <= 0 means the point is behind it.
glm::vec3 WorldToScreen(const ViewCamera& camera, glm::vec2 viewport, glm::vec3 world);

// The ray from the eye through a screen point (same coordinates as above), starting on the near plane.
Ray ScreenToRay(const ViewCamera& camera, glm::vec2 viewport, glm::vec2 screen);

// Distance along the ray to the horizontal plane y = height; negative if it does not hit in front.
float RayPlaneY(const Ray& ray, float height);

// The vertical field of view and lens shift that fit world points into a part of the screen, with the
// camera's place and turn kept (an orbiting camera keeps its distance). `band` is that part as x0, y0,
// x1, y1 in normalised device coordinates (-1..1, y up). The points fill the band along its tighter
// axis and are centred along the other; the field of view stays within [minFovY, maxFovY] (radians),
// and points behind the camera are left out. With no point in front, the camera's own values.
struct Framing {
    float fovY = 0.7854f;
    glm::vec2 shift{0.0f};
};
Framing FitPoints(const ViewCamera& camera, float aspect, glm::vec4 band, const std::vector<glm::vec3>& points,
                  float minFovY, float maxFovY);

}  // namespace engine
