#pragma once
// Euler angles in degrees, applied as z, then x, then y (roll, pitch, yaw), the convention the whole game
// uses for authored rotations.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

glm::quat QuatFromEuler(glm::vec3 degrees);
glm::vec3 EulerFromQuat(glm::quat q);  // each angle in [0, 360)
float WrapAngle180(float degrees);     // to (-180, 180]

}  // namespace engine
