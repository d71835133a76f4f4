#pragma once
// Low-poly primitive builders for code-made content. Every triangle gets its own face normal, so the
// shapes read as chunky facets. All are centred on the origin unless noted.
#include <glm/glm.hpp>

#include "engine/render/mesh.h"

namespace engine {

MeshData MakeBoxMesh(glm::vec3 size, glm::vec4 color);
// A box with its corners cut by `bevel` (metres): reads softer, like a toy part.
MeshData MakeBeveledBoxMesh(glm::vec3 size, float bevel, glm::vec4 color);
MeshData MakeSphereMesh(float radius, int segments, int rings, glm::vec4 color);
// Upper half of a sphere, flat side down at y = 0 (hard hats, domes).
MeshData MakeDomeMesh(float radius, int segments, int rings, glm::vec4 color);
// Along +Y, centred; capped.
MeshData MakeCylinderMesh(float radius, float height, int segments, glm::vec4 color);
// Along +Y, total height including the two hemispheres, centred.
MeshData MakeCapsuleMesh(float radius, float height, int segments, int rings, glm::vec4 color);
// Along +Y, base centred at y = 0, tip at y = height.
MeshData MakeConeMesh(float radius, float height, int segments, glm::vec4 color);
// A horizontal quad facing +Y.
MeshData MakePlaneMesh(glm::vec2 size, glm::vec4 color);

// Appends `src` moved by `transform` (normals follow it), so several parts make one mesh.
void AppendMesh(MeshData& dst, const MeshData& src, const glm::mat4& transform);
// Turns smooth or shared vertices into flat facets: one face normal per triangle.
void FlattenMesh(MeshData& mesh);

}  // namespace engine
