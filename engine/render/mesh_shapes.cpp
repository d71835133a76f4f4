/*
 * Turns sizes and colours into triangle lists, with no GL calls and no state kept between calls.
 * The box, bevelled box and plane list their quads directly, while the round shapes describe a
 * half outline that Lathe sweeps around +Y. Both routes end in AddTriangle, which gives each
 * triangle three vertices of its own and takes the normal from their order, so corner order
 * decides which way a face looks. AppendMesh joins finished parts into one mesh, and FlattenMesh
 * sends existing triangles through AddTriangle again.
 */
#include "engine/render/mesh_shapes.h"

#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

// The corners must run counter-clockwise seen from outside: the cross product then points outward,
// and swapping two corners turns both the normal and the winding.
void AddTriangle(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    // The length is twice the triangle's area. Without this test a collapsed triangle would divide
    // by zero and store NaN normals.
    if (len < 1e-12f) return;
    const glm::vec3 normal = n / len;
    const uint32_t base = uint32_t(m.vertices.size());
    m.vertices.push_back({a, normal, color});
    m.vertices.push_back({b, normal, color});
    m.vertices.push_back({c, normal, color});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// Corners go around the outline, split along a-c. If two neighbours coincide, one half has no area
// and is dropped, leaving a single triangle.
void AddQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
    AddTriangle(m, a, b, c, color);
    AddTriangle(m, a, c, d, color);
}

// A surface of revolution around +Y from a profile of (radius, y) points, bottom to top.
MeshData Lathe(const std::vector<glm::vec2>& profile, int segments, glm::vec4 color) {
    MeshData m;
    // Fewer than three sides enclose no volume.
    segments = segments < 3 ? 3 : segments;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2.0f * kPi * float(s) / float(segments);
            const float a1 = 2.0f * kPi * float(s + 1) / float(segments);
            auto at = [&](const glm::vec2& p, float a) {
                // Angle 0 points to +Z and a quarter turn to +X. With the profile running upwards
                // this makes b0, b1, t1 counter-clockwise from outside; a reversed profile would
                // turn the surface inside out.
                return glm::vec3(std::sin(a) * p.x, p.y, std::cos(a) * p.x);
            };
            const glm::vec3 b0 = at(profile[i], a0), b1 = at(profile[i], a1);
            const glm::vec3 t0 = at(profile[i + 1], a0), t1 = at(profile[i + 1], a1);
            // Degenerate triangles at the poles are skipped by AddTriangle.
            AddTriangle(m, b0, b1, t1, color);
            AddTriangle(m, b0, t1, t0, color);
        }
    }
    return m;
}

// Gives steps + 1 points, both ends included, so steps must be at least 1 (callers clamp their
// rings). Angle 0 is the widest point: radius 1 from -90 to 90 degrees in 2 steps gives about
// (0,-1), (1,0), (0,1).
std::vector<glm::vec2> Arc(float radius, float yCentre, float fromAngle, float toAngle, int steps) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i <= steps; ++i) {
        const float a = fromAngle + (toAngle - fromAngle) * float(i) / float(steps);
        pts.push_back({std::cos(a) * radius, yCentre + std::sin(a) * radius});
    }
    return pts;
}

}  // namespace

MeshData MakeBoxMesh(glm::vec3 size, glm::vec4 color) {
    MeshData m;
    m.name = "box";
    const glm::vec3 h = size * 0.5f;
    // The first four corners go around the -z side; adding 4 to an index gives the same corner at
    // +z.
    const glm::vec3 p[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                            {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    AddQuad(m, p[4], p[5], p[6], p[7], color);  // +z
    AddQuad(m, p[1], p[0], p[3], p[2], color);  // -z
    AddQuad(m, p[5], p[1], p[2], p[6], color);  // +x
    AddQuad(m, p[0], p[4], p[7], p[3], color);  // -x
    AddQuad(m, p[7], p[6], p[2], p[3], color);  // +y
    AddQuad(m, p[0], p[1], p[5], p[4], color);  // -y
    return m;
}

MeshData MakeBeveledBoxMesh(glm::vec3 size, float bevel, glm::vec4 color) {
    // 1. Each of the 8 corners becomes a small triangle; 2. each face shrinks by the bevel;
    // 3. each edge becomes a quad joining two shrunk faces.
    MeshData m;
    m.name = "beveled_box";
    const glm::vec3 h = size * 0.5f;
    // Capped so that every face keeps some area: size (2, 1, 4) has a smallest half of 0.5, so a
    // bevel of 0.6 becomes 0.45.
    bevel = std::fmin(bevel, std::fmin(h.x, std::fmin(h.y, h.z)) * 0.9f);
    // Vertex of corner (sx,sy,sz) pulled in along axis `axis`.
    auto v = [&](int sx, int sy, int sz, int axis) {
        // A cube of size 2 with bevel 0.2 gives (1, 0.8, 0.8) for corner (1,1,1) and axis 0.
        // Faces, edges and corners all take their points from here, so they meet without gaps.
        glm::vec3 p(float(sx) * h.x, float(sy) * h.y, float(sz) * h.z);
        const glm::vec3 in{float(sx), float(sy), float(sz)};
        for (int a = 0; a < 3; ++a)
            if (a != axis) p[a] -= in[a] * bevel;
        return p;
    };
    // Faces: for axis a and sign s, the four corners in CCW order seen from outside.
    for (int a = 0; a < 3; ++a) {
        for (int s = -1; s <= 1; s += 2) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            glm::ivec3 corner[4];
            const int uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                glm::ivec3 q(0);
                q[a] = s;
                q[b] = uv[k][0] * s;  // flip winding with the sign
                q[c] = uv[k][1];
                corner[k] = q;
            }
            AddQuad(m, v(corner[0].x, corner[0].y, corner[0].z, a), v(corner[1].x, corner[1].y, corner[1].z, a),
                    v(corner[2].x, corner[2].y, corner[2].z, a), v(corner[3].x, corner[3].y, corner[3].z, a), color);
        }
    }
    // Edges and corners: easiest as the triangles that close the gaps, oriented by face normal.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                glm::vec3 a = v(sx, sy, sz, 0), b = v(sx, sy, sz, 1), c = v(sx, sy, sz, 2);
                const glm::vec3 out{float(sx), float(sy), float(sz)};
                // Mirroring a corner reverses its turn, so those with an odd number of negative
                // signs need the swap.
                if (glm::dot(glm::cross(b - a, c - a), out) < 0.0f) std::swap(b, c);
                AddTriangle(m, a, b, c, color);
            }
    // Edge quads along each axis e: between corners differing in the sign of e.
    for (int e = 0; e < 3; ++e) {
        const int b = (e + 1) % 3, c = (e + 2) % 3;
        for (int sb = -1; sb <= 1; sb += 2)
            for (int sc = -1; sc <= 1; sc += 2) {
                glm::ivec3 lo(0), hi(0);
                lo[e] = -1; hi[e] = 1;
                lo[b] = hi[b] = sb;
                lo[c] = hi[c] = sc;
                // The first two points lie on the rim of the face across b, the next two on that
                // across c. With a bevel of 0 the pairs coincide and the strip vanishes.
                const glm::vec3 p0 = v(lo.x, lo.y, lo.z, b), p1 = v(hi.x, hi.y, hi.z, b);
                const glm::vec3 p2 = v(hi.x, hi.y, hi.z, c), p3 = v(lo.x, lo.y, lo.z, c);
                glm::vec3 out(0.0f);
                out[b] = float(sb);
                out[c] = float(sc);
                if (glm::dot(glm::cross(p1 - p0, p2 - p0), out) >= 0.0f)
                    AddQuad(m, p0, p1, p2, p3, color);
                else
                    AddQuad(m, p0, p3, p2, p1, color);
            }
    }
    return m;
}

MeshData MakeSphereMesh(float radius, int segments, int rings, glm::vec4 color) {
    // One ring would join pole to pole directly and leave no body.
    rings = rings < 2 ? 2 : rings;
    MeshData m = Lathe(Arc(radius, 0.0f, -kPi * 0.5f, kPi * 0.5f, rings), segments, color);
    m.name = "sphere";
    return m;
}

MeshData MakeDomeMesh(float radius, int segments, int rings, glm::vec4 color) {
    rings = rings < 1 ? 1 : rings;
    // Starting at the centre makes the first band a disc facing down, which closes the bottom.
    std::vector<glm::vec2> profile{{0.0f, 0.0f}};
    const auto arc = Arc(radius, 0.0f, 0.0f, kPi * 0.5f, rings);
    profile.insert(profile.end(), arc.begin(), arc.end());
    MeshData m = Lathe(profile, segments, color);
    m.name = "dome";
    return m;
}

MeshData MakeCylinderMesh(float radius, float height, int segments, glm::vec4 color) {
    const float h = height * 0.5f;
    // Three bands: bottom cap, side, top cap. Cap quads lose one triangle at the axis, so 8
    // segments give 8 + 16 + 8 = 32 triangles.
    MeshData m = Lathe({{0.0f, -h}, {radius, -h}, {radius, h}, {0.0f, h}}, segments, color);
    m.name = "cylinder";
    return m;
}

MeshData MakeCapsuleMesh(float radius, float height, int segments, int rings, glm::vec4 color) {
    // Height of the hemisphere centres above and below the middle: radius 0.5 and height 2 give
    // 0.5. A height under two radii gives 0, hence a sphere taller than asked.
    const float half = std::fmax(height * 0.5f - radius, 0.0f);
    rings = rings < 1 ? 1 : rings;
    auto profile = Arc(radius, -half, -kPi * 0.5f, 0.0f, rings);
    // The step from the lower arc's last point to this arc's first becomes the straight side.
    const auto top = Arc(radius, half, 0.0f, kPi * 0.5f, rings);
    profile.insert(profile.end(), top.begin(), top.end());
    MeshData m = Lathe(profile, segments, color);
    m.name = "capsule";
    return m;
}

MeshData MakeConeMesh(float radius, float height, int segments, glm::vec4 color) {
    MeshData m = Lathe({{0.0f, 0.0f}, {radius, 0.0f}, {0.0f, height}}, segments, color);
    m.name = "cone";
    return m;
}

MeshData MakePlaneMesh(glm::vec2 size, glm::vec4 color) {
    MeshData m;
    m.name = "plane";
    const glm::vec2 h = size * 0.5f;
    AddQuad(m, {-h.x, 0.0f, h.y}, {h.x, 0.0f, h.y}, {h.x, 0.0f, -h.y}, {-h.x, 0.0f, -h.y}, color);
    return m;
}

void AppendMesh(MeshData& dst, const MeshData& src, const glm::mat4& transform) {
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // turns direction (1,1,0) into (0.5,1,0), not (2,1,0). The transform must be invertible, so no
    // axis may be scaled to 0.
    const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(transform)));
    // Taken before the vertices are added, to shift the indices: after a 36-vertex box, index 0
    // becomes 36. Since dst grows while src is read, they must be different meshes.
    const uint32_t base = uint32_t(dst.vertices.size());
    for (const MeshVertex& v : src.vertices) {
        MeshVertex o = v;
        o.position = glm::vec3(transform * glm::vec4(v.position, 1.0f));
        o.normal = glm::normalize(normalMat * v.normal);
        dst.vertices.push_back(o);
    }
    for (uint32_t i : src.indices) dst.indices.push_back(base + i);
}

void FlattenMesh(MeshData& mesh) {
    MeshData flat;
    flat.name = mesh.name;
    // Written as i + 2 < size so that an empty list does not wrap around; one or two leftover
    // indices are ignored.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const MeshVertex& a = mesh.vertices[mesh.indices[i]];
        const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
        const MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
        // The first corner's colour fills the whole facet, and the old normals are discarded.
        AddTriangle(flat, a.position, b.position, c.position, a.color);
    }
    mesh = std::move(flat);
}

}  // namespace engine
