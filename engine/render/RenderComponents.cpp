#include "engine/render/RenderComponents.h"

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Terrain.h"

namespace hf {

void RegisterRenderComponents() {
    Registry::RegisterEnum<LightType>("LightType", {{"Spot", LightType::Spot},
                                                    {"Directional", LightType::Directional},
                                                    {"Point", LightType::Point}});
    Registry::RegisterEnum<CameraClearFlags>("CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                                  {"SolidColor", CameraClearFlags::SolidColor},
                                                                  {"Depth", CameraClearFlags::Depth},
                                                                  {"Nothing", CameraClearFlags::Nothing}});
    Registry::RegisterEnum<FogMode>("FogMode", {{"Linear", FogMode::Linear},
                                                {"Exponential", FogMode::Exponential},
                                                {"ExponentialSquared", FogMode::ExponentialSquared}});
    Registry::RegisterStruct<Material>("Material")
        .Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("mainTextureScale", &Material::mainTextureScale)
        .Field("mainTextureOffset", &Material::mainTextureOffset)
        .Field("lit", &Material::lit)
        .Field("transparent", &Material::transparent)
        .Field("fogged", &Material::fogged);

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
        .Field("visible", &MeshRenderer::visible);

    Registry::Register<Light>("Light")
        .Field("lightType", &Light::type)  // "type" names the component in scene files
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range);

    Registry::Register<RenderSettings>("RenderSettings")
        .Field("ambientLight", &RenderSettings::ambientLight)
        .Field("fog", &RenderSettings::fog)
        .Field("fogMode", &RenderSettings::fogMode)
        .Field("fogColor", &RenderSettings::fogColor)
        .Field("fogDensity", &RenderSettings::fogDensity)
        .Field("fogStartDistance", &RenderSettings::fogStartDistance)
        .Field("fogEndDistance", &RenderSettings::fogEndDistance)
        .Field("skyColor", &RenderSettings::skyColor)
        .Field("horizonColor", &RenderSettings::horizonColor);

    Registry::Register<Terrain>("Terrain")
        .Field("size", &Terrain::size)
        .Field("resolution", &Terrain::resolution)
        .Field("heights", &Terrain::heights)
        .Field("noiseSeed", &Terrain::noiseSeed)
        .Field("noiseScale", &Terrain::noiseScale)
        .Field("noiseOctaves", &Terrain::noiseOctaves);
}

}  // namespace hf
