// Sections: mesh vertex stage, mesh fragment stage (lighting, shadows, terrain, water),
// shadow caster, sprites, sky, post-process anti-aliasing.
#include "engine/render/detail/Shaders.h"

namespace hf::detail::shaders {

// ---- mesh vertex stage --------------------------------------------------------------------

const char* const kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
layout(location = 11) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;
uniform vec4 uUvScaleOffset;
uniform float uTime;
uniform vec4 uParams;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
out vec4 vShadow;
out vec2 vData;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vData = aUv;
#ifdef SURFACE_WATER
    // Three crossing swells; their slopes give the normal. uParams: height, length, speed.
    float amp = uParams.x, len = max(uParams.y, 0.5), spd = uParams.z;
    vec2 p = world.xz;
    vec2 d1 = normalize(vec2(1.0, 0.35)), d2 = normalize(vec2(-0.45, 1.0)), d3 = normalize(vec2(0.8, -0.7));
    float k1 = 6.2831 / len, k2 = 6.2831 / (len * 0.61), k3 = 6.2831 / (len * 0.37);
    float ph1 = k1 * dot(d1, p) + uTime * spd * 1.1, ph2 = k2 * dot(d2, p) + uTime * spd * 1.5,
          ph3 = k3 * dot(d3, p) + uTime * spd * 2.1;
    // Waves die down in the shallows, so the shore line stays put.
    float calm = clamp(aUv.x / 1.5, 0.15, 1.0);
    float h = amp * calm * (sin(ph1) + 0.5 * sin(ph2) + 0.25 * sin(ph3));
    vec2 g = amp * calm * (k1 * cos(ph1) * d1 + 0.5 * k2 * cos(ph2) * d2 + 0.25 * k3 * cos(ph3) * d3);
    world.y += h;
    n = normalize(vec3(-g.x, 1.0, -g.y));
#endif
    vWorld = world.xyz;
    vNormal = n;
    vec2 uv = aUv * uUvScaleOffset.xy + uUvScaleOffset.zw;
    vUv = vec2(uv.x, 1.0 - uv.y);  // content uvs start bottom-left; images are stored top row first
    vColor = iColor * aColor;
    // Offsetting along the normal keeps lit faces from shadowing themselves (acne).
    float nl = length(n);
    vShadow = uShadowMatrix * vec4(world.xyz + (nl > 0.0 ? n / nl : n) * uShadowNormalOffset, 1.0);
    gl_Position = uViewProj * world;
}
)";

// ---- mesh fragment stage ------------------------------------------------------------------

const char* const kMeshFs = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
in vec4 vShadow;
in vec2 vData;
uniform sampler2D uTex;
uniform highp sampler2DShadow uShadowMap;
uniform int uLit;
uniform int uCutout;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform float uExposure;
uniform int uShadowOn;
uniform float uShadowTexel;
uniform int uShadowTaps;
uniform float uShadowStrength;
uniform vec4 uPointPos[4];
uniform vec3 uPointColor[4];
uniform int uPointCount;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform float uTime;
uniform vec4 uParams;
uniform sampler2D uLayer0;
uniform sampler2D uLayer1;
uniform sampler2D uLayer2;
uniform sampler2D uLayer3;
uniform sampler2D uLayer4;
out vec4 fragColor;

vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 ToDisplay(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
// A filmic curve (the usual fit of ACES): soft highlights instead of clipped ones.
vec3 ToneMap(vec3 x) {
    x *= uExposure;
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

float Shadow() {
    if (uShadowOn == 0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float s = 0.0;
    if (uShadowTaps <= 1) {
        s = texture(uShadowMap, p);
    } else if (uShadowTaps == 2) {
        for (int i = 0; i < 4; ++i) {
            vec2 o = vec2(float(i & 1), float(i >> 1)) - 0.5;
            s += texture(uShadowMap, vec3(p.xy + o * uShadowTexel * 1.5, p.z));
        }
        s *= 0.25;
    } else {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) s += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z));
        s /= 9.0;
    }
    // Fade out towards the edge of the shadowed region instead of ending at a line.
    vec2 e = abs(p.xy - 0.5) * 2.0;
    float edge = smoothstep(0.8, 1.0, max(e.x, e.y));
    return mix(1.0, mix(s, 1.0, edge), uShadowStrength);
}

vec3 Lighting(vec3 albedo, vec3 n, float shadow) {
    vec3 a = ToLinear(albedo);
    vec3 ambient = ToLinear(mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5));
    float diffuse = max(dot(n, -uLightDir), 0.0) * shadow;
    vec3 c = a * (ambient + ToLinear(uLightColor) * diffuse);
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPos[i].xyz - vWorld;
        float r = max(uPointPos[i].w, 0.01);
        float att = clamp(1.0 - length(d) / r, 0.0, 1.0);
        c += a * uPointColor[i] * att * att * max(dot(n, normalize(d)), 0.0);
    }
    return c;
}

vec3 SkyColor(vec3 dir) {
    float e = dir.y;
    return e >= 0.0 ? mix(uHorizon, uSky, smoothstep(0.0, 0.45, e)) : uHorizon * 0.85;
}

void main() {
    vec3 n = normalize(vNormal);
    // Cutout cards keep their normal on both sides, so grass shades like the ground it grows on.
    if (!gl_FrontFacing && uCutout == 0) n = -n;
#if defined(SURFACE_TERRAIN)
    // Layers by height and slope, tiled in world space. uParams: low top, high start, steep
    // slope, tile size (metres). uLayer4 is the track surface; uTex is the track mask.
    vec2 tuv = vWorld.xz / max(uParams.w, 0.1);
    float variation = texture(uLayer1, vWorld.xz * 0.011).g - 0.5;
    float h = vWorld.y + variation * 3.0;
    vec3 low = texture(uLayer0, tuv).rgb, mid = texture(uLayer1, tuv).rgb, high = texture(uLayer2, tuv).rgb;
    vec3 steep = texture(uLayer3, tuv * 0.6).rgb;
    vec3 c = mix(mid, low, 1.0 - smoothstep(uParams.x - 0.6, uParams.x + 0.6, h));
    c = mix(c, high, smoothstep(uParams.y - 1.5, uParams.y + 1.5, h));
    c = mix(c, steep, smoothstep(uParams.z - 0.08, uParams.z + 0.08, 1.0 - n.y));
    float track = texture(uTex, vUv).r;
    c = mix(c, texture(uLayer4, tuv * 1.3).rgb, track);
    // Close up, a finer copy of the same ground keeps it from turning to mush.
    float dist = length(vWorld - uCameraPos);
    float detail = texture(uLayer1, vWorld.xz * 1.9).g;
    c *= mix(1.0, 0.8 + 0.45 * detail, 1.0 - smoothstep(8.0, 30.0, dist));
    vec4 base = vec4(c, 1.0) * vColor;
    vec3 lit = ToDisplay(ToneMap(Lighting(base.rgb, n, Shadow())));
    fragColor = vec4(ApplyFog(lit, vWorld), 1.0);
#elif defined(SURFACE_WATER)
    // uParams.w: foam depth (metres); vData.x: water depth under this point.
    vec3 v = normalize(uCameraPos - vWorld);
    float cosTheta = max(dot(n, v), 0.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - cosTheta, 5.0);
    vec3 r = reflect(-v, n);
    float shadow = Shadow();
    vec3 deep = ToLinear(vColor.rgb);
    vec3 body = deep * (ToLinear(mix(uAmbGround, uAmbSky, 0.7)) + ToLinear(uLightColor) * 0.35 * shadow);
    vec3 c = mix(body, ToLinear(SkyColor(r)), fresnel);
    c += ToLinear(uLightColor) * pow(max(dot(r, -uLightDir), 0.0), 180.0) * 2.0 * shadow;
    float depth = vData.x;
    float ripple = texture(uTex, vWorld.xz * 0.09 + vec2(uTime * 0.03, uTime * 0.017)).r;
    float foam = (1.0 - smoothstep(0.0, max(uParams.w, 0.05), depth + (ripple - 0.5) * 0.6));
    foam *= 0.5 + 0.5 * sin(depth * 9.0 - uTime * 2.2);
    foam = clamp(foam + (1.0 - smoothstep(0.0, 0.12, depth)), 0.0, 1.0);
    c = mix(c, ToLinear(vec3(0.95)), foam * 0.85);
    float alpha = clamp(0.45 + depth * 0.35 + fresnel * 0.4 + foam, 0.0, 0.96);
    fragColor = vec4(ApplyFog(ToDisplay(ToneMap(c)), vWorld), alpha);
#else
    vec4 base = texture(uTex, vUv) * vColor;
    if (uCutout == 1 && base.a < 0.5) discard;
    vec3 c = base.rgb;
    if (uLit == 1) c = ToDisplay(ToneMap(Lighting(base.rgb, n, Shadow())));
    fragColor = vec4(ApplyFog(c, vWorld), uCutout == 1 ? 1.0 : base.a);
#endif
}
)";

// ---- shadow caster ------------------------------------------------------------------------

const char* const kShadowFs = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// ---- sprites ------------------------------------------------------------------------------

const char* const kFogFunction = R"(
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uCameraPos;
vec3 ApplyFog(vec3 c, vec3 world) {
    if (uFogMode == 0) return c;
    float d = length(world - uCameraPos);
    float f;
    if (uFogMode == 1) f = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = exp(-uFogParams.z * d);
    else { float e = uFogParams.z * d; f = exp(-e * e); }
    return mix(uFogColor, c, f);
}
)";

// Shared by the 2D overlays (pixel matrix), lines and particles (view-projection).
const char* const kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

// ApplyFog() is called but not declared here, so the text of kFogFunction has to stand before this
// body when the program is built; BuildProgram() adds only the version and precision lines. The
// vertex stage passes aPos through as the world position, which holds for lines and particles. For
// 2D overlays it is a pixel position, so uFogMode must be 0 there or the fog would be computed
// from a meaningless distance. Fog changes the colour and leaves alpha alone, and no lighting or
// tone mapping is applied.
const char* const kSpriteFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    fragColor = vec4(ApplyFog(c.rgb, vWorld), c.a);
}
)";

// ---- sky ----------------------------------------------------------------------------------

const char* const kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 farPoint = uInvViewProj * vec4(p, 1.0, 1.0);
    vec4 nearPoint = uInvViewProj * vec4(p, -1.0, 1.0);
    vDir = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFs = R"(
in vec3 vDir;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uSunDir;    // towards the sun
uniform vec3 uSunColor;  // zero draws no sun
out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    float e = d.y;
    vec3 c = e >= 0.0 ? mix(uHorizon, uSky, smoothstep(0.0, 0.45, e)) : uHorizon * mix(1.0, 0.8, smoothstep(0.0, -0.3, e));
    float s = max(dot(d, uSunDir), 0.0);
    c += uSunColor * (pow(s, 900.0) * 1.5 + pow(s, 12.0) * 0.18);
    fragColor = vec4(c, 1.0);
}
)";

// ---- post-process anti-aliasing -----------------------------------------------------------

const char* const kPostVs = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Edge-directed blur along the local luma gradient (the well-known FXAA approach, in its
// short form): cheap enough for a phone, and it softens the stair steps MSAA would remove.
const char* const kFxaaFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 nw = texture(uSrc, vUv + vec2(-1.0, -1.0) * uTexel).rgb;
    vec3 ne = texture(uSrc, vUv + vec2(1.0, -1.0) * uTexel).rgb;
    vec3 sw = texture(uSrc, vUv + vec2(-1.0, 1.0) * uTexel).rgb;
    vec3 se = texture(uSrc, vUv + vec2(1.0, 1.0) * uTexel).rgb;
    vec3 m = texture(uSrc, vUv).rgb;
    float lnw = Luma(nw), lne = Luma(ne), lsw = Luma(sw), lse = Luma(se), lm = Luma(m);
    float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
    if (lmax - lmin < max(0.0312, lmax * 0.125)) { fragColor = vec4(m, 1.0); return; }
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
    float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpMin, -8.0, 8.0) * uTexel;
    vec3 a = 0.5 * (texture(uSrc, vUv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uSrc, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uSrc, vUv - dir * 0.5).rgb + texture(uSrc, vUv + dir * 0.5).rgb);
    float lb = Luma(b);
    fragColor = vec4((lb < lmin || lb > lmax) ? a : b, 1.0);
}
)";

}  // namespace hf::detail::shaders
