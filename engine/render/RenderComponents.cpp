/*
 * Fills the Registry with the names that scene and template data use for the render module's
 * enums, value structs and component members, all in one function. The enums and Material come
 * ahead of the first component, and TerrainTrack comes just ahead of Terrain. A field pairs a text
 * name with a pointer to a member, so the two may differ, and it is the text that existing data
 * depends on. No component is created here and the function keeps no state of its own; its work is
 * the set of calls on Registry.
 */
#include "engine/render/RenderComponents.h"

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Repaint.h"
#include "engine/render/Scatter.h"
#include "engine/render/Terrain.h"
#include "engine/render/Water.h"

namespace hf {

// The compiler checks the member pointers but not the strings. Renaming a member breaks the build
// here, while renaming a string compiles and leaves data written with the earlier name without a
// match. A new member stays out of reach of data through this table until it gets a Field line.
void RegisterRenderComponents() {
    Registry::RegisterEnum<LightType>("LightType", {{"Spot", LightType::Spot},
                                                    {"Directional", LightType::Directional},
                                                    {"Point", LightType::Point}});
    // The choice also steers shadows: RenderPipeline::RenderFrame fits the sun's shadow map to
    // Skybox and SolidColor cameras, while Depth and Nothing cameras reuse the last map of the
    // frame.
    Registry::RegisterEnum<CameraClearFlags>("CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                                  {"SolidColor", CameraClearFlags::SolidColor},
                                                                  {"Depth", CameraClearFlags::Depth},
                                                                  {"Nothing", CameraClearFlags::Nothing}});
    // The renderer passes the chosen enumerator's integer to the shaders and passes 0 when fog is
    // off. The switch itself is the fog field of RenderSettings, not one of these names.
    Registry::RegisterEnum<FogMode>("FogMode", {{"Linear", FogMode::Linear},
                                                {"Exponential", FogMode::Exponential},
                                                {"ExponentialSquared", FogMode::ExponentialSquared}});
    // A material is a value held inside a component, hence a struct entry. The renderer also reads
    // surface, params and layers from a material; they have no Field line, so this table gives
    // data no way to set them.
    Registry::RegisterStruct<Material>("Material")
        .Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("mainTextureScale", &Material::mainTextureScale)
        .Field("mainTextureOffset", &Material::mainTextureOffset)
        .Field("lit", &Material::lit)
        .Field("transparent", &Material::transparent)
        .Field("fogged", &Material::fogged)
        .Field("cutout", &Material::cutout)
        .Field("doubleSided", &Material::doubleSided);
    Registry::RegisterEnum<AmbientMode>("AmbientMode", {{"Flat", AmbientMode::Flat}, {"Hemisphere", AmbientMode::Hemisphere}});

    // depth is the drawing order between cameras (lower first), not a distance. cullingMask has
    // one bit per layer: a mask of 5 shows layers 0 and 2.
    Registry::Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("rect", &Camera::rect)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("cullingMask", &Camera::cullingMask);

    Registry::Register<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::mesh);

    Registry::Register<MeshRenderer>("MeshRenderer")
        .Field("material", &MeshRenderer::material)
        .Field("visible", &MeshRenderer::visible)
        .Field("castShadows", &MeshRenderer::castShadows);

    // Among active directional lights the one with the highest priority becomes the sun; on a tie
    // the one registered first stays.
    Registry::Register<Light>("Light")
        .Field("lightType", &Light::type)  // "type" names the component in scene files
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("shadows", &Light::shadows)
        .Field("priority", &Light::priority);

    // Several of these may be active at once. RenderPipeline::activeSettings takes the highest
    // priority, and the first registered on a tie.
    Registry::Register<RenderSettings>("RenderSettings")
        .Field("ambientLight", &RenderSettings::ambientLight)
        .Field("ambientMode", &RenderSettings::ambientMode)
        .Field("ambientSkyColor", &RenderSettings::ambientSkyColor)
        .Field("ambientGroundColor", &RenderSettings::ambientGroundColor)
        .Field("exposure", &RenderSettings::exposure)
        .Field("sunDisc", &RenderSettings::sunDisc)
        .Field("priority", &RenderSettings::priority)
        .Field("fog", &RenderSettings::fog)
        .Field("fogMode", &RenderSettings::fogMode)
        .Field("fogColor", &RenderSettings::fogColor)
        .Field("fogDensity", &RenderSettings::fogDensity)
        .Field("fogStartDistance", &RenderSettings::fogStartDistance)
        .Field("fogEndDistance", &RenderSettings::fogEndDistance)
        .Field("skyColor", &RenderSettings::skyColor)
        .Field("horizonColor", &RenderSettings::horizonColor);

    // With detail set, copies beyond the quality profile's detailDistance are left out of the
    // scene and of the shadow map.
    Registry::Register<MeshScatter>("MeshScatter")
        .Field("mesh", &MeshScatter::mesh)
        .Field("material", &MeshScatter::material)
        .Field("count", &MeshScatter::count)
        .Field("area", &MeshScatter::area)
        .Field("seed", &MeshScatter::seed)
        .Field("minScale", &MeshScatter::minScale)
        .Field("maxScale", &MeshScatter::maxScale)
        .Field("colorVariation", &MeshScatter::colorVariation)
        .Field("minHeight", &MeshScatter::minHeight)
        .Field("maxHeight", &MeshScatter::maxHeight)
        .Field("maxSlope", &MeshScatter::maxSlope)
        .Field("sink", &MeshScatter::sink)
        .Field("keepOut", &MeshScatter::keepOut)
        .Field("detail", &MeshScatter::detail)
        .Field("vegetation", &MeshScatter::vegetation)
        .Field("castShadows", &MeshScatter::castShadows);

    Registry::RegisterStruct<TerrainTrack>("TerrainTrack")
        .Field("points", &TerrainTrack::points)
        .Field("width", &TerrainTrack::width);

    Registry::Register<Terrain>("Terrain")
        .Field("size", &Terrain::size)
        .Field("resolution", &Terrain::resolution)
        .Field("heights", &Terrain::heights)
        .Field("noiseSeed", &Terrain::noiseSeed)
        .Field("noiseScale", &Terrain::noiseScale)
        .Field("noiseOctaves", &Terrain::noiseOctaves)
        .Field("tilt", &Terrain::tilt)
        .Field("layers", &Terrain::layers)
        .Field("trackLayer", &Terrain::trackLayer)
        .Field("lowHeight", &Terrain::lowHeight)
        .Field("highHeight", &Terrain::highHeight)
        .Field("steepSlope", &Terrain::steepSlope)
        .Field("tileSize", &Terrain::tileSize)
        .Field("tracks", &Terrain::tracks)
        .Field("trackFlatten", &Terrain::trackFlatten);

    Registry::Register<Water>("Water")
        .Field("size", &Water::size)
        .Field("resolution", &Water::resolution)
        .Field("color", &Water::color)
        .Field("waveHeight", &Water::waveHeight)
        .Field("waveLength", &Water::waveLength)
        .Field("waveSpeed", &Water::waveSpeed)
        .Field("foamDepth", &Water::foamDepth)
        .Field("depthWithoutTerrain", &Water::depthWithoutTerrain);

    Registry::Register<Repaint>("Repaint")
        .Field("color", &Repaint::color)
        .Field("texture", &Repaint::texture)
        .Field("parts", &Repaint::parts)
        .Field("levelsUp", &Repaint::levelsUp);
}

}  // namespace hf
