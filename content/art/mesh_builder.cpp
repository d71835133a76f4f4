/*
 * Turns simple solids into flat-shaded triangles appended to a caller's mesh. The shape functions
 * reduce their surface to triangles and quads that end in AddTriangle, which computes the face
 * normal and writes vertices and indices; AppendMesh instead copies finished geometry through a
 * transform. Nothing here clears the mesh, so calls accumulate and indices are offset by the
 * vertices already present. Corner order decides which way a face looks, so most of the care below
 * goes into winding.
 */
#include "content/art/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/constants.hpp>

namespace content {

// The normal comes from the winding: (0,0,0), (1,0,0), (0,1,0) gives +z, and swapping two corners
// turns it to -z.
void AddTriangle(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) {
    const glm::vec3 cr = glm::cross(b - a, c - a);
    // The cross product's length is twice the triangle's area, so the cutoff drops areas below
    // 5e-11. Callers rely on this to discard collapsed corners quietly.
    const float len = glm::length(cr);
    if (len < 1e-10f) return;  // degenerate slivers would carry no usable normal
    const glm::vec3 n = cr / len;
    // Taken before the pushes, so the three indices point at the vertices about to be added.
    const auto base = static_cast<uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({a, n, color});
    mesh.vertices.push_back({b, n, color});
    mesh.vertices.push_back({c, n, color});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
}

// Corners must run round the perimeter, because the split is along a-c. A bent quad gets two
// facets with separate normals, and a collapsed half is dropped on its own.
void AddQuad(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
    AddTriangle(mesh, a, b, c, color);
    AddTriangle(mesh, a, c, d, color);
}

void AddHexahedron(MeshData& mesh, const glm::vec3 (&p)[8], glm::vec4 color) {
    // With the corner bits x=1, y=2, z=4, the order 0, 4, 6, 2 goes up z first and then y, and z
    // cross y points to -x, outward.
    AddQuad(mesh, p[0], p[4], p[6], p[2], color);  // -x
    AddQuad(mesh, p[1], p[3], p[7], p[5], color);  // +x
    AddQuad(mesh, p[0], p[1], p[5], p[4], color);  // -y
    AddQuad(mesh, p[2], p[6], p[7], p[3], color);  // +y
    AddQuad(mesh, p[0], p[2], p[3], p[1], color);  // -z
    AddQuad(mesh, p[4], p[5], p[7], p[6], color);  // +z
}

// lo must be below hi on each axis; one swapped axis mirrors the corners and turns the faces
// inward. Corner 5 (binary 101) becomes hi.x, lo.y, hi.z.
void AddBox(MeshData& mesh, glm::vec3 lo, glm::vec3 hi, glm::vec4 color) {
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i) p[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    AddHexahedron(mesh, p, color);
}

void AddBox(MeshData& mesh, const glm::mat4& t, glm::vec4 color) {
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 q{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f};
        p[i] = glm::vec3(t * q);
    }
    // A mirroring transform would turn the faces inside out; swap to keep them facing out.
    if (glm::determinant(glm::mat3(t)) < 0.0f) {
        // Corners i and i + 1 differ only in the x bit, so the swap mirrors the box back in index
        // order. With an x scale of -1, p[0] starts at +0.5 and is at -0.5 again afterwards.
        for (int i = 0; i < 8; i += 2) std::swap(p[i], p[i + 1]);
    }
    AddHexahedron(mesh, p, color);
}

void AddBevelBox(MeshData& mesh, glm::vec3 lo, glm::vec3 hi, float bevel, glm::vec4 face, glm::vec4 edge) {
    const glm::vec3 size = hi - lo;
    // The 0.45 keeps opposite cuts from meeting: a shortest side of 0.25 allows a bevel of at most
    // 0.1125, leaving a flat 0.025 wide. hi must not be below lo, since clamp needs an upper bound
    // of at least 0.
    const float b = std::clamp(bevel, 0.0f, 0.45f * std::min({size.x, size.y, size.z}));
    if (b <= 0.0f) {
        AddBox(mesh, lo, hi, face);
        return;
    }
    const glm::vec3 ilo = lo + glm::vec3(b), ihi = hi - glm::vec3(b);
    // Corner point of the box with the bevel cut along the axes in `inset` (1 = moved inward).
    auto pt = [&](int sx, int sy, int sz, glm::bvec3 inset) {
        return glm::vec3(inset.x ? (sx ? ihi.x : ilo.x) : (sx ? hi.x : lo.x),
                         inset.y ? (sy ? ihi.y : ilo.y) : (sy ? hi.y : lo.y),
                         inset.z ? (sz ? ihi.z : ilo.z) : (sz ? hi.z : lo.z));
    };
    // 1. Six faces, inset on their two in-plane axes.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // Taking u and v in cyclic order makes u cross v point along +axis, so the q order is
            // counter-clockwise for the high side and has to be reversed for the low one.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            glm::vec3 q[4];
            const int us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
            for (int k = 0; k < 4; ++k) {
                int s[3];
                s[axis] = side;
                s[u] = us[k];
                s[v] = vs[k];
                glm::bvec3 in(true);
                in[axis] = false;
                q[k] = pt(s[0], s[1], s[2], in);
            }
            if (side == 1) AddQuad(mesh, q[0], q[1], q[2], q[3], face);
            else AddQuad(mesh, q[0], q[3], q[2], q[1], face);
        }
    }
    // 2. Twelve edge strips and 3. eight corner triangles. Winding is fixed afterwards by the outward
    // direction, which is simpler than tracking parity for each case.
    const glm::vec3 centre = 0.5f * (lo + hi);
    // Compares the normal with the direction from the box centre to the middle of diagonal a-c,
    // and swaps the second and fourth corners if they disagree. This works because the box is
    // convex around its centre.
    auto outwardQuad = [&](glm::vec3 a, glm::vec3 bq, glm::vec3 c, glm::vec3 d) {
        const glm::vec3 n = glm::cross(bq - a, c - a);
        if (glm::dot(n, (a + c) * 0.5f - centre) < 0.0f) AddQuad(mesh, a, d, c, bq, edge);
        else AddQuad(mesh, a, bq, c, d, edge);
    };
    auto outwardTri = [&](glm::vec3 a, glm::vec3 bq, glm::vec3 c) {
        const glm::vec3 n = glm::cross(bq - a, c - a);
        if (glm::dot(n, (a + bq + c) / 3.0f - centre) < 0.0f) AddTriangle(mesh, a, c, bq, edge);
        else AddTriangle(mesh, a, bq, c, edge);
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int su = 0; su < 2; ++su) {
            for (int sv = 0; sv < 2; ++sv) {
                glm::vec3 q[4];
                for (int end = 0; end < 2; ++end) {
                    int s[3];
                    s[axis] = end;
                    s[u] = su;
                    s[v] = sv;
                    glm::bvec3 inU(true), inV(true);
                    inU[u] = false;  // on the u face
                    inV[v] = false;  // on the v face
                    q[end * 2 + 0] = pt(s[0], s[1], s[2], inU);
                    q[end * 2 + 1] = pt(s[0], s[1], s[2], inV);
                }
                // q holds the u-face and v-face points of end 0, then those of end 1. The order 0,
                // 1, 3, 2 walks the perimeter; 0, 1, 2, 3 would cross over itself.
                outwardQuad(q[0], q[1], q[3], q[2]);
            }
        }
    }
    for (int c = 0; c < 8; ++c) {
        const int sx = c & 1, sy = (c >> 1) & 1, sz = (c >> 2) & 1;
        // Each point lies on one of the three faces meeting at this corner and is inset along the
        // other two axes, so it coincides with the ends of the neighbouring edge strips.
        outwardTri(pt(sx, sy, sz, {false, true, true}), pt(sx, sy, sz, {true, false, true}),
                   pt(sx, sy, sz, {true, true, false}));
    }
}

// Builds the wall one segment at a time; a radius of about zero at one end makes a cone. An axis
// of near zero length adds nothing, and fewer than 3 segments are raised to 3.
void AddCylinder(MeshData& mesh, glm::vec3 base, glm::vec3 axis, float r0, float r1, int segments,
                 glm::vec4 color, bool caps) {
    const float len = glm::length(axis);
    if (len < 1e-6f) return;
    segments = std::max(3, segments);
    const glm::vec3 w = axis / len;
    // The helper must not be nearly parallel to the axis, or the cross product below shrinks to
    // zero and cannot be normalised. Axes within about 26 degrees of vertical use x instead.
    const glm::vec3 helper = std::abs(w.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(helper, w));
    // u, v and w form a right-handed frame, so angles grow counter-clockwise seen from the top
    // end. The corner orders below depend on that.
    const glm::vec3 v = glm::cross(w, u);
    const glm::vec3 top = base + axis;
    for (int i = 0; i < segments; ++i) {
        const float a0 = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 d0 = std::cos(a0) * u + std::sin(a0) * v;
        const glm::vec3 d1 = std::cos(a1) * u + std::sin(a1) * v;
        const glm::vec3 b0 = base + d0 * r0, b1 = base + d1 * r0;
        const glm::vec3 t0 = top + d0 * r1, t1 = top + d1 * r1;
        if (r0 > 1e-6f && r1 > 1e-6f) AddQuad(mesh, b0, b1, t1, t0, color);
        else if (r0 > 1e-6f) AddTriangle(mesh, b0, b1, top, color);
        else AddTriangle(mesh, base, t1, t0, color);
        // The two caps wind in opposite directions because they face opposite ways, the base
        // against the axis and the top along it.
        if (caps && r0 > 1e-6f) AddTriangle(mesh, base, b1, b0, color);
        if (caps && r1 > 1e-6f) AddTriangle(mesh, top, t0, t1, color);
    }
}

void AddSphere(MeshData& mesh, glm::vec3 c, glm::vec3 radii, int rings, int segments, glm::vec4 color) {
    // Two rings are the least that keep the poles apart: the first row fans from the top pole, the
    // last closes on the bottom one, and rows between are quads. 5 rings by 10 segments give 80
    // triangles.
    rings = std::max(2, rings);
    segments = std::max(3, segments);
    auto at = [&](int ring, int seg) {
        const float th = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        const float ph = glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        return c + radii * glm::vec3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const glm::vec3 a = at(r, s), b = at(r, s + 1), cc = at(r + 1, s + 1), d = at(r + 1, s);
            if (r == 0) AddTriangle(mesh, a, cc, d, color);
            else if (r == rings - 1) AddTriangle(mesh, a, b, d, color);
            else AddQuad(mesh, a, b, cc, d, color);
        }
    }
}

void AddDome(MeshData& mesh, glm::vec3 c, float radius, int rings, int segments, glm::vec4 color) {
    rings = std::max(1, rings);
    segments = std::max(3, segments);
    auto at = [&](int ring, int seg) {
        // The angle stops at a quarter turn, so the last ring lies level with c and the fan after
        // the loops can close it with a flat disc facing down.
        const float th = glm::half_pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        const float ph = glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        return c + radius * glm::vec3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const glm::vec3 a = at(r, s), b = at(r, s + 1), cc = at(r + 1, s + 1), d = at(r + 1, s);
            if (r == 0) AddTriangle(mesh, a, cc, d, color);
            else AddQuad(mesh, a, b, cc, d, color);
        }
    }
    for (int s = 0; s < segments; ++s) AddTriangle(mesh, c, at(rings, s), at(rings, s + 1), color);
}

void AddLathe(MeshData& mesh, glm::vec3 centre, const std::vector<glm::vec2>& profile, int segments,
              glm::vec4 color) {
    segments = std::max(3, segments);
    auto at = [&](size_t k, int seg) {
        const float ph = glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        const glm::vec2 p = profile[k];
        return centre + glm::vec3(p.x * std::cos(ph), p.y, p.x * std::sin(ph));
    };
    // Written as k + 1 < size so an empty profile does not wrap the unsigned count; fewer than two
    // points add nothing. A profile listed bottom to top would turn the faces inward, and ends
    // with a non-zero radius stay open.
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        for (int s = 0; s < segments; ++s) {
            const glm::vec3 a = at(k, s), b = at(k, s + 1), c = at(k + 1, s + 1), d = at(k + 1, s);
            // Rings of zero radius collapse the quad to a triangle.
            if (profile[k].x < 1e-6f) AddTriangle(mesh, a, c, d, color);
            else if (profile[k + 1].x < 1e-6f) AddTriangle(mesh, a, b, d, color);
            else AddQuad(mesh, a, b, c, d, color);
        }
    }
}

void AddCapsule(MeshData& mesh, glm::vec3 bottom, float radius, float height, int segments, glm::vec4 color) {
    // A height under twice the radius leaves no straight part, so the result is a sphere 2 *
    // radius tall, higher than asked.
    const float straight = std::max(0.0f, height - 2.0f * radius);
    const int rings = 3;
    std::vector<glm::vec2> profile;
    for (int r = 0; r <= rings; ++r) {  // top cap, pole to equator
        const float th = glm::half_pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        profile.push_back({radius * std::sin(th), radius + straight + radius * std::cos(th)});
    }
    // The equator is listed a second time at the lower height, and the span between the two
    // entries is the straight wall. Radius 0.2 and height 0.56 put it between 0.36 and 0.2.
    for (int r = rings; r >= 0; --r) {  // bottom cap, equator to pole
        const float th = glm::half_pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        profile.push_back({radius * std::sin(th), radius - radius * std::cos(th)});
    }
    AddLathe(mesh, bottom, profile, segments, color);
}

void AppendMesh(MeshData& mesh, const MeshData& other, const glm::mat4& t) {
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling. It
    // needs an invertible transform, so no axis may be scaled to zero.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(t)));
    const auto base = static_cast<uint32_t>(mesh.vertices.size());
    // Vertices are copied by value, leaving `other` unchanged. `other` must not be `mesh` itself,
    // since growing the vector would invalidate this loop.
    for (engine::MeshVertex v : other.vertices) {
        v.position = glm::vec3(t * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(nm * v.normal);
        mesh.vertices.push_back(v);
    }
    // A mirroring transform reverses the winding, so the second and third index trade places to
    // match the transformed normals.
    const bool flip = glm::determinant(glm::mat3(t)) < 0.0f;
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        mesh.indices.push_back(base + other.indices[i]);
        mesh.indices.push_back(base + other.indices[i + (flip ? 2 : 1)]);
        mesh.indices.push_back(base + other.indices[i + (flip ? 1 : 2)]);
    }
}

glm::vec4 Shade(glm::vec4 color, float factor) {
    glm::vec3 c = glm::vec3(color);
    // Above 1 the excess is the share of the way to white: 0.5 becomes 0.35 at factor 0.7 and 0.6
    // at 1.2. Alpha is left alone.
    c = factor < 1.0f ? c * factor : c + (glm::vec3(1.0f) - c) * (factor - 1.0f);
    return {glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f)), color.a};
}

}  // namespace content
