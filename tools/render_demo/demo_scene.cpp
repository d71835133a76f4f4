#include "tools/render_demo/demo_scene.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_shapes.h"

namespace demo {
namespace {

using glm::mat4;
using glm::vec2;
using glm::vec3;
using glm::vec4;

constexpr float kPi = 3.14159265f;
// Length, height and thickness. The length is twice the thickness, and the bond in BuildingBricks
// relies on that for its half-brick stagger.
const vec3 kBrick(0.5f, 0.25f, 0.25f);
const vec3 kBuildingCentre(-2.0f, 0.0f, -3.0f);
constexpr float kWidth = 12.0f, kDepth = 10.0f;  // outer footprint
// Twelve rows of 0.25 make a storey 3.0 high. Four storeys and the six parapet rows give 54 rows,
// 13.5 in all.
constexpr int kRowsPerStorey = 12;
constexpr int kStoreys = 4;
constexpr int kParapetRows = 6;

// Takes 0xRRGGBB; alpha is passed apart, and bits above the lowest 24 are ignored. 0xFF7A1A
// becomes about (1.0, 0.478, 0.102).
vec4 Rgb(int hex, float a = 1.0f) {
    return vec4(float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f, a);
}

// The turn is applied before the move, so a shape spins about its own origin and then goes to p. A
// quarter turn lays its x axis along the world's z axis.
mat4 At(vec3 p, float yaw = 0.0f) { return glm::rotate(glm::translate(mat4(1.0f), p), yaw, vec3(0, 1, 0)); }
// The scale acts in the shape's own space, before m, so the position held in m is not scaled.
mat4 Scaled(mat4 m, vec3 s) { return glm::scale(m, s); }

// An RGBA icon from a coverage function, 4x4 supersampled so the edges are smooth.
std::vector<uint8_t> Paint(int size, const std::function<vec4(vec2)>& shade) {
    // Four bytes a pixel, row by row from the top; a 64-pixel icon takes 16384 bytes.
    std::vector<uint8_t> px(size_t(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            vec4 acc(0.0f);
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Sample points run from -1 to 1 both ways, with y growing downwards. In a
                    // 64-pixel icon the first sample sits at 0.125 / 64 * 2 - 1, about -0.996.
                    const vec2 p((float(x) + (float(sx) + 0.5f) / 4.0f) / float(size) * 2.0f - 1.0f,
                                 (float(y) + (float(sy) + 0.5f) / 4.0f) / float(size) * 2.0f - 1.0f);
                    const vec4 c = shade(p);
                    // Colour is summed weighted by its alpha; otherwise the black of fully
                    // transparent samples would darken the icon's edges.
                    acc += vec4(vec3(c) * c.a, c.a);
                }
            acc /= 16.0f;
            // Dividing by alpha undoes the weighting, and a pixel that nothing covers would divide
            // by zero. With 4 of 16 samples opaque, the colour stays at full strength and alpha
            // becomes 0.25, stored as 64.
            const vec3 rgb = acc.a > 0.0f ? vec3(acc) / acc.a : vec3(0.0f);
            uint8_t* o = &px[size_t((y * size + x) * 4)];
            for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::lround(glm::clamp(rgb[k], 0.0f, 1.0f) * 255.0f));
            // Alpha is not clamped as the colour is, so a shade function has to return it within 0
            // to 1.
            o[3] = uint8_t(std::lround(acc.a * 255.0f));
        }
    return px;
}

// Window or door that sits in an opening and hides its toothed brick edges.
void AddWindow(engine::MeshData& m, vec3 centre, float yaw, vec2 size) {
    // The four boxes share this centre and grow deeper in turn, 0.34, 0.38, 0.42 and 0.46, so each
    // shows in front of the last rather than flickering in the same plane. All are deeper than the
    // 0.25 wall and stand out on both faces.
    const mat4 base = At(centre, yaw);
    engine::AppendMesh(m, engine::MakeBoxMesh(vec3(size.x + 0.2f, size.y + 0.2f, 0.34f), Rgb(0xFFF8EE)), base);
    engine::AppendMesh(m, engine::MakeBoxMesh(vec3(size.x - 0.1f, size.y - 0.1f, 0.38f), Rgb(0x8FD3F4)), base);
    engine::AppendMesh(m, engine::MakeBoxMesh(vec3(0.08f, size.y - 0.1f, 0.42f), Rgb(0xFFF8EE)), base);
    engine::AppendMesh(m, engine::MakeBoxMesh(vec3(size.x + 0.4f, 0.12f, 0.46f), Rgb(0xF1E6D6)),
                       glm::translate(base, vec3(0.0f, -size.y * 0.5f - 0.12f, 0.0f)));
}

// A hole in a wall. The centre is measured along the wall from the middle of the building, and the
// rows are counted from the ground.
struct Opening {
    float centre, halfWidth;
    int row0, row1;  // inclusive
};

}  // namespace

// Returns one matrix per brick, row by row from the ground up, so the first n entries form a
// building that is partly built. All 54 rows with the standard brick give 6050 entries. The rows
// above the last storey have no openings and come out solid.
std::vector<mat4> BuildingBricks(int rows, vec3 b) {
    // Single-skin walls in running bond: even rows run the long walls through the corners, odd
    // rows the short ones, which staggers every joint by half a brick. One inner wall splits it.
    std::vector<mat4> out;
    const float hw = kWidth * 0.5f, hd = kDepth * 0.5f, t = b.z;
    std::vector<Opening> longOpenings, shortOpenings, frontOpenings;
    for (int s = 0; s < kStoreys; ++s) {
        // Rows 4 to 9 of each storey, so the ground floor's holes reach from 1.0 to 2.5. Their
        // middle, 1.75, is the window height used in Create.
        const int r0 = s * kRowsPerStorey + 4, r1 = s * kRowsPerStorey + 9;
        for (float c : {-4.0f, 0.0f, 4.0f}) {
            // The door has this bay at the front, with an opening of its own in frontOpenings.
            if (s == 0 && c == 0.0f) continue;
            longOpenings.push_back({c, 0.5f, r0, r1});
        }
        for (float c : {-2.25f, 2.25f}) shortOpenings.push_back({c, 0.5f, r0, r1});
    }
    // Nine rows from the ground, 2.25 high. Only the front wall is given this list.
    frontOpenings.push_back({0.0f, 0.5f, 0, 8});  // the door
    // A brick is dropped when it overlaps a hole, not when it merely touches one: beside a hole
    // from 3.5 to 4.5, the brick from 4.5 to 5.0 stays. Without the 1e-3 margin, rounding could
    // remove that neighbour.
    auto open = [](const std::vector<Opening>& list, int row, float lo, float hi) {
        for (const Opening& o : list)
            if (row >= o.row0 && row <= o.row1 && hi > o.centre - o.halfWidth + 1e-3f && lo < o.centre + o.halfWidth - 1e-3f)
                return true;
        return false;
    };
    auto run = [&](int row, float from, float to, auto&& place, const std::vector<Opening>* a,
                   const std::vector<Opening>* c) {
        // Lays whole bricks only, so a remainder shorter than a brick stays empty. The small
        // tolerance keeps the last brick when the steps have gathered rounding error.
        for (float x = from; x + b.x <= to + 1e-3f; x += b.x) {
            if ((a && open(*a, row, x, x + b.x)) || (c && open(*c, row, x, x + b.x))) continue;
            // The callback gets the middle of the brick, not its start, because the box is placed
            // by its centre.
            place(x + b.x * 0.5f);
        }
    };
    for (int row = 0; row < rows; ++row) {
        const float y = (float(row) + 0.5f) * b.y;
        const bool even = row % 2 == 0;
        // Even rows give the corners to the long walls: 24 bricks from -6 to 6, with 19 in each
        // short wall between them. Odd rows swap this: 23 from -5.75 to 5.75, and 20 in each short
        // wall. Without the swap, bricks would overlap in the corners and the joints would line
        // up.
        const float longFrom = even ? -hw : -hw + t, longTo = even ? hw : hw - t;
        const float shortFrom = even ? -hd + t : -hd, shortTo = even ? hd - t : hd;
        for (int side = -1; side <= 1; side += 2) {
            // Half a thickness inwards, so the outer face lies exactly on the footprint. The side
            // at +z is the front and also gets the door's opening.
            const float z = float(side) * (hd - t * 0.5f);
            run(row, longFrom, longTo, [&](float x) { out.push_back(At(kBuildingCentre + vec3(x, y, z))); },
                &longOpenings, side > 0 ? &frontOpenings : nullptr);
        }
        for (int side = -1; side <= 1; side += 2) {
            const float x = float(side) * (hw - t * 0.5f);
            run(row, shortFrom, shortTo,
                [&](float z) { out.push_back(At(kBuildingCentre + vec3(x, y, z), kPi * 0.5f)); }, &shortOpenings,
                nullptr);
        }
        // Two inner walls, butting against the long walls.
        const float innerFrom = even ? -hd + t : -hd + t + b.x * 0.5f;
        // Odd rows are drawn in by half a brick at both ends, 18 bricks instead of 19, which
        // staggers the joints here as well.
        const float innerTo = even ? hd - t : hd - t - b.x * 0.5f;
        for (float x : {-2.0f, 2.0f})
            run(row, innerFrom, innerTo,
                [&](float z) { out.push_back(At(kBuildingCentre + vec3(x, y, z), kPi * 0.5f)); }, nullptr, nullptr);
    }
    return out;
}

// Builds each shape in memory, uploads it and stores the handle that Draw uses. A negative brick
// count means the whole building, zero means none, and a count above the full number is cut to it.
// The result tells only whether the ground, the truck and the building batch were made.
bool DemoScene::Create(engine::Renderer& r, int bricks) {
    using namespace engine;
    // Ground: warm sand, with a pale concrete pad under the building.
    // A grid rather than one quad: fog and lighting are per vertex.
    MeshData ground;
    for (int gx = -5; gx < 5; ++gx)
        for (int gz = -5; gz < 5; ++gz)
            AppendMesh(ground, MakePlaneMesh(vec2(14.0f), Rgb(0xF2D59B)),
                       At(vec3((float(gx) + 0.5f) * 14.0f, 0.0f, (float(gz) + 0.5f) * 14.0f)));
    // Centred at half its height, so the pad rests on the ground with its top at 0.08.
    AppendMesh(ground, MakeBoxMesh(vec3(kWidth + 2.4f, 0.08f, kDepth + 2.4f), Rgb(0xE2DCD0)),
               At(kBuildingCentre + vec3(0.0f, 0.04f, 0.0f)));
    // A darker track from the road to the truck.
    AppendMesh(ground, MakePlaneMesh(vec2(3.6f, 40.0f), Rgb(0xE6C487)), At(vec3(5.0f, 0.01f, 10.0f), 0.35f));
    // Ground, pad and track go up as one mesh. The track lies 0.01 above the sand because two
    // planes at the same height would flicker.
    ground_ = r.CreateMesh(ground);

    // Truck: a cheerful flatbed, long axis along +x, the cab at +x.
    MeshData truck;
    AppendMesh(truck, MakeBeveledBoxMesh(vec3(5.2f, 0.35f, 1.9f), 0.06f, Rgb(0x3C4452)), At(vec3(0.0f, 0.75f, 0.0f)));
    AppendMesh(truck, MakeBeveledBoxMesh(vec3(1.7f, 1.7f, 2.1f), 0.18f, Rgb(0xF0533F)), At(vec3(1.9f, 1.75f, 0.0f)));
    AppendMesh(truck, MakeBoxMesh(vec3(0.08f, 0.7f, 1.7f), Rgb(0x9EDCF5)), At(vec3(2.76f, 2.05f, 0.0f)));
    AppendMesh(truck, MakeBoxMesh(vec3(1.1f, 0.6f, 2.16f), Rgb(0x9EDCF5)), At(vec3(1.95f, 2.1f, 0.0f)));
    AppendMesh(truck, MakeBeveledBoxMesh(vec3(3.4f, 0.25f, 2.2f), 0.05f, Rgb(0xF7B733)), At(vec3(-0.95f, 1.05f, 0.0f)));
    for (float z : {-1.05f, 1.05f})
        AppendMesh(truck, MakeBoxMesh(vec3(3.4f, 0.35f, 0.1f), Rgb(0xF7B733)), At(vec3(-0.95f, 1.3f, z)));
    AppendMesh(truck, MakeBoxMesh(vec3(0.2f, 0.5f, 2.1f), Rgb(0xEDEDED)), At(vec3(2.8f, 0.9f, 0.0f)));
    for (float x : {-1.6f, 1.8f})
        for (float z : {-1.0f, 1.0f}) {
            // The cylinders stand upright as made; this quarter turn points their axles across the
            // truck. With radius 0.5 and centre height 0.5 the wheels just touch the ground. The
            // hub is longer than the tyre, 0.46 against 0.42, or it would be buried inside it.
            const mat4 w = glm::rotate(At(vec3(x, 0.5f, z)), kPi * 0.5f, vec3(1, 0, 0));
            AppendMesh(truck, MakeCylinderMesh(0.5f, 0.42f, 12, Rgb(0x2A2D33)), w);
            AppendMesh(truck, MakeCylinderMesh(0.25f, 0.46f, 8, Rgb(0xCFD6DE)), w);
        }
    truck_ = r.CreateMesh(truck);

    // Worker: capsule body (tinted per tier), round head and a yellow hard hat as a second mesh.
    MeshData body = MakeCapsuleMesh(0.32f, 1.05f, 10, 3, vec4(1.0f));
    AppendMesh(body, MakeBoxMesh(vec3(0.5f, 0.12f, 0.1f), Rgb(0xFFFFFF)), At(vec3(0.0f, 0.15f, 0.31f)));
    // The body's vertices are white so that the tint given in Draw shows as the tier's plain
    // colour. The head is a mesh apart because a tint covers a whole mesh and would colour the
    // face and hat too.
    workerBody_ = r.CreateMesh(body);
    MeshData head = MakeSphereMesh(0.26f, 10, 6, Rgb(0xF6C9A0));
    AppendMesh(head, MakeDomeMesh(0.29f, 12, 3, Rgb(0xFFD21F)), At(vec3(0.0f, 0.07f, 0.0f)));
    AppendMesh(head, MakeCylinderMesh(0.36f, 0.05f, 12, Rgb(0xFFC400)), At(vec3(0.0f, 0.07f, 0.04f)));
    // The eyes lie towards +z, which makes that the worker's front; Draw holds the carried bricks
    // out on the same side.
    AppendMesh(head, MakeBoxMesh(vec3(0.05f, 0.08f, 0.02f), Rgb(0x3A2A20)), At(vec3(-0.09f, 0.0f, 0.25f)));
    AppendMesh(head, MakeBoxMesh(vec3(0.05f, 0.08f, 0.02f), Rgb(0x3A2A20)), At(vec3(0.09f, 0.0f, 0.25f)));
    workerHead_ = r.CreateMesh(head);

    MeshData cone = MakeConeMesh(0.28f, 0.75f, 10, Rgb(0xFF7A1A));
    AppendMesh(cone, MakeBoxMesh(vec3(0.62f, 0.06f, 0.62f), Rgb(0xFF7A1A)), At(vec3(0.0f, 0.03f, 0.0f)));
    AppendMesh(cone, MakeCylinderMesh(0.19f, 0.12f, 10, Rgb(0xFFFFFF)), At(vec3(0.0f, 0.38f, 0.0f)));
    cone_ = r.CreateMesh(cone);
    MeshData pallet;
    for (float z : {-0.45f, 0.0f, 0.45f})
        AppendMesh(pallet, MakeBoxMesh(vec3(1.2f, 0.1f, 0.16f), Rgb(0xC98E52)), At(vec3(0.0f, 0.05f, z)));
    for (float x : {-0.5f, 0.0f, 0.5f})
        AppendMesh(pallet, MakeBoxMesh(vec3(0.14f, 0.04f, 1.1f), Rgb(0xD9A066)), At(vec3(x, 0.12f, 0.0f)));
    pallet_ = r.CreateMesh(pallet);
    fencePost_ = r.CreateMesh(MakeBeveledBoxMesh(vec3(0.16f, 1.0f, 0.16f), 0.03f, Rgb(0xFFFFFF)));
    // As long as the gap between fence posts in Draw. If either changes alone, the rails no longer
    // meet the posts.
    fenceRail_ = r.CreateMesh(MakeBoxMesh(vec3(2.0f, 0.12f, 0.06f), Rgb(0xFF5C5C)));

    // Windows, the door and, once finished, the roof slab.
    MeshData frames;
    const float hw = kWidth * 0.5f, hd = kDepth * 0.5f;
    for (int s = 0; s < kStoreys; ++s) {
        // The middle of this storey's window rows, 1.75 above its floor: 1.75, 4.75, 7.75 and
        // 10.75.
        const float y = float(s * kRowsPerStorey) * kBrick.y + 1.75f;
        for (float c : {-4.0f, 0.0f, 4.0f}) {
            for (int side = -1; side <= 1; side += 2) {
                if (s == 0 && c == 0.0f && side > 0) continue;
                // Set on the wall's centre line, half a brick's thickness in from the footprint.
                // Bricks leave a hole 1.0 wide on one kind of row and 1.5 on the other; the frame
                // is 1.4 + 0.2 = 1.6 wide and covers both.
                AddWindow(frames, kBuildingCentre + vec3(c, y, float(side) * (hd - 0.125f)), 0.0f, vec2(1.4f, 1.5f));
            }
        }
        for (float c : {-2.25f, 2.25f})
            for (int side = -1; side <= 1; side += 2)
                AddWindow(frames, kBuildingCentre + vec3(float(side) * (hw - 0.125f), y, c), kPi * 0.5f, vec2(1.4f, 1.5f));
    }
    // The frame reaches up to 1.12 + 1.175 = 2.295, just over the top of the 2.25 door opening.
    // The leaf in the next line is deeper, so it shows through the frame on both faces.
    AppendMesh(frames, MakeBoxMesh(vec3(1.6f, 2.35f, 0.34f), Rgb(0xFFF8EE)), At(kBuildingCentre + vec3(0.0f, 1.12f, hd - 0.125f)));
    AppendMesh(frames, MakeBoxMesh(vec3(1.3f, 2.15f, 0.4f), Rgb(0x2F8F83)), At(kBuildingCentre + vec3(0.0f, 1.07f, hd - 0.125f)));
    const int rows = kStoreys * kRowsPerStorey + kParapetRows;
    buildingHeight_ = float(rows) * kBrick.y;
    // Despite the name, this mesh holds the windows and the door, already at their world
    // positions.
    scaffold_ = r.CreateMesh(frames);
    MeshData roof = MakeBoxMesh(vec3(kWidth - 0.5f, 0.2f, kDepth - 0.5f), Rgb(0xB9C2CC));
    // The ledge is centred at 13.5 - 1.5 - 0.25 = 11.75, just below the top of the last storey,
    // and stands out 0.15 beyond the walls. Heights here count from the building's base; Draw
    // moves the mesh into place.
    AppendMesh(roof, MakeBeveledBoxMesh(vec3(kWidth + 0.3f, 0.22f, kDepth + 0.3f), 0.05f, Rgb(0xFFF3E2)),
               At(vec3(0.0f, buildingHeight_ - float(kParapetRows) * kBrick.y - 0.25f, 0.0f)));
    // Raised by half its own thickness, so it rests on the top row of bricks.
    AppendMesh(roof, MakeBoxMesh(vec3(kWidth + 0.1f, 0.16f, kDepth + 0.1f), Rgb(0xFFF3E2)),
               At(vec3(0.0f, buildingHeight_ + 0.08f, 0.0f)));
    roof_ = r.CreateMesh(roof);

    // The building itself: one box batch. Terracotta with a darker rim.
    building_ = r.CreateBoxBatch(kBrick, Rgb(0xE0683F), Rgb(0xA8432A));
    const auto all = BuildingBricks(rows, kBrick);
    // Taking the first n works as a building in progress only because the list runs from the
    // bottom row upwards.
    const int n = bricks < 0 ? int(all.size()) : std::min<int>(bricks, int(all.size()));
    for (int i = 0; i < n; ++i) r.AddBox(building_, all[size_t(i)]);
    brickCount_ = n;
    std::printf("building: %d of %d bricks\n", n, int(all.size()));

    // A small stack of bricks, drawn on the truck bed and on pallets.
    truckLoad_ = r.CreateBoxBatch(kBrick, Rgb(0xE0683F), Rgb(0xA8432A));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 6; ++z) {
                // Leaves gaps in the top layer so that the stack looks partly used: 10 of its 30
                // bricks are missing, which makes 110 in all. The stack's origin is the middle of
                // its underside, so it can be set straight onto a surface.
                if (y == 3 && (x + z) % 3 == 0) continue;
                const float yaw = (y % 2 == 0) ? 0.0f : 0.0f;
                r.AddBox(truckLoad_, At(vec3((float(x) - 2.0f) * 0.5f, (float(y) + 0.5f) * 0.25f, (float(z) - 2.5f) * 0.25f), yaw));
            }

    // Interface pictures, painted here rather than loaded: the renderer takes any RGBA pixels.
    auto disc = [](vec2 p, float r) { return glm::clamp((r - glm::length(p)) * 40.0f, 0.0f, 1.0f); };
    // disc is 0 at its radius and reaches 1 a fortieth, 0.025, further in, a little less than one
    // pixel of a 64-pixel icon. The coin has a darker rim outside 0.78 and a light patch towards
    // the upper left.
    auto coin = Paint(64, [&](vec2 p) {
        const float d = glm::length(p);
        vec3 c = d > 0.78f ? vec3(0.91f, 0.62f, 0.08f) : vec3(1.0f, 0.80f, 0.18f);
        if (d < 0.55f && p.x + p.y < -0.2f) c = glm::mix(c, vec3(1.0f, 0.95f, 0.6f), 0.5f);
        return vec4(c, disc(p, 0.97f));
    });
    coin_ = r.CreateImage(64, 64, coin.data());
    auto house = Paint(64, [&](vec2 p) {
        const bool roof = p.y < -0.05f && p.y > -0.85f && std::abs(p.x) < (p.y + 0.85f) * 1.1f;
        const bool walls = p.y >= -0.1f && p.y < 0.8f && std::abs(p.x) < 0.62f;
        const bool door = p.y > 0.3f && p.y < 0.8f && std::abs(p.x) < 0.16f;
        // The order decides what is in front: the door lies within the walls, so it would vanish
        // if the walls were tested first.
        if (roof) return Rgb(0xD9482B);
        if (door) return Rgb(0x2F8F83);
        if (walls) return Rgb(0xFFE9C9);
        return vec4(0.0f);
    });
    house_ = r.CreateImage(64, 64, house.data());
    auto gear = Paint(64, [&](vec2 p) {
        const float a = std::atan2(p.y, p.x), d = glm::length(p);
        // The cosine rises above 0.2 eight times in a turn, which gives eight teeth reaching 0.95
        // with gaps at 0.72. The edges are hard here and get their smoothness from Paint's
        // samples.
        const float teeth = std::cos(a * 8.0f) > 0.2f ? 0.95f : 0.72f;
        const float in = (d < teeth && d > 0.3f) ? 1.0f : 0.0f;
        return vec4(1.0f, 1.0f, 1.0f, in);
    });
    gear_ = r.CreateImage(64, 64, gear.data());
    auto person = Paint(64, [&](vec2 p) {
        const float head = disc(p - vec2(0.0f, -0.42f), 0.34f);
        // Down to y = 0.55 the distance counts only sideways, which gives straight sides; below
        // that it is an ordinary circle and rounds the lower corners.
        const float bodyA = (p.y > 0.05f && p.y < 0.9f) ? disc(vec2(p.x, std::max(p.y - 0.55f, 0.0f)), 0.72f) : 0.0f;
        return vec4(1.0f, 1.0f, 1.0f, std::max(head, bodyA));
    });
    hireIcon_ = r.CreateImage(64, 64, person.data());
    auto merge = Paint(64, [&](vec2 p) {
        auto chevron = [&](float y0) {
            // The stroke's centre line has its tip at y0 and rises by 0.9 for each unit sideways,
            // with 0.18 of thickness above and below it.
            const float d = std::abs(p.y - y0 + std::abs(p.x) * 0.9f);
            return (d < 0.18f && std::abs(p.x) < 0.75f) ? 1.0f : 0.0f;
        };
        return vec4(1.0f, 1.0f, 1.0f, std::max(chevron(-0.05f), chevron(0.5f)));
    });
    mergeIcon_ = r.CreateImage(64, 64, merge.data());
    auto income = Paint(64, [&](vec2 p) {
        // Three stacked coins, seen from the side.
        for (int i = 0; i < 3; ++i) {
            // Stretching y by 2.4 before the circle test flattens each coin into an ellipse. The
            // loop starts with the lowest coin and returns at the first hit, so where two overlap
            // the lower one is in front.
            const vec2 q = (p - vec2(0.0f, 0.45f - float(i) * 0.38f)) * vec2(1.0f, 2.4f);
            if (glm::length(q) < 0.8f) return vec4(glm::length(q) > 0.62f || q.y > 0.25f ? vec3(0.93f, 0.63f, 0.1f) : vec3(1.0f, 0.83f, 0.25f), 1.0f);
        }
        return vec4(0.0f);
    });
    incomeIcon_ = r.CreateImage(64, 64, income.data());
    return bool(ground_) && bool(truck_) && bool(building_);
}

void DemoScene::Draw(engine::Renderer& r, glm::ivec2 drawable, double seconds) {
    using namespace engine;
    const float t = float(seconds);
    // Portrait, about 40 degrees down, the building behind and the truck in front.
    const vec3 target(0.0f, 3.2f, 1.5f);
    const float yaw = glm::radians(30.0f), pitch = glm::radians(40.0f), distance = 45.0f;
    const vec3 eye = target + distance * vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    ViewCamera camera = ViewCamera::LookAt(eye, target, glm::radians(42.0f));
    camera.nearZ = 1.0f;
    camera.farZ = 160.0f;
    Lighting light;
    light.sunDirection = vec3(-0.75f, -1.0f, -0.3f);  // from the front right: shadows fall left
    light.shadowCenter = vec3(-1.0f, 0.0f, 0.0f);
    light.shadowRadius = 19.0f;
    r.BeginFrame(drawable, camera, light);

    r.DrawMesh(ground_, mat4(1.0f), vec4(1.0f), kDrawStatic);  // receives, casts nothing
    r.DrawBatch(building_);
    if (brickCount_ > 0 && buildingHeight_ > 0.0f) {
        r.DrawMesh(scaffold_, mat4(1.0f), vec4(1.0f), kDrawStatic | kDrawCastShadow);
        r.DrawMesh(roof_, At(kBuildingCentre), vec4(1.0f), kDrawStatic | kDrawCastShadow);
    }

    // Truck with its load; it idles with a small bounce, so it is a per-frame caster.
    const mat4 truck = At(vec3(5.5f, 0.02f * std::sin(t * 20.0f), 6.0f), glm::radians(-65.0f));
    r.DrawMesh(truck_, truck);
    r.DrawBatch(truckLoad_, glm::translate(truck, vec3(-0.95f, 1.18f, 0.0f)), kDrawCastShadow);
    for (const vec3& p : {vec3(-8.8f, 0.0f, 3.5f), vec3(-8.8f, 0.0f, 5.2f)}) {
        r.DrawMesh(pallet_, At(p), vec4(1.0f), kDrawStatic | kDrawCastShadow);
        r.DrawBatch(truckLoad_, At(p + vec3(0.0f, 0.14f, 0.0f), 1.57f));
    }
    for (const vec3& p : {vec3(2.0f, 0.0f, 10.5f), vec3(9.5f, 0.0f, 2.0f), vec3(-6.0f, 0.0f, 9.0f), vec3(1.0f, 0.0f, 3.2f)})
        r.DrawMesh(cone_, At(p), vec4(1.0f), kDrawStatic | kDrawCastShadow);
    // A fence along the back and the left of the yard.
    for (int i = 0; i < 12; ++i) {
        const vec3 p(-13.0f + float(i) * 2.0f, 0.5f, -10.5f);
        r.DrawMesh(fencePost_, At(p), vec4(1.0f), kDrawStatic | kDrawCastShadow);
        if (i < 11) r.DrawMesh(fenceRail_, At(p + vec3(1.0f, 0.15f, 0.0f)), vec4(1.0f), kDrawStatic | kDrawCastShadow);
    }
    for (int i = 0; i < 10; ++i) {
        const vec3 p(-13.0f, 0.5f, -10.5f + float(i) * 2.0f);
        r.DrawMesh(fencePost_, At(p), vec4(1.0f), kDrawStatic | kDrawCastShadow);
        if (i < 9) r.DrawMesh(fenceRail_, At(p + vec3(0.0f, 0.15f, 1.0f), kPi * 0.5f), vec4(1.0f), kDrawStatic | kDrawCastShadow);
    }

    // The crew, one per tier colour, walking a little loop between the truck and the building.
    const vec4 tiers[5] = {Rgb(0x3D8BFF), Rgb(0x34C759), Rgb(0xFF9500), Rgb(0xAF52DE), Rgb(0xFFC83D)};
    const vec3 spots[5] = {{2.2f, 0, 5.0f}, {0.0f, 0, 2.6f}, {3.6f, 0, 2.4f}, {-1.8f, 0, 4.6f}, {1.6f, 0, 7.6f}};
    for (int i = 0; i < 5; ++i) {
        const float scale = 1.0f + 0.12f * float(i);
        const float phase = t * 6.0f + float(i);
        const vec3 p = spots[i] + vec3(0.0f, std::abs(std::sin(phase)) * 0.08f, 0.0f);
        const float face = -0.6f + float(i) * 1.3f;
        const mat4 base = Scaled(At(p, face), vec3(scale));
        r.DrawMesh(workerBody_, glm::translate(base, vec3(0.0f, 0.55f, 0.0f)), tiers[i]);
        r.DrawMesh(workerHead_, glm::translate(base, vec3(0.0f, 1.32f, 0.0f)));
        // Carried bricks on the hands of the first two.
        if (i < 2)
            r.DrawBatch(truckLoad_, Scaled(glm::translate(base, vec3(0.0f, 0.7f, 0.42f)), vec3(0.35f)), kDrawCastShadow);
    }

    // Effects: exhaust smoke, a money burst over the building, a merge spark ring.
    for (int i = 0; i < 8; ++i) {
        const float k = std::fmod(t * 0.8f + float(i) / 8.0f, 1.0f);
        const vec3 exhaust = vec3(truck * glm::vec4(2.9f, 0.5f, 1.0f, 1.0f));
        r.DrawParticle(exhaust + vec3(0.3f + k * 0.9f, k * 1.6f, k * 0.7f), 0.5f + k * 0.9f,
                       vec4(0.93f, 0.93f, 0.95f, 0.75f * (1.0f - k)), false);
    }
    for (int i = 0; i < 14; ++i) {
        const float a = float(i) * 2.4f, k = 0.55f + 0.45f * std::fmod(float(i) * 0.37f, 1.0f);
        const vec3 c(0.0f, 2.6f, 2.6f);
        r.DrawParticle(c + vec3(std::cos(a) * 1.4f * k, 0.8f + std::sin(a * 1.3f) * 0.8f * k, std::sin(a) * 0.6f * k), 0.55f,
                       Rgb(0x3CCB5A), false, ParticleShape::Card, a);
    }
    for (int i = 0; i < 16; ++i) {
        const float a = float(i) / 16.0f * 2.0f * kPi;
        const vec3 c(3.6f, 1.3f, 2.4f);
        r.DrawParticle(c + vec3(std::cos(a), std::sin(a) * 0.8f + 0.2f, std::sin(a) * 0.3f) * 1.1f, 0.32f,
                       vec4(1.0f, 0.62f, 0.15f, 1.0f), true, ParticleShape::Disc);
    }
    r.DrawParticle(vec3(3.6f, 1.5f, 2.4f), 1.8f, vec4(1.0f, 0.45f, 0.1f, 0.8f), true);

    TextStyle popup;
    popup.size = 46.0f;
    popup.outlineWidth = 5.0f;
    popup.outlineColor = Rgb(0x2B2018);
    popup.anchor = vec2(0.5f, 1.0f);
    r.DrawWorldText("+1.0$", vec3(0.0f, 3.1f + 0.3f * std::fmod(t, 1.0f), 2.6f), popup);
    r.DrawWorldText("+1.0$", vec3(2.2f, 2.6f, 5.0f), popup);

    DrawHud(r, seconds);
    r.EndFrame();
}

// Lays the interface out in canvas units, the top parts from the centre line and the right edge,
// the buttons up from the bottom. The amounts shown are fixed samples; the time only drives the
// buttons' pulse. It has to be called between BeginFrame and EndFrame.
void DemoScene::DrawHud(engine::Renderer& r, double seconds) {
    using namespace engine;
    const vec2 canvas = r.CanvasSize();
    const float cx = canvas.x * 0.5f;

    // Money: a large pill at the top centre with a coin.
    TextStyle money;
    money.size = 64.0f;
    money.outlineWidth = 5.0f;
    money.outlineColor = Rgb(0x3A2A1A);
    money.anchor = vec2(0.0f, 0.5f);
    const std::string moneyText = "1,250$";
    const vec2 moneySize = r.MeasureText(moneyText, money.size);
    // The pill follows the width of the text: 100 on the left for the coin and its margin, and 30
    // after the text.
    const float pillW = moneySize.x + 130.0f;
    RectStyle pill;
    pill.fill = Rgb(0x000000, 0.28f);
    pill.radius = 40.0f;
    pill.shadowColor.a = 0.0f;
    r.DrawRoundedRect({{cx - pillW * 0.5f, 46.0f}, {pillW, 84.0f}}, pill);
    r.DrawImage(coin_, {{cx - pillW * 0.5f + 12.0f, 52.0f}, {72.0f, 72.0f}});
    TextStyle coinMark;
    coinMark.size = 40.0f;
    coinMark.color = Rgb(0xB5700A);
    coinMark.anchor = vec2(0.5f, 0.5f);
    // The coin starts 12 in and is 72 wide, so its centre is at 12 + 36 = 48.
    r.DrawText("$", vec2(cx - pillW * 0.5f + 48.0f, 90.0f), coinMark);
    r.DrawText(moneyText, vec2(cx - pillW * 0.5f + 100.0f, 92.0f), money);

    // Progress towards the finished building, with the stage picture at its left end.
    const float barW = 420.0f, barX = cx - barW * 0.5f + 20.0f, barY = 160.0f;
    RectStyle track;
    track.fill = Rgb(0x2B3440, 0.55f);
    // Half the bar's height of 36, which makes the ends full half circles; the fill inside does
    // the same with 12 for 24.
    track.radius = 18.0f;
    track.borderWidth = 4.0f;
    track.borderColor = Rgb(0xFFFFFF);
    track.shadowOffset = vec2(0.0f, 4.0f);
    r.DrawRoundedRect({{barX, barY}, {barW, 36.0f}}, track);
    RectStyle fill;
    fill.fill = Rgb(0x4CD964);
    fill.radius = 12.0f;
    fill.gloss = 1.0f;
    fill.shadowColor.a = 0.0f;
    // The label below is written out separately and must be changed with this value. The fill is
    // inset by 6 on each side, so it is (420 - 12) * 0.68, about 277 wide.
    const float progress = 0.68f;
    r.DrawRoundedRect({{barX + 6.0f, barY + 6.0f}, {(barW - 12.0f) * progress, 24.0f}}, fill);
    RectStyle badge;
    badge.fill = Rgb(0xFFFFFF);
    badge.radius = 36.0f;
    badge.borderWidth = 4.0f;
    badge.borderColor = Rgb(0xF0A030);
    // A 72 square with radius 36 is a circle. Starting 18 above the bar, it is centred on the
    // bar's middle line.
    r.DrawRoundedRect({{barX - 52.0f, barY - 18.0f}, {72.0f, 72.0f}}, badge);
    r.DrawImage(house_, {{barX - 42.0f, barY - 8.0f}, {52.0f, 52.0f}});
    TextStyle pct;
    pct.size = 24.0f;
    pct.outlineWidth = 3.0f;
    pct.outlineColor = Rgb(0x1F2A1F);
    pct.anchor = vec2(0.5f, 0.5f);
    r.DrawText("68%", vec2(barX + barW * 0.5f, barY + 19.0f), pct);

    // Settings gear in the top-right corner.
    RectStyle round;
    round.fill = Rgb(0x000000, 0.28f);
    round.radius = 32.0f;
    round.shadowColor.a = 0.0f;
    r.DrawRoundedRect({{canvas.x - 88.0f, 52.0f}, {64.0f, 64.0f}}, round);
    r.DrawImage(gear_, {{canvas.x - 80.0f, 60.0f}, {48.0f, 48.0f}});

    // Three buttons: hire, merge (locked, grey), income. The active ones pulse gently.
    struct Button {
        const char* name;
        const char* price;
        // color fills the button; rim, a darker shade, also gives the shadow, the outline of the
        // name and an unlocked price.
        int color, rim;
        // A locked button does not pulse, and its icon and price are greyed.
        bool locked;
        ImageId icon;
    };
    const Button buttons[3] = {{"Hire", "15$", 0x34B7F1, 0x1C7FB8, false, hireIcon_},
                               {"Merge", "40$", 0xB8BEC6, 0x8A9099, true, mergeIcon_},
                               {"Income", "25$", 0x3CCB5A, 0x238A3B, false, incomeIcon_}};
    // What is left after two margins of 28 and two gaps of 18, split in three: a canvas 1080 wide
    // would give about 329 each.
    const float gap = 18.0f, bw = (canvas.x - 2.0f * 28.0f - 2.0f * gap) / 3.0f, bh = 196.0f;
    const float by = canvas.y - bh - 48.0f;
    for (int i = 0; i < 3; ++i) {
        const Button& b = buttons[i];
        // Swings by 2.5 percent either way, with each button a radian after the one before. All
        // sizes and offsets from the centre below are multiplied by it, so the button grows about
        // its middle with its contents in proportion.
        const float pulse = b.locked ? 1.0f : 1.0f + 0.025f * std::sin(float(seconds) * 5.0f + float(i));
        const vec2 size = vec2(bw, bh) * pulse;
        const vec2 centre(28.0f + bw * 0.5f + float(i) * (bw + gap), by + bh * 0.5f);
        RectStyle s;
        s.fill = Rgb(b.color);
        s.radius = 34.0f;
        s.borderWidth = 5.0f;
        s.borderColor = Rgb(0xFFFFFF);
        s.gloss = 0.8f;
        s.shadowOffset = vec2(0.0f, 10.0f);
        // A darkened rim colour, set 10 lower with little blur, reads as the button's thick lower
        // edge rather than a soft shadow.
        s.shadowColor = glm::vec4(vec3(Rgb(b.rim)) * 0.6f, 0.9f);
        s.shadowBlur = 2.0f;
        r.DrawRoundedRect({centre - size * 0.5f, size}, s);
        r.DrawImage(b.icon, {centre + vec2(-36.0f, -82.0f) * pulse, vec2(72.0f) * pulse},
                    b.locked ? vec4(0.93f, 0.93f, 0.95f, 1.0f) : vec4(1.0f));
        TextStyle name;
        name.size = 34.0f * pulse;
        name.outlineWidth = 4.0f;
        name.outlineColor = vec4(vec3(Rgb(b.rim)) * 0.7f, 1.0f);
        name.anchor = vec2(0.5f, 0.5f);
        r.DrawText(b.name, centre + vec2(0.0f, 18.0f) * pulse, name);
        RectStyle priceBox;
        priceBox.fill = Rgb(0xFFFFFF);
        priceBox.radius = 18.0f;
        priceBox.shadowColor.a = 0.0f;
        // Leaves 18 free on either side. Centred 64 below the middle, the box ends at 84, inside
        // the button's half height of 98.
        const vec2 pb = vec2(bw - 36.0f, 40.0f) * pulse;
        r.DrawRoundedRect({centre + vec2(0.0f, 64.0f) * pulse - pb * 0.5f, pb}, priceBox);
        TextStyle price;
        price.size = 30.0f * pulse;
        price.color = b.locked ? Rgb(0x8A9099) : Rgb(b.rim);
        price.anchor = vec2(0.5f, 0.5f);
        r.DrawText(b.price, centre + vec2(0.0f, 64.0f) * pulse, price);
    }
}

}  // namespace demo
