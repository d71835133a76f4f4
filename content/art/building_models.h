#pragma once
// Whole-building models: the finished building (the brick walls tidied into one mesh with roof,
// windows and door), the scaffolding shown while it rises, and the foundation slab.
#include "content/art/blueprint.h"
#include "content/art/models.h"

namespace content {

// Building-local space, like the brick points: ground at y = 0, footprint as in the layout.
MeshData BuildFinishedBuilding(const Blueprint& blueprint, const ArtConfig& art);
// Concrete slab under the footprint, a little larger, top at kFoundationTop.
inline constexpr float kFoundationTop = 0.02f;
MeshData BuildFoundation(const Blueprint& blueprint, const ArtConfig& art);
// Wooden poles and boards around the footprint, plus the lintels and floor decks that carry bricks
// over openings and rooms while the walls go up (the same boxes as the layout's).
MeshData BuildScaffolding(const Blueprint& blueprint, const BrickLayout& layout, const ArtConfig& art);

}  // namespace content
