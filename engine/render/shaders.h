#pragma once
// GLSL sources, written once for GL 3.3 core and GLES 3.00: only the version line differs, so
// every shader here sticks to the common subset (no layout bindings, explicit precision).
namespace engine::shaders {

inline constexpr const char* kDesktopPrelude = "#version 330 core\n";
inline constexpr const char* kEsPrelude =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";

// Shared lighting. On a software rasteriser every fragment instruction counts, and the scene is
// flat-shaded, so the vertex stage does nearly all of it: it lights the colour twice, fully sunlit
// and in shadow, already gamma-encoded (gamma 2: square in, square root out, close to sRGB). The
// fragment stage only looks up the shadow and blends the two. Fog is folded in per vertex as well.
// Varyings cost per pixel too, so they are kept few.
inline constexpr const char* kLightingVertex = R"(
uniform vec3 uSunDir;        // towards the sun
uniform vec3 uSunColor;      // linear, times intensity
uniform vec3 uSkyAmbient;    // linear, times intensity
uniform vec3 uGroundAmbient;
uniform mat4 uView;
uniform vec2 uFogRange;      // start, end; end <= start: no fog
uniform mat4 uShadowMatrix;
uniform float uNormalOffset;
uniform vec3 uFogColor;
out vec3 vShadow;
vec3 gAmbient;
vec3 gSun;
float gFog;
void Light(vec3 world, vec3 n) {
    gAmbient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    float ndl = max(dot(n, uSunDir), 0.0);
    gSun = uSunColor * ndl;
    // View depth is affine in the position, so it interpolates exactly across big faces.
    float depth = -(uView * vec4(world, 1.0)).z;
    gFog = uFogRange.y > uFogRange.x ? clamp((depth - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0) : 0.0;
    gFog *= gFog;
    // Faces turned away from the sun are dark anyway: park their lookup outside the map.
    vShadow = ndl > 0.0 ? (uShadowMatrix * vec4(world + n * uNormalOffset, 1.0)).xyz : vec3(2.0);
}
vec3 Encode(vec3 linear) { return sqrt(linear / (1.0 + 0.15 * linear)); }  // soft shoulder, then gamma
// Per-vertex fog: a mesh spanning tens of metres (the ground) should be a grid, not one quad.
vec3 LitColor(vec3 srgb) { return mix(Encode(srgb * srgb * (gAmbient + gSun)), uFogColor, gFog); }
vec3 ShadowColor(vec3 srgb) { return mix(Encode(srgb * srgb * gAmbient), uFogColor, gFog); }
)";

inline constexpr const char* kLightingFragment = R"(
uniform sampler2DShadow uShadowStatic;
in vec3 vShadow;
float ShadowAt(vec3 sc) {
    if (sc.x <= 0.0 || sc.x >= 1.0 || sc.y <= 0.0 || sc.y >= 1.0 || sc.z >= 1.0) return 1.0;
    // One bilinear compare is 2x2 PCF: soft enough at this map density, and all we can afford.
    return texture(uShadowStatic, sc);
}
)";

inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aWorld0;
layout(location = 4) in vec4 aWorld1;
layout(location = 5) in vec4 aWorld2;
layout(location = 6) in vec4 aWorld3;
layout(location = 7) in vec4 aTint;
uniform mat4 uViewProj;
out vec3 vLit;
out vec3 vDark;
void main() {
    mat4 world = mat4(aWorld0, aWorld1, aWorld2, aWorld3);
    vec4 wp = world * vec4(aPosition, 1.0);
    // Inverse-transpose for rotation * scale without a matrix inverse: divide by squared axis scales.
    vec3 s2 = vec3(dot(aWorld0.xyz, aWorld0.xyz), dot(aWorld1.xyz, aWorld1.xyz), dot(aWorld2.xyz, aWorld2.xyz));
    vec3 n = normalize(mat3(world) * (aNormal / s2));
    Light(wp.xyz, n);
    vec3 c = aColor.rgb * aTint.rgb;
    vLit = LitColor(c);
    vDark = ShadowColor(c);
    gl_Position = uViewProj * wp;
}
)";

inline constexpr const char* kMeshFragment = R"(
in vec3 vLit;
in vec3 vDark;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vec4(mix(vDark, vLit, ShadowAt(vShadow)), 1.0);
}
)";

inline constexpr const char* kBatchVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aLocal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform float uPixelAngle;  // world size of one pixel at distance 1
out vec4 vLocal;
out vec3 vLit;
out vec3 vDark;
out float vRimScale;
void main() {
    vec4 wp = uModel * vec4(aPosition, 1.0);
    Light(wp.xyz, normalize(mat3(uModel) * aNormal));
    vLocal = aLocal;
    vLit = LitColor(uColor.rgb);
    vDark = ShadowColor(uColor.rgb);
    // Pixels per metre here, so the rim edge is antialiased without derivatives.
    vRimScale = 1.0 / max(-(uView * wp).z * uPixelAngle, 1e-4);
    gl_Position = uViewProj * wp;
}
)";

// The darker rim: distance to the nearest edge of the face, which is the middle one of the three
// per-axis distances to the box surface (the smallest is ~0 on the face itself). Merged runs count
// on along one axis, so the coordinate is first wrapped back into its own box.
inline constexpr const char* kBatchFragment = R"(
in vec4 vLocal;
in vec3 vLit;
in vec3 vDark;
in float vRimScale;
uniform vec3 uEdgeRatio;  // rim colour / body colour, both gamma-encoded
uniform vec3 uHalfSize;
uniform vec3 uInvSize;
uniform float uBevel;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 cell = floor(vLocal.xyz * uInvSize + 0.5);
    vec3 d = uHalfSize - abs(vLocal.xyz - cell * (uHalfSize * 2.0));
    float m = max(min(d.x, d.y), min(max(d.x, d.y), d.z));
    float rim = clamp((uBevel - m) * vRimScale + 0.5, 0.0, 1.0);
    float shade = 0.93 + 0.1 * fract(vLocal.w + dot(cell, vec3(0.618034, 0.414214, 0.732051)));
    vec3 body = mix(vDark, vLit, ShadowAt(vShadow));
    oColor = vec4(body * mix(vec3(shade), uEdgeRatio, rim), 1.0);
}
)";

// Shadow maps: meshes use the instance matrix; batches disable those arrays and pass their
// transform as constant attribute values.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aWorld0;
layout(location = 4) in vec4 aWorld1;
layout(location = 5) in vec4 aWorld2;
layout(location = 6) in vec4 aWorld3;
uniform mat4 uLightViewProj;
void main() {
    gl_Position = uLightViewProj * (mat4(aWorld0, aWorld1, aWorld2, aWorld3) * vec4(aPosition, 1.0));
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Movers' shadows: squash the instance onto the ground plane along the light.
inline constexpr const char* kPlanarShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aWorld0;
layout(location = 4) in vec4 aWorld1;
layout(location = 5) in vec4 aWorld2;
layout(location = 6) in vec4 aWorld3;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform float uGroundY;
void main() {
    vec3 p = (mat4(aWorld0, aWorld1, aWorld2, aWorld3) * vec4(aPosition, 1.0)).xyz;
    float h = max(p.y - uGroundY, 0.0);
    p += uLightDir * (h / max(-uLightDir.y, 0.05));
    p.y = uGroundY;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

inline constexpr const char* kPlanarShadowFragment = R"(
uniform vec3 uShadowColor;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(uShadowColor, 1.0); }
)";

// Horizontal bands over the screen at the far plane, coloured per vertex (the gradient only
// depends on the view direction's height), so the sky costs almost nothing per pixel.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
uniform vec3 uEyePos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform float uBands;
out vec3 vColor;
void main() {
    vec2 p = vec2(float(gl_VertexID % 2) * 2.0 - 1.0, float(gl_VertexID / 2) / uBands * 2.0 - 1.0);
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uEyePos);
    vColor = mix(uHorizon, uTop, sqrt(clamp(dir.y, 0.0, 1.0)));
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
in vec3 vColor;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); }
)";

// The reduced scene stretched over the window: one triangle past the corners, linear filtering.
inline constexpr const char* kStretchVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4) - 1.0, float((gl_VertexID & 2) * 2) - 1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kStretchFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

// The kept static picture's colour, pixel for pixel, into the scene target of the same size.
inline constexpr const char* kCopyFragment = R"(
uniform sampler2D uPicture;
layout(location = 0) out vec4 oColor;
void main() { oColor = texelFetch(uPicture, ivec2(gl_FragCoord.xy), 0); }
)";

inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec4 aPositionSize;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aShapeRotation;
uniform mat4 uView;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
out float vShape;
void main() {
    vec2 corner = vec2(float(gl_VertexID % 2), float(gl_VertexID / 2)) * 2.0 - 1.0;
    float c = cos(aShapeRotation.y), s = sin(aShapeRotation.y);
    vec2 r = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y);
    vec4 vp = uView * vec4(aPositionSize.xyz, 1.0);
    vp.xy += r * aPositionSize.w * 0.5;
    vUv = corner;
    vColor = aColor;
    vShape = aShapeRotation.x;
    gl_Position = uProj * vp;
}
)";

// Output is premultiplied, so one shader serves both the additive and the blended pass.
inline constexpr const char* kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vShape;
layout(location = 0) out vec4 oColor;
void main() {
    float r = length(vUv);
    vec4 c = vColor;
    if (vShape < 0.5) {
        float a = clamp(1.0 - r * r, 0.0, 1.0);
        c.a *= a * a;
    } else if (vShape < 1.5) {
        c.a *= 1.0 - smoothstep(0.8, 1.0, r);
        c.rgb = mix(c.rgb, vec3(1.0), 0.5 * (1.0 - smoothstep(0.0, 0.6, r)));
    } else {
        // A card: 1.6:1, with a darker border and a pale centre mark.
        vec2 p = abs(vUv * vec2(1.0, 1.6));
        float inside = step(p.x, 1.0) * step(p.y, 1.0);
        float border = 1.0 - step(p.x, 0.82) * step(p.y, 0.75);
        float mark = 1.0 - smoothstep(0.25, 0.32, length(vUv * vec2(1.0, 1.6)));
        c.rgb = mix(c.rgb, c.rgb * 0.6, border);
        c.rgb = mix(c.rgb, mix(c.rgb, vec3(1.0), 0.45), mark);
        c.a *= inside;
    }
    if (c.a < 0.003) discard;
    oColor = vec4(c.rgb * c.a, c.a);
}
)";

inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec4 aParams;
layout(location = 5) in vec4 aParams2;
uniform vec2 uCanvas;
out vec2 vUv;
out vec4 vColor;
out vec4 vColor2;
out vec4 vParams;
out vec4 vParams2;
void main() {
    vUv = aUv;
    vColor = aColor;
    vColor2 = aColor2;
    vParams = aParams;
    vParams2 = aParams2;
    gl_Position = vec4(aPosition.x / uCanvas.x * 2.0 - 1.0, 1.0 - aPosition.y / uCanvas.y * 2.0, 0.0, 1.0);
}
)";

// Modes in vParams.x: 0 rounded rectangle (signed distance), 1 SDF text with outline, 2 image with
// an optional horizontal or radial fill, 3 the flat inside of a rounded rectangle. Premultiplied output. Each mode is its own program (UI_MODE
// is defined in front): a software rasteriser runs every branch of a shader for every pixel, so one
// shader for all three paid for the sum of them on every interface pixel.
inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vColor2;
in vec4 vParams;
in vec4 vParams2;
uniform sampler2D uFont;
uniform sampler2D uImage;
layout(location = 0) out vec4 oColor;
vec4 Premul(vec4 c) { return vec4(c.rgb * c.a, c.a); }
void main() {
#if UI_MODE == 0
    vec2 halfSize = vParams.yz;
    float radius = vParams.w;
    vec2 q = abs(vUv) - (halfSize - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float aa = max(fwidth(d), 1e-3) * 0.7;
    float soft = max(vParams2.y, aa);
    float alpha = 1.0 - smoothstep(-soft, soft, d);
    vec4 fill = vColor;
    float top = clamp(-vUv.y / halfSize.y, 0.0, 1.0);
    fill.rgb = mix(fill.rgb, vec3(1.0), vParams2.z * 0.35 * top);
    if (vParams2.x > 0.0) {
        float inner = smoothstep(-vParams2.x - aa, -vParams2.x + aa, d);
        fill = mix(fill, vColor2, inner);
    }
    fill.a *= alpha;
    oColor = Premul(fill);
#elif UI_MODE == 1
    float s = texture(uFont, vUv).r;
    float aa = max(fwidth(s), 1e-3) * 0.7;
    float fillA = smoothstep(0.5 - aa, 0.5 + aa, s) * vColor.a;
    float w = vParams.y;
    float outA = w > 0.0 ? smoothstep(0.5 - w - aa, 0.5 - w + aa, s) * vColor2.a : 0.0;
    vec4 f = vec4(vColor.rgb, 1.0) * fillA;
    vec4 o = vec4(vColor2.rgb, 1.0) * outA;
    oColor = f + o * (1.0 - f.a);
#elif UI_MODE == 3
    // The flat inside of a rounded rectangle, well clear of its edge, border and corners: the same
    // fill and gloss as mode 0 there, without the distance function.
    vec4 fill = vColor;
    fill.rgb = mix(fill.rgb, vec3(1.0), vParams2.z * 0.35 * clamp(-vUv.y / vParams.z, 0.0, 1.0));
    oColor = Premul(fill);
#else
    vec4 c = texture(uImage, vUv) * vColor;
    float amount = vParams.y;
    int fillMode = int(vParams.z + 0.5);
    vec2 p = vParams2.xy;
    if (fillMode == 1 && p.x > amount) c.a = 0.0;
    if (fillMode == 2) {
        float a = atan(p.x - 0.5, 0.5 - p.y);
        float f = (a < 0.0 ? a + 6.2831853 : a) / 6.2831853;
        if (f > amount) c.a = 0.0;
    }
    oColor = Premul(c);
#endif
}
)";

}  // namespace engine::shaders
