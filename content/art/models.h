#pragma once
// Low-poly models built in code: ground, truck, brick, workers, props, bill and coin. Colours and sizes
// come from <blueprints>/art.json so a designer can tune them without a rebuild.
#include <array>
#include <string>

#include <glm/glm.hpp>

#include "engine/render/mesh.h"

namespace content {

using engine::MeshData;

inline constexpr int kWorkerTiers = 5;

struct WorkerTierStyle {
    glm::vec4 color{0.23f, 0.48f, 0.88f, 1.0f};
    float scale = 1.0f;
};

struct ArtConfig {
    // Bricks
    glm::vec4 brickColor{0.83f, 0.39f, 0.23f, 1.0f};
    glm::vec4 brickEdgeColor{0.66f, 0.28f, 0.16f, 1.0f};
    float brickBevel = 0.025f;
    // Ground
    glm::vec4 groundColor{0.91f, 0.79f, 0.56f, 1.0f};
    float groundVariation = 0.04f;  // +- brightness per tile
    float groundSize = 60.0f;
    float groundTile = 2.0f;
    // Flat sand around the tiled yard, out to this half size: the fog takes it into the sky's haze,
    // so no camera (a tall screen, a turned view) ever sees the ground end.
    float groundApron = 170.0f;
    // Truck (cab at +x, bed towards -x, width along z)
    glm::vec4 truckCabColor{0.95f, 0.76f, 0.19f, 1.0f};
    glm::vec4 truckBodyColor{0.24f, 0.56f, 0.85f, 1.0f};
    glm::vec4 truckBedColor{0.55f, 0.40f, 0.26f, 1.0f};
    glm::vec4 truckWheelColor{0.17f, 0.17f, 0.19f, 1.0f};
    glm::vec4 truckHubColor{0.85f, 0.85f, 0.85f, 1.0f};
    glm::vec4 truckWindowColor{0.62f, 0.85f, 0.96f, 1.0f};
    glm::vec4 truckLightColor{1.0f, 0.97f, 0.75f, 1.0f};
    float truckLength = 5.5f;
    float truckWidth = 2.2f;
    float truckBedHeight = 1.0f;
    float truckWheelRadius = 0.42f;
    float truckCabLength = 1.5f;
    glm::ivec3 truckStackBricks{6, 5, 4};  // bricks along x, up, and rows along z on the bed
    // Workers
    glm::vec4 skinColor{0.95f, 0.76f, 0.55f, 1.0f};
    glm::vec4 hatColor{1.0f, 0.82f, 0.12f, 1.0f};
    glm::vec4 eyeColor{0.15f, 0.12f, 0.12f, 1.0f};
    glm::vec4 bootColor{0.35f, 0.24f, 0.16f, 1.0f};
    float workerHeight = 1.1f;  // tier 1, feet to hat top
    std::array<WorkerTierStyle, kWorkerTiers> tiers{{
        {{0.23f, 0.48f, 0.88f, 1.0f}, 1.0f},
        {{0.27f, 0.72f, 0.33f, 1.0f}, 1.12f},
        {{0.98f, 0.55f, 0.13f, 1.0f}, 1.25f},
        {{0.58f, 0.34f, 0.82f, 1.0f}, 1.4f},
        {{0.8f, 0.62f, 0.12f, 1.0f}, 1.56f},
    }};
    // Props
    glm::vec4 coneColor{1.0f, 0.45f, 0.1f, 1.0f};
    glm::vec4 stripeColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 palletColor{0.73f, 0.55f, 0.34f, 1.0f};
    glm::vec4 fenceColor{0.97f, 0.97f, 0.95f, 1.0f};
    glm::vec4 fenceStripeColor{0.91f, 0.26f, 0.17f, 1.0f};
    // Money
    glm::vec4 billColor{0.25f, 0.68f, 0.29f, 1.0f};
    glm::vec4 billInkColor{0.12f, 0.42f, 0.16f, 1.0f};
    glm::vec2 billSize{0.6f, 0.3f};
    glm::vec4 coinColor{1.0f, 0.79f, 0.16f, 1.0f};
    glm::vec4 coinEdgeColor{0.88f, 0.6f, 0.06f, 1.0f};
    float coinRadius = 0.3f;
    // Buildings
    glm::vec4 foundationColor{0.73f, 0.71f, 0.67f, 1.0f};
    glm::vec4 scaffoldColor{0.78f, 0.58f, 0.31f, 1.0f};
    glm::vec4 floorColor{0.86f, 0.84f, 0.8f, 1.0f};
    // Icons
    glm::vec4 iconSkyColor{0.62f, 0.84f, 0.98f, 1.0f};
    glm::vec4 iconOutlineColor{0.16f, 0.14f, 0.2f, 1.0f};
    glm::vec4 iconArrowColor{0.3f, 0.8f, 0.35f, 1.0f};
    glm::vec4 iconGearColor{0.55f, 0.58f, 0.64f, 1.0f};
    glm::vec4 iconHandColor{1.0f, 0.86f, 0.7f, 1.0f};
};

ArtConfig DefaultArtConfig();
// Reads <folder>/art.json; anything missing keeps its default (one log line for a missing file).
ArtConfig LoadArtConfig(const std::string& folder);

// Sand-coloured square on y = 0, centred on the origin, tiles slightly varied in tone.
MeshData BuildGround(const ArtConfig& art);

// One laid brick in its own space: 0.5 (x) by 0.25 (y) by 0.25 (z), centred on the origin.
MeshData BuildBrick(const ArtConfig& art);

struct TruckModel {
    MeshData body;           // cab, chassis, bed and wheels; origin on the ground under the truck centre
    MeshData brickStack;     // the load, in truck space, so it can be hidden when a building rides instead
    glm::vec3 bedLoadPoint{0.0f};  // centre of the bed's top face, truck space: a finished building sits here
    glm::vec2 bedSize{0.0f};       // usable bed (x, z) at the load point
    glm::vec3 brickPickPoint{0.0f};  // where workers take bricks from (side of the stack, ground level)
};
TruckModel BuildTruck(const ArtConfig& art);

// A worker in pieces so a walk cycle can swing arms and legs. Each piece's vertices are relative to
// its pivot; pivots are relative to the worker's origin (between the feet, on the ground), facing +z.
struct WorkerPart {
    MeshData mesh;
    glm::vec3 pivot{0.0f};
};
struct WorkerModel {
    WorkerPart body, head, hat, leftArm, rightArm, leftLeg, rightLeg;
    float height = 0.0f;          // feet to hat top
    float radius = 0.0f;          // for the navigation agent
    glm::vec3 carryPoint{0.0f};   // where carried bricks stack, on the hands in front of the chest
};
// tier is 1..5 (clamped).
WorkerModel BuildWorker(const ArtConfig& art, int tier);

MeshData BuildTrafficCone(const ArtConfig& art);   // about 0.6 tall, on y = 0
MeshData BuildPallet(const ArtConfig& art);        // 1.2 x 0.15 x 1.0, on y = 0
MeshData BuildFence(const ArtConfig& art);         // a 2.0 long barrier along x, on y = 0
MeshData BuildBill(const ArtConfig& art);          // banknote in the xy plane, both faces, centred
MeshData BuildCoin(const ArtConfig& art);          // coin standing in the xy plane, centred

}  // namespace content
