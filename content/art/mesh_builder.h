#pragma once
// Helpers that append flat-shaded, coloured shapes to a MeshData. Every triangle gets its own three
// vertices and its face normal, so shapes read as chunky facets under a single light.
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.h"

namespace content {

using engine::MeshData;

// Counter-clockwise seen from outside.
void AddTriangle(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color);
void AddQuad(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color);
// Eight corners in the order of a unit cube's (x, y, z) bits: index = x + 2y + 4z.
void AddHexahedron(MeshData& mesh, const glm::vec3 (&corners)[8], glm::vec4 color);
void AddBox(MeshData& mesh, glm::vec3 min, glm::vec3 max, glm::vec4 color);
// A unit cube (-0.5..0.5) through `transform`.
void AddBox(MeshData& mesh, const glm::mat4& transform, glm::vec4 color);
// A box whose 12 edges are cut at 45 degrees by `bevel`, the cuts in `edgeColor`.
void AddBevelBox(MeshData& mesh, glm::vec3 min, glm::vec3 max, float bevel, glm::vec4 faceColor,
                 glm::vec4 edgeColor);
// A closed cylinder (or frustum when the radii differ) from `base` along `axis` (length = |axis|).
void AddCylinder(MeshData& mesh, glm::vec3 base, glm::vec3 axis, float baseRadius, float topRadius,
                 int segments, glm::vec4 color, bool caps = true);
void AddSphere(MeshData& mesh, glm::vec3 centre, glm::vec3 radii, int rings, int segments, glm::vec4 color);
// Upper half of a sphere, closed at the bottom.
void AddDome(MeshData& mesh, glm::vec3 centre, float radius, int rings, int segments, glm::vec4 color);
// Revolves a (radius, height) profile, listed top to bottom, about the vertical axis through centre.
void AddLathe(MeshData& mesh, glm::vec3 centre, const std::vector<glm::vec2>& profile, int segments,
              glm::vec4 color);
// A vertical capsule from `bottom` (lowest point) of total `height`.
void AddCapsule(MeshData& mesh, glm::vec3 bottom, float radius, float height, int segments, glm::vec4 color);
// Appends `other` moved by `transform` (normals follow the rotation).
void AppendMesh(MeshData& mesh, const MeshData& other, const glm::mat4& transform);

glm::vec4 Shade(glm::vec4 color, float factor);  // darker below 1, lighter above

}  // namespace content
