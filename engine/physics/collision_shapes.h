#pragma once
// Collider shapes in local form (as authored on an object) and in world form (posed, scaled), plus the
// exact overlap tests between world shapes. The trigger world uses these; tests and debug drawing may too.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

enum class ShapeKind { Box, Sphere, Capsule };

// Local shape relative to its object. A capsule runs along local y; `height` is its full length, caps
// included, so a capsule shorter than its diameter is a sphere.
struct ColliderShape {
    ShapeKind kind = ShapeKind::Box;
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{0.5f};
    float radius = 0.5f;
    float height = 2.0f;
};

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// A shape placed in the world. Box: centre, unit axes, half extents. Sphere: centre, radius.
// Capsule: segment p0..p1 and radius.
struct WorldShape {
    ShapeKind kind = ShapeKind::Box;
    glm::vec3 center{0.0f};
    glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::vec3 halfExtents{0.0f};
    glm::vec3 p0{0.0f};
    glm::vec3 p1{0.0f};
    float radius = 0.0f;
};

// Poses a local shape. Scale is taken by magnitude per axis; a sphere takes the largest scale, a capsule's
// radius the larger of its x and z scales, its length the y scale. Non-finite or negative sizes become 0.
WorldShape MakeWorldShape(const ColliderShape& shape, glm::vec3 pos, glm::quat rot, glm::vec3 scale);

Aabb ComputeAabb(const WorldShape& shape);
// Inline: the broadphase asks this for every mover against every nearby trigger, every frame.
inline bool AabbsOverlap(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// True when the closed shapes share a point (touching counts), within about 1e-4.
bool ShapesOverlap(const WorldShape& a, const WorldShape& b);

}  // namespace engine
