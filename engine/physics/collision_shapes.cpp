#include "engine/physics/collision_shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {
namespace {

// Touching counts as overlap, with a little slack so exact contacts survive rounding.
constexpr float kTouch = 1e-5f;

bool Within(float sqDist, float radius) { return sqDist <= (radius + kTouch) * (radius + kTouch); }

float SafeSize(float v) {
    v = std::fabs(v);
    return std::isfinite(v) ? v : 0.0f;
}

glm::vec3 SafeSize(glm::vec3 v) { return {SafeSize(v.x), SafeSize(v.y), SafeSize(v.z)}; }

float SqDistPointSegment(glm::vec3 p, glm::vec3 s0, glm::vec3 s1) {
    glm::vec3 d = s1 - s0;
    float len2 = glm::dot(d, d);
    float t = len2 > 0.0f ? std::clamp(glm::dot(p - s0, d) / len2, 0.0f, 1.0f) : 0.0f;
    glm::vec3 q = s0 + d * t;
    return glm::dot(p - q, p - q);
}

// Closest points of two segments: minimise |P(s) - Q(t)| over the unit square, clamping s then t.
float SqDistSegmentSegment(glm::vec3 p0, glm::vec3 p1, glm::vec3 q0, glm::vec3 q1) {
    constexpr float kEps = 1e-12f;
    glm::vec3 d1 = p1 - p0;
    glm::vec3 d2 = q1 - q0;
    glm::vec3 r = p0 - q0;
    float a = glm::dot(d1, d1);
    float e = glm::dot(d2, d2);
    float f = glm::dot(d2, r);
    float s = 0.0f;
    float t = 0.0f;
    if (a <= kEps && e <= kEps) {
        return glm::dot(r, r);
    }
    if (a <= kEps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = glm::dot(d1, r);
        if (e <= kEps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = glm::dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments: any s works; take 0 and let the clamps below find the nearest t.
            s = denom > kEps * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    glm::vec3 diff = (p0 + d1 * s) - (q0 + d2 * t);
    return glm::dot(diff, diff);
}

float SqDistPointBox(glm::vec3 p, const WorldShape& box) {
    glm::vec3 d = p - box.center;
    float sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float excess = std::fabs(glm::dot(d, box.axes[i])) - box.halfExtents[i];
        if (excess > 0.0f) {
            sq += excess * excess;
        }
    }
    return sq;
}

// Distance from a segment to a box is convex along the segment, so a golden-section search finds its
// minimum; 48 rounds shrink the interval below 1e-9 of the segment length.
float SqDistSegmentBox(glm::vec3 s0, glm::vec3 s1, const WorldShape& box) {
    constexpr float kInvPhi = 0.6180339887f;
    glm::vec3 d = s1 - s0;
    if (glm::dot(d, d) <= 1e-12f) {
        return SqDistPointBox(s0, box);
    }
    float lo = 0.0f;
    float hi = 1.0f;
    float x1 = hi - kInvPhi * (hi - lo);
    float x2 = lo + kInvPhi * (hi - lo);
    float f1 = SqDistPointBox(s0 + d * x1, box);
    float f2 = SqDistPointBox(s0 + d * x2, box);
    for (int i = 0; i < 48; ++i) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kInvPhi * (hi - lo);
            f1 = SqDistPointBox(s0 + d * x1, box);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kInvPhi * (hi - lo);
            f2 = SqDistPointBox(s0 + d * x2, box);
        }
    }
    // The ends are candidates too: the search never evaluates exactly 0 or 1.
    return std::min({f1, f2, SqDistPointBox(s0, box), SqDistPointBox(s1, box)});
}

// Separating axis test over the 15 axes: 3 face normals of each box and the 9 edge cross products.
bool BoxesOverlap(const WorldShape& a, const WorldShape& b) {
    // Keeps near-parallel edge pairs from producing a bogus separating axis out of rounding.
    constexpr float kEps = 1e-6f;
    float r[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(a.axes[i], b.axes[j]);
            absR[i][j] = std::fabs(r[i][j]) + kEps;
        }
    }
    glm::vec3 d = b.center - a.center;
    float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
    const glm::vec3& ea = a.halfExtents;
    const glm::vec3& eb = b.halfExtents;

    // 1. Face normals of a.
    for (int i = 0; i < 3; ++i) {
        float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::fabs(t[i]) > ea[i] + rb + kTouch) {
            return false;
        }
    }
    // 2. Face normals of b.
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        float tb = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tb) > ra + eb[j] + kTouch) {
            return false;
        }
    }
    // 3. Edge crosses a.axes[i] x b.axes[j], written in a's frame.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3;
        int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3;
            int j2 = (j + 2) % 3;
            float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            float tl = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(tl) > ra + rb + kTouch) {
                return false;
            }
        }
    }
    return true;
}


}  // namespace

WorldShape MakeWorldShape(const ColliderShape& shape, glm::vec3 pos, glm::quat rot, glm::vec3 scale) {
    WorldShape w;
    w.kind = shape.kind;
    float len = glm::length(rot);
    rot = (std::isfinite(len) && len > 1e-6f) ? rot / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::mat3 m = glm::mat3_cast(rot);
    for (int i = 0; i < 3; ++i) {
        w.axes[i] = m[i];
    }
    scale = SafeSize(scale);
    w.center = pos + m * (scale * shape.center);
    switch (shape.kind) {
        case ShapeKind::Box:
            w.halfExtents = SafeSize(shape.halfExtents) * scale;
            break;
        case ShapeKind::Sphere:
            w.radius = SafeSize(shape.radius) * std::max({scale.x, scale.y, scale.z});
            break;
        case ShapeKind::Capsule: {
            w.radius = SafeSize(shape.radius) * std::max(scale.x, scale.z);
            float half = std::max(0.0f, SafeSize(shape.height) * 0.5f * scale.y - w.radius);
            w.p0 = w.center - w.axes[1] * half;
            w.p1 = w.center + w.axes[1] * half;
            break;
        }
    }
    return w;
}

Aabb ComputeAabb(const WorldShape& s) {
    switch (s.kind) {
        case ShapeKind::Box: {
            glm::vec3 ext{0.0f};
            for (int j = 0; j < 3; ++j) {
                ext += glm::abs(s.axes[j]) * s.halfExtents[j];
            }
            return {s.center - ext, s.center + ext};
        }
        case ShapeKind::Sphere:
            return {s.center - glm::vec3(s.radius), s.center + glm::vec3(s.radius)};
        case ShapeKind::Capsule:
            return {glm::min(s.p0, s.p1) - glm::vec3(s.radius), glm::max(s.p0, s.p1) + glm::vec3(s.radius)};
    }
    return {};
}

bool ShapesOverlap(const WorldShape& first, const WorldShape& second) {
    // Order the pair as Box <= Sphere <= Capsule so each combination has one branch.
    const WorldShape* a = &first;
    const WorldShape* b = &second;
    if (static_cast<int>(a->kind) > static_cast<int>(b->kind)) {
        std::swap(a, b);
    }
    switch (a->kind) {
        case ShapeKind::Box:
            switch (b->kind) {
                case ShapeKind::Box:
                    // A centre inside the other box is a shared point: an object carried through a
                    // trigger volume needs no axis test.
                    if (SqDistPointBox(b->center, *a) <= 0.0f || SqDistPointBox(a->center, *b) <= 0.0f) {
                        return true;
                    }
                    return BoxesOverlap(*a, *b);
                case ShapeKind::Sphere:
                    return Within(SqDistPointBox(b->center, *a), b->radius);
                case ShapeKind::Capsule:
                    // The search's answer is at most either end's distance, so an end within reach
                    // decides it: an agent standing inside a trigger volume needs no search.
                    if (Within(SqDistPointBox(b->p0, *a), b->radius) || Within(SqDistPointBox(b->p1, *a), b->radius)) {
                        return true;
                    }
                    {
                        // Every point of the segment is within half its length of the middle, and the
                        // distance to a box grows no faster than the point moves: a middle that far off
                        // rules the segment out (with room for rounding, so no contact is lost).
                        const glm::vec3 mid = 0.5f * (b->p0 + b->p1);
                        const float half = 0.5f * glm::length(b->p1 - b->p0);
                        if (std::sqrt(SqDistPointBox(mid, *a)) - half > b->radius + kTouch + 1e-3f) {
                            return false;
                        }
                    }
                    return Within(SqDistSegmentBox(b->p0, b->p1, *a), b->radius);
            }
            break;
        case ShapeKind::Sphere:
            if (b->kind == ShapeKind::Sphere) {
                glm::vec3 d = b->center - a->center;
                return Within(glm::dot(d, d), a->radius + b->radius);
            }
            return Within(SqDistPointSegment(a->center, b->p0, b->p1), a->radius + b->radius);
        case ShapeKind::Capsule:
            return Within(SqDistSegmentSegment(a->p0, a->p1, b->p0, b->p1), a->radius + b->radius);
    }
    return false;
}

}  // namespace engine
