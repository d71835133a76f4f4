#include "engine/core/portable_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The vendored navigation code calls these through macros (third_party/recastnavigation_portable.h).
extern "C" float brick_sinf(float x) { return engine::Sin(x); }
extern "C" float brick_cosf(float x) { return engine::Cos(x); }
extern "C" float brick_atan2f(float y, float x) { return engine::Atan2(y, x); }

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kTwoOverPi = 0.63661977236758134308;
// pi/2 in three parts (the first two of 33 bits each), so k * part is exact for every |k| < 2^20 and
// x - k * pi/2 keeps its precision for every float argument the game can see.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

// Taylor series on |r| <= pi/4, far past float precision (the first dropped term is below 1e-11).
double SinKernel(double r) {
    const double z = r * r;
    return r + r * z *
                   (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                                                                                          z * (1.0 / 6227020800))))));
}
double CosKernel(double r) {
    const double z = r * r;
    return 1.0 + z * (-1.0 / 2 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 +
                                                                                         z * (1.0 / 479001600))))));
}

// x = k pi/2 + r, |r| <= pi/4; returns r and the quadrant k mod 4.
double Reduce(double x, int& quadrant) {
    const double v = x * kTwoOverPi + 0.5;
    // k = floor(v) and k mod 4 through an integer where one holds k exactly: the conversion rounds
    // toward zero, one less makes it floor for a negative v with a fraction, and the two low bits of
    // the two's complement are k mod 4 for either sign. (v is never -0: -0.5 + 0.5 is +0.)
    double k;
    if (std::fabs(v) < 0x1p52) {
        int64_t ki = static_cast<int64_t>(v);
        if (double(ki) > v) --ki;
        k = double(ki);
        quadrant = int(ki & 3);
    } else {
        // The largest arguments, where no integer holds k (a multiple of 4 past 2^54): fmod is exact.
        k = std::floor(v);
        double m = std::fmod(k, 4.0);
        if (m < 0.0) m += 4.0;
        quadrant = int(m);
    }
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

double SinD(double x) {
    int q = 0;
    const double r = Reduce(x, q);
    switch (q) {
        case 0: return SinKernel(r);
        case 1: return CosKernel(r);
        case 2: return -SinKernel(r);
        default: return -CosKernel(r);
    }
}

double CosD(double x) {
    int q = 0;
    const double r = Reduce(x, q);
    switch (q) {
        case 0: return CosKernel(r);
        case 1: return -SinKernel(r);
        case 2: return -CosKernel(r);
        default: return SinKernel(r);
    }
}

// atan on [0, 1]: above tan(pi/12) the identity atan t = pi/6 + atan((t sqrt3 - 1) / (sqrt3 + t)) brings
// the argument below tan(pi/12), where the series is past double precision by the t^21 term.
double AtanUnit(double t) {
    constexpr double kSqrt3 = 1.73205080756887729353;
    constexpr double kTanPi12 = 0.26794919243112270647;
    double offset = 0.0;
    if (t > kTanPi12) {
        t = (t * kSqrt3 - 1.0) / (kSqrt3 + t);
        offset = kPi / 6;
    }
    const double z = t * t;
    const double series =
        t * (1.0 + z * (-1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 +
             z * (-1.0 / 15 + z * (1.0 / 17 + z * (-1.0 / 19 + z * (1.0 / 21)))))))))));
    return offset + series;
}

// The C library's atan2, with its signed zeros and infinities.
double Atan2D(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    const double ay = std::fabs(y), ax = std::fabs(x);
    double a;
    if (std::isinf(ay) && std::isinf(ax)) {
        a = kPi / 4;
    } else if (std::isinf(ax)) {
        a = 0.0;
    } else if (std::isinf(ay)) {
        a = kHalfPi;
    } else if (ay == 0.0 && ax == 0.0) {
        a = 0.0;
    } else if (ay <= ax) {
        a = AtanUnit(ay / ax);
    } else {
        a = kHalfPi - AtanUnit(ax / ay);
    }
    if (std::signbit(x)) a = kPi - a;
    return std::copysign(a, y);
}

}  // namespace

float Sin(float x) {
    if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f) return x;  // keeps the sign of a zero
    return float(SinD(double(x)));
}

float Cos(float x) {
    if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f) return 1.0f;  // what the series gives; an Euler turn about one axis has two zero angles
    return float(CosD(double(x)));
}

// Both of the series are needed either way (each quadrant takes one for the sine and the other for the
// cosine), so only the reduction is shared: the same operations as Sin and Cos, the same bits.
void SinCos(float x, float& sine, float& cosine) {
    if (!std::isfinite(x)) {
        sine = cosine = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    if (x == 0.0f) {
        sine = x;
        cosine = 1.0f;
        return;
    }
    int q = 0;
    const double r = Reduce(double(x), q);
    const double s = SinKernel(r), c = CosKernel(r);
    switch (q) {
        case 0: sine = float(s), cosine = float(c); break;
        case 1: sine = float(c), cosine = float(-s); break;
        case 2: sine = float(-s), cosine = float(-c); break;
        default: sine = float(-c), cosine = float(s); break;
    }
}

float Tan(float x) {
    if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f) return x;
    return float(SinD(double(x)) / CosD(double(x)));
}

float Atan2(float y, float x) { return float(Atan2D(double(y), double(x))); }

float Asin(float x) {
    const double d = double(x);
    if (!(std::fabs(d) <= 1.0)) return std::numeric_limits<float>::quiet_NaN();
    return float(Atan2D(d, std::sqrt((1.0 - d) * (1.0 + d))));
}

float Acos(float x) {
    const double d = double(x);
    if (!(std::fabs(d) <= 1.0)) return std::numeric_limits<float>::quiet_NaN();
    return float(Atan2D(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

glm::quat AngleAxis(float radians, glm::vec3 axis) {
    float s, c;
    SinCos(radians * 0.5f, s, c);
    return glm::quat(c, axis * s);
}

glm::quat Slerp(glm::quat a, glm::quat b, float t) {
    glm::quat z = b;
    float cosTheta = glm::dot(a, b);
    if (cosTheta < 0.0f) {
        z = -b;
        cosTheta = -cosTheta;
    }
    // Nearly the same rotation: a straight mix, as the sine below would be about zero.
    if (cosTheta > 1.0f - std::numeric_limits<float>::epsilon())
        return glm::quat(glm::mix(a.w, z.w, t), glm::mix(a.x, z.x, t), glm::mix(a.y, z.y, t), glm::mix(a.z, z.z, t));
    const float angle = Acos(cosTheta);
    return (Sin((1.0f - t) * angle) * a + Sin(t * angle) * z) / Sin(angle);
}

glm::mat4 RotationMatrix(float radians, glm::vec3 v) {
    float s, c;
    SinCos(radians, s, c);
    const glm::vec3 axis = glm::normalize(v);
    const glm::vec3 temp = (1.0f - c) * axis;
    glm::mat4 m(1.0f);
    m[0][0] = c + temp[0] * axis[0];
    m[0][1] = temp[0] * axis[1] + s * axis[2];
    m[0][2] = temp[0] * axis[2] - s * axis[1];
    m[1][0] = temp[1] * axis[0] - s * axis[2];
    m[1][1] = c + temp[1] * axis[1];
    m[1][2] = temp[1] * axis[2] + s * axis[0];
    m[2][0] = temp[2] * axis[0] + s * axis[1];
    m[2][1] = temp[2] * axis[1] - s * axis[0];
    m[2][2] = c + temp[2] * axis[2];
    return m;
}

}  // namespace engine
