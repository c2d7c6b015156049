#pragma once
// Effects by name: templates content/templates/fx_<name>.json (particle systems, a
// flash of light, decals), spawned where game code asks and gone once they have played out.
// The quality level's effect scale thins their particle counts.
//
//   Effects::Spawn("explosion", hit.point);
//   Effects::Spawn("impact_metal", hit.point, Quaternion::LookRotation(hit.normal));
//   Effects::Tracer(muzzle, hit.point);
//
// Shipped: muzzle_flash, tracer, impact_dirt, impact_sand, impact_snow, impact_metal,
// impact_wood, impact_water, explosion, vehicle_dust, snowfall, rotor_wash.
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace hf {

class Light;

// Fades a light on the same object to dark over `duration` seconds, then turns it off
// (a muzzle flash or an explosion lighting what is around it for a moment).
class LightFlash : public Component {
public:
    float duration = 0.08f;

    void Start() override;
    void Update() override;

private:
    float _intensity = -1;
    float _age = 0;
};

// Fades a line renderer's colours out over `duration` seconds (tracers).
class LineFade : public Component {
public:
    float duration = 0.12f;

    void Start() override;
    void Update() override;

private:
    float _age = 0;
    Color _start, _end;
};

class Effects {
public:
    // The spawned root, or null (logged once per name) when there is no such effect.
    // Effects that do not loop are destroyed after their longest part has played out.
    static GameObject* Spawn(std::string_view name, const Vector3& position,
                             const Quaternion& rotation = Quaternion::identity());
    // A streak from `from` to `to` that fades out.
    static GameObject* Tracer(const Vector3& from, const Vector3& to);
    // Impact effect by surface name ("dirt", "sand", "snow", "metal", "wood", "water");
    // unknown surfaces use dirt.
    static GameObject* Impact(std::string_view surface, const Vector3& point, const Vector3& normal);
};

void RegisterEffectComponents();

}  // namespace hf
