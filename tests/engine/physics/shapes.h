/*
 * Each maker sets the kind and the dimensions that go with it; the other fields keep whatever a
 * default-constructed ColliderShape holds, so those defaults reach the tests.
 */
#pragma once
// Shape makers shared by the physics tests.
#include "engine/physics/collision_shapes.h"

namespace engine::test {

inline ColliderShape Box(glm::vec3 half) {
    ColliderShape s;
    s.kind = ShapeKind::Box;
    s.halfExtents = half;
    return s;
}
inline ColliderShape Sphere(float r) {
    ColliderShape s;
    s.kind = ShapeKind::Sphere;
    s.radius = r;
    return s;
}
inline ColliderShape Capsule(float r, float height) {
    ColliderShape s;
    s.kind = ShapeKind::Capsule;
    s.radius = r;
    s.height = height;
    return s;
}

}  // namespace engine::test
