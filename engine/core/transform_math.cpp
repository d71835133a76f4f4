#include "engine/core/transform_math.h"
#include "engine/core/portable_math.h"

#include <cmath>

namespace engine {

namespace {
bool IsPlusZero(float v) { return v == 0.0f && !std::signbit(v); }
}  // namespace

glm::quat QuatFromEuler(glm::vec3 d) {
    const glm::vec3 r = glm::radians(d);
    // A turn about y alone, as agents and what they carry turn every frame: with no angle about x and z
    // (+0 exactly) the two products below come out as exactly (cos, +0, sin + 0, +0) of the y turn while
    // the cosine is finite and not zero, the signs of their zeros worked through (only a sine of -0 turns
    // into +0), so they are skipped.
    // The turn is made from its sine and cosine straight away: the axis's 1 and zeros only copy them.
    float s, c;
    SinCos(r.y * 0.5f, s, c);
    if (IsPlusZero(r.x) && IsPlusZero(r.z) && std::isfinite(c) && c != 0.0f && std::isfinite(s)) {
        // glm::normalize of (c, +0, s + 0, +0) written out: its sum of squares in its order, (c c + 0) +
        // (y y + 0), and its scale, where the zero terms add nothing and stay +0.
        const float y = s + 0.0f;
        const float len = std::sqrt(c * c + y * y);
        if (len <= 0.0f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        const float oneOverLen = 1.0f / len;
        return glm::quat(c * oneOverLen, 0.0f, y * oneOverLen, 0.0f);
    }
    const glm::quat qy(c, glm::vec3(0, 1, 0) * s);  // AngleAxis(r.y, y axis)
    const glm::quat qx = AngleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qz = AngleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);  // z first, then x, then y
}

glm::vec3 EulerFromQuat(glm::quat q) {
    // Inverse of y * x * z: read the rotation matrix.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]; m21 = row 1 col 2 ... with R = Ry Rx Rz, R[1][2] (row1,col2) = -sin(x)
    const float sx = -m[2][1];
    float x, y, z;
    if (std::fabs(sx) > 0.99999f) {
        x = std::copysign(glm::half_pi<float>(), sx);
        y = Atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    } else {
        x = Asin(sx);
        y = Atan2(m[2][0], m[2][2]);
        z = Atan2(m[0][1], m[1][1]);
    }
    glm::vec3 e = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        e[i] = std::fmod(e[i], 360.0f);
        if (e[i] < 0) e[i] += 360.0f;
        if (e[i] >= 359.9999f) e[i] = 0.0f;
    }
    return e;
}

float WrapAngle180(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

}  // namespace engine
