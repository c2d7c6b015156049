#pragma once
// Impact effects by surface: dust, sparks or blood where a shot lands. The surface of a
// collider is its object's tag when the tag names a surface in the tables below, else the
// texture name of the first material found on the object or its children, else
// defaultSurface. A surface maps to an effect kind; each kind plays its template when one is
// set, else a small particle burst made on the spot (brown dust that settles, fast yellow
// sparks that fall, dark red blood).
//
// The game's soldiers call ImpactEffects for their own shots too (npcAttack true): those
// impacts play no impact sound, the shot sound is heard already.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Registry.h"

namespace hf {

class AudioClip;
class Collider;

enum class ImpactKind { Dust = 0, Sparks = 1, Blood = 2 };

class WeaponEffects : public Component {
public:
    std::vector<std::string> sparkSurfaces{"Metal", "Metall", "metal", "Vehicle"};
    std::vector<std::string> bloodSurfaces{"Flesh", "Enemy", "Player", "Blood", "flesh"};
    std::vector<std::string> dustSurfaces{"Dirt", "Sand", "Concrete", "Rock", "Wood", "Brick", "Plaster", "ground"};
    std::string defaultSurface = "Dirt";
    Prefab dustEffect, sparksEffect, bloodEffect;  // optional templates per kind
    std::shared_ptr<AudioClip> dustSound, sparksSound, bloodSound;
    float effectLifetime = 1.5f;  // s before an effect object is removed
    float soundVolume = 0.6f;
    int maxLiveEffects = 32;      // the oldest is removed beyond this

    // The surface name of a collider (see above).
    std::string SurfaceOf(const Collider& collider) const;
    ImpactKind KindOf(std::string_view surface) const;
    // The shared impact decal for a surface: "metal", "wood", "sand", "snow", "water" or "dirt"
    // (open ground takes the look of the scene's terrain).
    static std::string DecalSurface(std::string_view surface);
    // Plays the effect for the collider's surface at point, facing out along normal.
    // Returns the effect object (gone after effectLifetime), or null.
    GameObject* ImpactEffects(Collider& collider, const Vector3& point, bool npcAttack, bool isMelee,
                              const Vector3& normal);
    // Plays an effect of the given kind (no collider needed).
    GameObject* PlayImpact(ImpactKind kind, const Vector3& point, const Vector3& normal, bool withSound);

    int liveEffectCount();

private:
    std::vector<Ref<GameObject>> _live;
};

}  // namespace hf
