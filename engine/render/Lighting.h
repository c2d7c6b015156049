#pragma once
// Scene lighting: one directional light (the sun) plus ambient light, distance fog and the
// sky colour cameras clear to. The enabled directional Light of highest priority is the sun;
// the enabled RenderSettings of highest priority sets the rest (defaults when there is none);
// ties go to the one enabled first. An environment scene loaded over the gameplay scene raises
// its priority so its own light and weather win over the gameplay scene's neutral ones.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;  // point lights light this far (metres); spot lights are drawn as points
    // The sun casts shadows from opaque renderers that cast them (quality decides the map).
    bool shadows = true;
    int priority = 0;  // the directional light of highest priority is the sun

    // Direction the light travels (its transform's forward).
    Vector3 direction() const;

    void OnEnable() override;
    void OnDisable() override;
};

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
// Flat: ambientLight from every side. Hemisphere: ambientSkyColor on faces turned up, fading
// to ambientGroundColor on faces turned down (sky light above, light bounced off the ground).
enum class AmbientMode { Flat = 0, Hemisphere = 1 };

class RenderSettings : public Component {
public:
    Color ambientLight{0.35f, 0.37f, 0.42f, 1.0f};
    AmbientMode ambientMode = AmbientMode::Flat;
    Color ambientSkyColor{0.42f, 0.48f, 0.58f, 1.0f};
    Color ambientGroundColor{0.28f, 0.26f, 0.22f, 1.0f};
    // Scales the light before the tone map: above one brightens, below darkens (dusk).
    float exposure = 1.0f;
    // The sun's disc and glow in the sky, when the sky is drawn.
    bool sunDisc = true;
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.5f, 0.55f, 0.6f, 1.0f};
    float fogDensity = 0.01f;
    float fogStartDistance = 50.0f;
    float fogEndDistance = 300.0f;
    Color skyColor{0.45f, 0.62f, 0.85f, 1.0f};     // above the horizon
    Color horizonColor{0.78f, 0.84f, 0.9f, 1.0f};  // towards the horizon
    int priority = 0;  // the enabled settings of highest priority are in force

    void OnEnable() override;
    void OnDisable() override;

    // The values in force: the active component's, else the defaults above.
    struct Values {
        Color ambientLight, fogColor, skyColor, horizonColor;
        Color ambientSky, ambientGround;  // as the shader uses them (both ambientLight when flat)
        float exposure;
        bool sunDisc;
        bool fog;
        FogMode fogMode;
        float fogDensity, fogStartDistance, fogEndDistance;
    };
    static Values Active();
};

}  // namespace hf
