#pragma once
// The batch groups of the game's meshes (engine::MeshRenderer::batchGroup), shared by the scene's
// assembly, which marks the meshes, and the view, which batches them.

namespace brick {

// A brick's model: once laid and settled it is drawn by the building's one box batch.
inline constexpr int kBrickBatchGroup = 1;

}  // namespace brick
