#pragma once
// Trigonometry that gives the same bits on every platform. The C libraries we run on (glibc on the
// desktop, musl in the browser) round sinf, cosf, atan2f, asinf, acosf and tanf differently for about one
// argument in a hundred, and one such bit in an agent's heading or a path's corner is enough for a
// seeded run to take another course. These use only +, -, *, / and sqrt in double precision, which IEEE
// rounds the same everywhere, and round once to float at the end: accurate to within one float ulp
// (not always the nearest float, but the same float everywhere).
//
// Everything that changes the game's state uses these, and so does the vendored navigation code
// (third_party/recastnavigation_portable.h); drawing may use the C library's.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

float Sin(float radians);
float Cos(float radians);
// Sin and Cos of one angle, to the bit, reducing the angle once.
void SinCos(float radians, float& sine, float& cosine);
float Tan(float radians);
float Atan2(float y, float x);
float Asin(float x);
float Acos(float x);

// glm's quaternion and rotation helpers, on the functions above.
glm::quat AngleAxis(float radians, glm::vec3 unitAxis);
// The shorter way from a to b, as glm::slerp does.
glm::quat Slerp(glm::quat a, glm::quat b, float t);
// glm::rotate(glm::mat4(1), radians, unitAxis).
glm::mat4 RotationMatrix(float radians, glm::vec3 unitAxis);

}  // namespace engine
