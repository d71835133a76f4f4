/*
 * Reads colours and sizes from art.json into an ArtConfig, then builds the game's models from that
 * config. Loading starts from the defaults and clamps most sizes, and the Build functions rely on
 * those ranges while only reading the config. Models are assembled from boxes, cylinders, spheres
 * and capsules with y up, and colour variants come from Shade. BuildTruck reuses BuildBrick for
 * its load, and the money models share one "$" glyph. Trucks and workers also return anchor points
 * or pivots derived from the same measurements as their meshes.
 */
#include "content/art/models.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "content/art/json_util.h"
#include "content/art/mesh_builder.h"

namespace content {

ArtConfig DefaultArtConfig() { return ArtConfig{}; }

// Each read passes the field's current value as its fallback, so a file that names only a few keys
// changes only those. If the file cannot be read, the defaults come back whole.
ArtConfig LoadArtConfig(const std::string& folder) {
    ArtConfig a;
    const nlohmann::json j = ReadJsonFile(folder + "/art.json");
    if (!j.is_object()) return a;
    // Stands in for absent sections. It is a local variable because section() returns a reference,
    // which must stay valid while the blocks below use it.
    const nlohmann::json none = nlohmann::json::object();
    auto section = [&](const char* key) -> const nlohmann::json& {
        // contains must come first: operator[] on a const json object is undefined for a key that
        // is absent.
        return j.contains(key) && j[key].is_object() ? j[key] : none;
    };
    {
        const auto& s = section("brick");
        a.brickColor = ReadColor(s, "color", a.brickColor);
        a.brickEdgeColor = ReadColor(s, "edgeColor", a.brickEdgeColor);
        // A brick's shortest side is 0.25, where AddBevelBox allows up to 0.1125, so the limit of
        // 0.1 keeps the configured bevel from being reduced again there.
        a.brickBevel = std::clamp(ReadFloat(s, "bevel", a.brickBevel), 0.0f, 0.1f);
    }
    {
        const auto& s = section("ground");
        a.groundColor = ReadColor(s, "color", a.groundColor);
        a.groundVariation = std::clamp(ReadFloat(s, "variation", a.groundVariation), 0.0f, 0.3f);
        a.groundSize = std::clamp(ReadFloat(s, "size", a.groundSize), 4.0f, 400.0f);
        // Read after the size, which is its upper bound. The size is at least 4, so the bounds
        // cannot cross.
        a.groundTile = std::clamp(ReadFloat(s, "tile", a.groundTile), 0.5f, a.groundSize);
    }
    {
        const auto& s = section("truck");
        a.truckCabColor = ReadColor(s, "cab", a.truckCabColor);
        a.truckBodyColor = ReadColor(s, "body", a.truckBodyColor);
        a.truckBedColor = ReadColor(s, "bed", a.truckBedColor);
        a.truckWheelColor = ReadColor(s, "wheel", a.truckWheelColor);
        a.truckHubColor = ReadColor(s, "hub", a.truckHubColor);
        a.truckWindowColor = ReadColor(s, "window", a.truckWindowColor);
        a.truckLightColor = ReadColor(s, "light", a.truckLightColor);
        a.truckLength = std::clamp(ReadFloat(s, "length", a.truckLength), 3.0f, 12.0f);
        a.truckWidth = std::clamp(ReadFloat(s, "width", a.truckWidth), 1.2f, 5.0f);
        a.truckBedHeight = std::clamp(ReadFloat(s, "bedHeight", a.truckBedHeight), 0.5f, 2.0f);
        a.truckWheelRadius = std::clamp(ReadFloat(s, "wheelRadius", a.truckWheelRadius), 0.2f, 0.8f);
        // Depends on the length clamped above: the shortest truck, 3.0, still allows a cab of 1.5,
        // which stays over the lower bound of 0.8.
        a.truckCabLength = std::clamp(ReadFloat(s, "cabLength", a.truckCabLength), 0.8f, a.truckLength * 0.5f);
        const glm::vec3 st = ReadVec3(s, "stackBricks", glm::vec3(a.truckStackBricks));
        // The conversion to integers drops fractions, so 4.9 bricks become 4, and then each axis
        // is held to 1..12.
        a.truckStackBricks = glm::clamp(glm::ivec3(st), glm::ivec3(1), glm::ivec3(12));
    }
    {
        const auto& s = section("worker");
        a.skinColor = ReadColor(s, "skin", a.skinColor);
        a.hatColor = ReadColor(s, "hat", a.hatColor);
        a.eyeColor = ReadColor(s, "eyes", a.eyeColor);
        a.bootColor = ReadColor(s, "boots", a.bootColor);
        a.workerHeight = std::clamp(ReadFloat(s, "height", a.workerHeight), 0.5f, 3.0f);
        if (s.contains("tiers") && s["tiers"].is_array()) {
            const auto& t = s["tiers"];
            // A wrong count is only logged. The loop stops at the shorter of the two lengths, so
            // extra entries are ignored and tiers not listed keep their defaults.
            if (t.size() != kWorkerTiers) LogContent(fmt::format("art.json: expected {} worker tiers", kWorkerTiers));
            for (size_t i = 0; i < std::min<size_t>(t.size(), kWorkerTiers); ++i) {
                a.tiers[i].color = ReadColor(t[i], "color", a.tiers[i].color);
                a.tiers[i].scale = std::clamp(ReadFloat(t[i], "scale", a.tiers[i].scale), 0.3f, 4.0f);
            }
        }
    }
    {
        const auto& s = section("props");
        a.coneColor = ReadColor(s, "cone", a.coneColor);
        a.stripeColor = ReadColor(s, "stripe", a.stripeColor);
        a.palletColor = ReadColor(s, "pallet", a.palletColor);
        a.fenceColor = ReadColor(s, "fence", a.fenceColor);
        a.fenceStripeColor = ReadColor(s, "fenceStripe", a.fenceStripeColor);
    }
    {
        const auto& s = section("money");
        a.billColor = ReadColor(s, "bill", a.billColor);
        a.billInkColor = ReadColor(s, "billInk", a.billInkColor);
        // ReadVec2 takes the value itself rather than a key, hence the contains check. Each side
        // is at least 0.05, so the bill cannot collapse.
        if (s.contains("billSize")) a.billSize = glm::max(ReadVec2(s["billSize"], a.billSize), glm::vec2(0.05f));
        a.coinColor = ReadColor(s, "coin", a.coinColor);
        a.coinEdgeColor = ReadColor(s, "coinEdge", a.coinEdgeColor);
        a.coinRadius = std::clamp(ReadFloat(s, "coinRadius", a.coinRadius), 0.05f, 2.0f);
    }
    {
        const auto& s = section("building");
        a.foundationColor = ReadColor(s, "foundation", a.foundationColor);
        a.scaffoldColor = ReadColor(s, "scaffold", a.scaffoldColor);
        a.floorColor = ReadColor(s, "floor", a.floorColor);
    }
    {
        const auto& s = section("icons");
        a.iconSkyColor = ReadColor(s, "sky", a.iconSkyColor);
        a.iconOutlineColor = ReadColor(s, "outline", a.iconOutlineColor);
        a.iconArrowColor = ReadColor(s, "arrow", a.iconArrowColor);
        a.iconGearColor = ReadColor(s, "gear", a.iconGearColor);
        a.iconHandColor = ReadColor(s, "hand", a.iconHandColor);
    }
    return a;
}

namespace {

// Cheap stable hash so the ground looks the same every run.
float Hash01(int x, int z) {
    // Unsigned arithmetic makes the overflow wrap in a defined way, also for negative coordinates.
    // x and z have different multipliers, so swapping them generally gives another value; (0, 0)
    // hashes to exactly 0.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Draws a chunky "$" from boxes in the xy plane, facing +z, centred on `c` with glyph height h.
void AddDollar(MeshData& m, glm::vec3 c, float h, float depth, glm::vec4 ink) {
    // For h = 1 the glyph is 0.6 wide with strokes 0.16 thick. The glyph starts at c.z and extends
    // forward by depth, so c is its centre only in x and y.
    const float w = 0.6f * h, t = 0.16f * h;
    auto bar = [&](float x0, float y0, float x1, float y1) {
        AddBox(m, c + glm::vec3(x0, y0, 0.0f), c + glm::vec3(x1, y1, depth), ink);
    };
    // The S takes 80% of the height, leaving a tenth at each end for the vertical stroke. For h =
    // 1 it spans -0.4 to 0.4.
    const float hw = 0.5f * w, hh = 0.5f * h * 0.8f;
    bar(-hw, hh - t, hw, hh);                 // top
    bar(-hw, -0.5f * t, hw, 0.5f * t);        // middle
    bar(-hw, -hh, hw, -hh + t);               // bottom
    // The side bars fit exactly between the horizontal ones, 0.08 to 0.24 for h = 1, so no front
    // faces overlap.
    bar(-hw, 0.5f * t, -hw + t, hh - t);      // upper left
    bar(hw - t, -hh + t, hw, -0.5f * t);      // lower right
    bar(-0.5f * t, -0.5f * h, 0.5f * t, -hh);  // stroke below
    bar(-0.5f * t, hh, 0.5f * t, 0.5f * h);    // stroke above
}

}  // namespace

MeshData BuildGround(const ArtConfig& a) {
    MeshData m;
    m.name = "ground";
    const int n = std::max(1, static_cast<int>(std::round(a.groundSize / a.groundTile)));
    // The tile is stretched to fill the yard exactly: size 10 with tile 3 rounds to 3 tiles of
    // about 3.33 each.
    const float tile = a.groundSize / static_cast<float>(n);
    const float h = 0.5f * a.groundSize;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const float x0 = -h + tile * static_cast<float>(i), z0 = -h + tile * static_cast<float>(k);
            // Maps the hash from 0..1 to a brightness change of plus or minus groundVariation.
            // Tile (0, 0) hashes to 0 and so gets the darkest tone.
            const float v = (Hash01(i, k) * 2.0f - 1.0f) * a.groundVariation;
            const glm::vec4 c = Shade(a.groundColor, 1.0f + v);
            // Split each tile into two triangles of slightly different tone for a faceted sand look.
            const glm::vec4 c2 = Shade(c, 1.0f + 0.5f * a.groundVariation * (Hash01(k, i) - 0.5f));
            const glm::vec3 p00{x0, 0, z0}, p10{x0 + tile, 0, z0}, p11{x0 + tile, 0, z0 + tile}, p01{x0, 0, z0 + tile};
            // z cross x is +y, so both halves are ordered to face up.
            AddTriangle(m, p00, p01, p11, c);
            AddTriangle(m, p00, p11, p10, c2);
        }
    }
    // The apron: four flat strips around the yard (north and south full width, east and west between).
    const float a2 = std::max(a.groundApron, h);
    // The apron is measured from the yard's centre, like h. With h = 20, an apron of 60 adds
    // strips 40 wide, while 20 or less adds none.
    if (a2 > h) {
        const glm::vec4 c = Shade(a.groundColor, 0.97f);
        auto quad = [&](float x0, float z0, float x1, float z1) {
            const glm::vec3 p00{x0, 0, z0}, p10{x1, 0, z0}, p11{x1, 0, z1}, p01{x0, 0, z1};
            AddTriangle(m, p00, p01, p11, c);
            AddTriangle(m, p00, p11, p10, c);
        };
        quad(-a2, -a2, a2, -h);
        quad(-a2, h, a2, a2);
        // The two strips above already cover the corners, so these run only from -h to h and no
        // coplanar ground overlaps.
        quad(-a2, -h, -h, h);
        quad(h, -h, a2, h);
    }
    return m;
}

MeshData BuildBrick(const ArtConfig& a) {
    MeshData m;
    m.name = "brick";
    // Measures 0.5 x 0.25 x 0.25 and is centred on the origin. The truck's stacking offsets assume
    // these numbers, so change them together.
    AddBevelBox(m, {-0.25f, -0.125f, -0.125f}, {0.25f, 0.125f, 0.125f}, a.brickBevel, a.brickColor, a.brickEdgeColor);
    return m;
}

// The truck points along +x with its length centred on the origin, z across and the ground at y =
// 0. Most parts are placed from front, back, hw and the bed height, so they follow the config.
TruckModel BuildTruck(const ArtConfig& a) {
    TruckModel t;
    MeshData& m = t.body;
    m.name = "truck";
    const float L = a.truckLength, W = a.truckWidth, r = a.truckWheelRadius;
    const float front = 0.5f * L, back = -0.5f * L;
    const float cabBack = front - a.truckCabLength;
    // The 0.12 is the thickness of the bed slab, whose top is then exactly at truckBedHeight.
    const float chassisTop = a.truckBedHeight - 0.12f;
    const float hw = 0.5f * W;
    // 1. Chassis and bumpers.
    AddBox(m, {back + 0.1f, r * 0.8f, -hw * 0.7f}, {front - 0.05f, chassisTop, hw * 0.7f}, Shade(a.truckBodyColor, 0.7f));
    // The bumpers stick out past truckLength, by 0.12 in front and 0.08 at the back, so the whole
    // model is 0.2 longer than configured.
    AddBox(m, {front - 0.05f, r * 0.5f, -hw}, {front + 0.12f, r * 1.15f, hw}, a.truckHubColor);
    AddBox(m, {back - 0.08f, r * 0.7f, -hw}, {back + 0.1f, r * 1.1f, hw}, Shade(a.truckBodyColor, 0.7f));
    // 2. Flat bed with low side boards.
    const float bedFront = cabBack - 0.1f;
    AddBox(m, {back, chassisTop, -hw}, {bedFront, a.truckBedHeight, hw}, a.truckBedColor);
    const float board = 0.18f, boardT = 0.08f;
    AddBox(m, {back, a.truckBedHeight, -hw}, {bedFront, a.truckBedHeight + board, -hw + boardT}, a.truckBodyColor);
    AddBox(m, {back, a.truckBedHeight, hw - boardT}, {bedFront, a.truckBedHeight + board, hw}, a.truckBodyColor);
    // The headboard fits between the side boards instead of running through them, and rises 0.6
    // against their 0.18.
    AddBox(m, {bedFront - boardT, a.truckBedHeight, -hw + boardT}, {bedFront, a.truckBedHeight + 0.6f, hw - boardT}, a.truckBodyColor);
    // 3. Cab: chunky box with a lighter roof, windscreen, side windows and headlights.
    const float cabTop = a.truckBedHeight + 1.25f;
    AddBevelBox(m, {cabBack, chassisTop, -hw}, {front, cabTop, hw}, 0.08f, a.truckCabColor, Shade(a.truckCabColor, 0.85f));
    AddBox(m, {cabBack + 0.15f, cabTop, -hw + 0.15f}, {front - 0.25f, cabTop + 0.08f, hw - 0.15f}, Shade(a.truckCabColor, 1.2f));
    const float winLow = a.truckBedHeight + 0.45f, winHigh = cabTop - 0.15f;
    // Sunk 0.01 into the cab and standing 0.02 proud, so the glass never shares a plane with the
    // cab's front. The side windows do the same.
    AddBox(m, {front - 0.01f, winLow, -hw + 0.18f}, {front + 0.02f, winHigh, hw - 0.18f}, a.truckWindowColor);
    for (float side : {-1.0f, 1.0f}) {
        // Worked out per side rather than multiplied by it, because AddBox needs the lower z
        // first: the panes run from hw - 0.01 to hw + 0.02, and from -hw - 0.02 to -hw + 0.01.
        const float z0 = side > 0 ? hw - 0.01f : -hw - 0.02f;
        AddBox(m, {cabBack + 0.25f, winLow, z0}, {front - 0.2f, winHigh, z0 + 0.03f}, a.truckWindowColor);
        AddBox(m, {front - 0.01f, r * 1.3f, side * (hw - 0.35f) - 0.15f}, {front + 0.04f, r * 1.3f + 0.22f, side * (hw - 0.35f) + 0.15f},
               a.truckLightColor);
    }
    // 4. Wheels: dark tyres with light hubs, two axles.
    const float axles[2] = {front - 0.5f * a.truckCabLength, back + 0.9f};
    for (float ax : axles) {
        for (float side : {-1.0f, 1.0f}) {
            const float zOut = side * (hw - 0.05f);
            // The cylinder starts at the inner side and runs 0.35 outward. The tyre ends at hw -
            // 0.05 and its hub at hw - 0.02, so both stay within the truck's width.
            const glm::vec3 base{ax, r, zOut - side * 0.35f};
            // AddCylinder's corners start along x here, so corner 9 of 12 is at 270 degrees,
            // straight down at y = 0. With 10 segments a flat would face down and the wheel would
            // hover.
            AddCylinder(m, base, {0.0f, 0.0f, side * 0.35f}, r, r, 12, a.truckWheelColor);  // 12: a corner touches the ground
            AddCylinder(m, base + glm::vec3(0, 0, side * 0.35f), {0.0f, 0.0f, side * 0.03f}, r * 0.5f, r * 0.45f, 8, a.truckHubColor);
        }
    }
    // 5. The load: bricks stacked on the bed (the same brick model, laid lengthwise along x).
    const MeshData brick = BuildBrick(a);
    const glm::ivec3 n = a.truckStackBricks;
    // The spacing is the brick's size plus a small gap, 0.02 along x and z.
    const glm::vec3 gap{0.52f, 0.26f, 0.27f};
    const glm::vec3 stackSize = glm::vec3(n) * gap;
    const float bedCentreX = 0.5f * (back + bedFront);
    t.brickStack.name = "truck_bricks";
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            for (int z = 0; z < n.z; ++z) {
                // Centres the rows on the bed: 4 bricks along x span 2.08, putting their centres
                // from -0.78 to +0.78. Layers rise by 0.25, the brick's own height, so they rest
                // on each other, and the first centre is half a brick above the bed.
                const glm::vec3 c{bedCentreX - 0.5f * stackSize.x + gap.x * (x + 0.5f),
                                  a.truckBedHeight + 0.125f + 0.25f * y,
                                  -0.5f * stackSize.z + gap.z * (z + 0.5f)};
                AppendMesh(t.brickStack, brick, glm::translate(glm::mat4(1.0f), c));
            }
    t.bedLoadPoint = {bedCentreX, a.truckBedHeight, 0.0f};
    // The room inside the boards: the headboard takes 0.08 off the length and the two side boards
    // 0.16 off the width.
    t.bedSize = {bedFront - boardT - back, W - 2.0f * boardT};
    // On the ground beside the truck, 0.6 out from its +z side.
    t.brickPickPoint = {bedCentreX, 0.0f, hw + 0.6f};
    return t;
}

// The parts are modelled around their own pivots, so turning a mesh about its origin moves it at
// the joint; adding the pivot puts it in place on the worker. Tiers count from 1, and values out
// of range use the nearest tier.
WorkerModel BuildWorker(const ArtConfig& a, int tier) {
    const int ti = std::clamp(tier, 1, kWorkerTiers) - 1;
    const WorkerTierStyle& style = a.tiers[static_cast<size_t>(ti)];
    // Height 1.1 with tier scale 1 gives s = 1, so the numbers below can be read directly as
    // sizes.
    const float s = a.workerHeight * style.scale / 1.1f;  // proportions below are for a 1.1 tall worker
    const glm::vec4 main = style.color;
    const glm::vec4 dark = Shade(main, 0.72f);
    WorkerModel w;
    w.height = 1.1f * s;
    w.radius = 0.3f * s;
    const std::string tag = fmt::format("worker{}_", ti + 1);

    // Legs hang from the hips; the pivot is the hip joint.
    const float hipY = 0.42f * s, legX = 0.1f * s;
    for (int side = 0; side < 2; ++side) {
        WorkerPart& leg = side == 0 ? w.leftLeg : w.rightLeg;
        leg.mesh.name = tag + (side == 0 ? "left_leg" : "right_leg");
        // The worker faces +z, where the toes and eyes are, so its left side is +x.
        leg.pivot = {side == 0 ? legX : -legX, hipY, 0.0f};
        AddBevelBox(leg.mesh, glm::vec3(-0.075f, -0.36f, -0.08f) * s, glm::vec3(0.075f, 0.02f, 0.08f) * s, 0.02f * s, dark, Shade(dark, 0.85f));
        // The boot reaches 0.42 below the hip, which is itself 0.42 up, so the soles stand at y =
        // 0. It overlaps the shin by 0.02 to hide the joint.
        AddBevelBox(leg.mesh, glm::vec3(-0.085f, -0.42f, -0.09f) * s, glm::vec3(0.085f, -0.34f, 0.13f) * s, 0.02f * s, a.bootColor, Shade(a.bootColor, 0.8f));
    }
    // Body: a capsule in the tier colour with a lighter belly patch; pivot at the hips.
    w.body.mesh.name = tag + "body";
    w.body.pivot = {0.0f, hipY, 0.0f};
    // Starts 0.06 below the hips and is 0.56 tall, so at s = 1 the body runs from 0.36 to 0.92,
    // just under the neck at 0.94.
    AddCapsule(w.body.mesh, glm::vec3(0.0f, -0.06f, 0.0f) * s, 0.2f * s, 0.56f * s, 10, main);
    // The patch ends at z = 0.205, just outside the body's radius of 0.2, so its front shows while
    // its back stays buried.
    AddBox(w.body.mesh, glm::vec3(-0.12f, 0.1f, 0.17f) * s, glm::vec3(0.12f, 0.26f, 0.205f) * s, Shade(main, 1.3f));
    // Arms swing from the shoulders; hands in skin colour.
    const float shoulderY = 0.86f * s, armX = 0.25f * s;
    for (int side = 0; side < 2; ++side) {
        WorkerPart& arm = side == 0 ? w.leftArm : w.rightArm;
        arm.mesh.name = tag + (side == 0 ? "left_arm" : "right_arm");
        arm.pivot = {side == 0 ? armX : -armX, shoulderY, 0.0f};
        AddCapsule(arm.mesh, glm::vec3(0.0f, -0.36f, 0.0f) * s, 0.06f * s, 0.4f * s, 6, main);
        AddSphere(arm.mesh, glm::vec3(0.0f, -0.37f, 0.0f) * s, glm::vec3(0.07f * s), 3, 6, a.skinColor);
    }
    // Head: round, with two dots for eyes; pivot at the neck so it can nod.
    const float neckY = 0.94f * s, headR = 0.15f * s;
    w.head.mesh.name = tag + "head";
    w.head.pivot = {0.0f, neckY, 0.0f};
    AddSphere(w.head.mesh, {0.0f, headR * 0.9f, 0.0f}, glm::vec3(headR), 5, 10, a.skinColor);
    for (float ex : {-0.05f, 0.05f})
        AddBox(w.head.mesh, glm::vec3(ex - 0.018f, 0.14f, 0.132f) * s, glm::vec3(ex + 0.018f, 0.18f, 0.152f) * s, a.eyeColor);
    // Hard hat: a dome with a brim and a ridge, sitting on the head; its pivot is the head's top.
    w.hat.mesh.name = tag + "hat";
    w.hat.pivot = {0.0f, neckY + headR * 1.15f, 0.0f};
    // The pivot is a quarter of headR above the head's centre, so a dome only slightly wider than
    // the head covers the crown.
    AddDome(w.hat.mesh, {0.0f, 0.0f, 0.0f}, headR * 1.08f, 3, 10, a.hatColor);
    AddCylinder(w.hat.mesh, {0.0f, -0.01f * s, 0.02f * s}, {0.0f, 0.025f * s, 0.0f}, headR * 1.35f, headR * 1.35f, 12, Shade(a.hatColor, 0.9f));
    AddBox(w.hat.mesh, glm::vec3(-0.02f, 0.0f, -0.15f) * s, glm::vec3(0.02f, 0.18f, 0.15f) * s, Shade(a.hatColor, 0.85f));
    // Measures the finished hat, so the height follows its real shape and replaces the earlier
    // estimate. At s = 1 the ridge tops the dome at 0.18 over a pivot at 1.1125, giving 1.2925.
    float hatTop = 0.0f;
    for (const auto& v : w.hat.mesh.vertices) hatTop = std::max(hatTop, v.position.y);
    w.height = w.hat.pivot.y + hatTop;
    w.carryPoint = {0.0f, 0.62f * s, 0.28f * s};
    return w;
}

MeshData BuildTrafficCone(const ArtConfig& a) {
    MeshData m;
    m.name = "cone";
    AddBox(m, {-0.22f, 0.0f, -0.22f}, {0.22f, 0.05f, 0.22f}, a.coneColor);
    // Each section starts where the one below ends, at 0.23 and then 0.33, with the same radius at
    // the joint, so the outline has no steps. Caps are off because discs at the joints would be
    // hidden.
    AddCylinder(m, {0, 0.05f, 0}, {0, 0.18f, 0}, 0.17f, 0.125f, 10, a.coneColor, false);
    AddCylinder(m, {0, 0.23f, 0}, {0, 0.1f, 0}, 0.125f, 0.1f, 10, a.stripeColor, false);
    AddCylinder(m, {0, 0.33f, 0}, {0, 0.27f, 0}, 0.1f, 0.02f, 10, a.coneColor, false);
    return m;
}

MeshData BuildPallet(const ArtConfig& a) {
    MeshData m;
    m.name = "pallet";
    const glm::vec4 dark = Shade(a.palletColor, 0.8f);
    for (float z : {-0.45f, 0.0f, 0.45f}) AddBox(m, {-0.6f, 0.0f, z - 0.05f}, {0.6f, 0.08f, z + 0.05f}, dark);
    for (int i = 0; i < 5; ++i) {
        // Five boards 0.18 wide at a spacing of 0.24 leave gaps of 0.06; their centres run from
        // -0.48 to 0.48.
        const float x = -0.6f + 0.12f + 0.24f * static_cast<float>(i);
        AddBox(m, {x - 0.09f, 0.08f, -0.5f}, {x + 0.09f, 0.15f, 0.5f}, a.palletColor);
    }
    return m;
}

MeshData BuildFence(const ArtConfig& a) {
    MeshData m;
    m.name = "fence";
    for (float x : {-0.95f, 0.95f}) {
        AddBox(m, {x - 0.06f, 0.0f, -0.25f}, {x + 0.06f, 0.06f, 0.25f}, Shade(a.fenceColor, 0.7f));
        AddBox(m, {x - 0.04f, 0.06f, -0.04f}, {x + 0.04f, 0.85f, 0.04f}, a.fenceColor);
    }
    // Striped boards: alternate white and red panels, the barrier look everyone knows.
    for (float y : {0.45f, 0.7f}) {
        const int panels = 6;
        for (int i = 0; i < panels; ++i) {
            // The posts' inner faces are at 0.95 - 0.04 = 0.91, so the panels fill exactly the
            // 1.82 between them. Moving the posts means changing these numbers too.
            const float x0 = -0.91f + 1.82f * static_cast<float>(i) / panels;
            const float x1 = -0.91f + 1.82f * static_cast<float>(i + 1) / panels;
            AddBox(m, {x0, y, -0.06f}, {x1, y + 0.14f, 0.02f}, i % 2 == 0 ? a.fenceStripeColor : a.fenceColor);
        }
    }
    return m;
}

MeshData BuildBill(const ArtConfig& a) {
    MeshData m;
    m.name = "bill";
    const glm::vec2 h = 0.5f * a.billSize;
    const float t = 0.01f;
    AddBox(m, {-h.x, -h.y, -t}, {h.x, h.y, t}, a.billColor);
    const glm::vec4 light = Shade(a.billColor, 1.25f);
    // A lighter oval-ish panel and the "$" on both faces (the back one mirrored so it reads right).
    for (int face = 0; face < 2; ++face) {
        // The back is a half turn about y, not a reflection, so the "$" is not reversed and
        // AppendMesh keeps the winding.
        const glm::mat4 flip = face == 0 ? glm::mat4(1.0f) : glm::rotate(glm::mat4(1.0f), glm::pi<float>(), {0, 1, 0});
        MeshData side;
        AddBox(side, {-h.x * 0.8f, -h.y * 0.7f, t}, {h.x * 0.8f, h.y * 0.7f, t + 0.004f}, light);
        AddBox(side, {-h.x * 0.95f, -h.y * 0.85f, t}, {-h.x * 0.85f, h.y * 0.85f, t + 0.003f}, a.billInkColor);
        AddBox(side, {h.x * 0.85f, -h.y * 0.85f, t}, {h.x * 0.95f, h.y * 0.85f, t + 0.003f}, a.billInkColor);
        // The glyph starts on the panel's surface at t + 0.004; starting at t would bury it in the
        // panel.
        AddDollar(side, {0.0f, 0.0f, t + 0.004f}, 1.1f * h.y, 0.004f, a.billInkColor);
        AppendMesh(m, side, flip);
    }
    return m;
}

MeshData BuildCoin(const ArtConfig& a) {
    MeshData m;
    m.name = "coin";
    const float r = a.coinRadius, t = 0.25f * r;
    AddCylinder(m, {0, 0, -0.5f * t}, {0, 0, t}, r, r, 16, a.coinEdgeColor);
    for (float side : {-1.0f, 1.0f}) {
        // The axis points outward on both sides, and AddCylinder orients its faces from it, so one
        // call serves the front and the back.
        AddCylinder(m, {0, 0, side * 0.5f * t}, {0, 0, side * 0.03f * r}, 0.82f * r, 0.8f * r, 16, a.coinColor);
        MeshData glyph;
        AddDollar(glyph, {0.0f, 0.0f, 0.0f}, 1.0f * r, 0.03f * r, a.coinEdgeColor);
        // The turn applies first, about the glyph's own origin, and then the move. In the other
        // order the back glyph would be swung round to the front. The offset is the top of the
        // raised disc.
        const glm::mat4 place = glm::translate(glm::mat4(1.0f), {0, 0, side * (0.5f * t + 0.03f * r)}) *
                                (side > 0 ? glm::mat4(1.0f) : glm::rotate(glm::mat4(1.0f), glm::pi<float>(), {0, 1, 0}));
        AppendMesh(m, glyph, place);
    }
    return m;
}

}  // namespace content
