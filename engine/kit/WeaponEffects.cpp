/*
 * Turns a hit on a collider into a visible and audible effect. ImpactEffects finds the surface
 * name, maps it to a kind, plays the burst through PlayImpact and adds a decal unless the kind is
 * blood. PlayImpact also works without a collider and records what it spawns in _live, oldest
 * first, so it can drop the front entry at the limit. Effects may also vanish on their own after
 * effectLifetime, so the list is pruned before it is counted.
 */
#include "engine/kit/WeaponEffects.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/AudioSource.h"
#include "engine/data/Content.h"
#include "engine/fx/Effects.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Terrain.h"

namespace hf {

namespace {
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
bool Listed(const std::vector<std::string>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return SameName(s, name); });
}

// The look of the built-in bursts.
struct BurstLook {
    const char* name;
    int count;
    float speed, size, lifetime, gravity, angle;
    Color color;
};
// Indexed by the numeric value of ImpactKind, so the rows must stay in enum order: Dust 0, Sparks
// 1, Blood 2.
constexpr BurstLook kLooks[3] = {
    {"Impact Dust", 12, 1.5f, 0.18f, 0.8f, 0.3f, 35.0f, {0.55f, 0.47f, 0.36f, 0.85f}},
    {"Impact Sparks", 14, 7.0f, 0.05f, 0.35f, 1.0f, 45.0f, {1.0f, 0.85f, 0.35f, 1.0f}},
    {"Impact Blood", 10, 2.0f, 0.12f, 0.5f, 0.8f, 30.0f, {0.45f, 0.02f, 0.02f, 0.95f}},
};
}  // namespace

// The nearest listed tag wins, from the collider's own object up through its parents. An unlisted
// tag is skipped, not returned. A texture name is returned even when no table lists it, and KindOf
// then treats it as dust.
std::string WeaponEffects::SurfaceOf(const Collider& collider) const {
    auto known = [&](std::string_view s) {
        return Listed(sparkSurfaces, s) || Listed(bloodSurfaces, s) || Listed(dustSurfaces, s);
    };
    // A tag on the struck part or on what it belongs to (a soldier's limb, a vehicle's panel).
    for (const Transform* t = &collider.transform(); t; t = t->parent())
        if (known(t->gameObject().tag())) return t->gameObject().tag();
    // Otherwise the look of the surface: the texture name of its material.
    if (auto* r = collider.gameObject().GetComponentInChildren<MeshRenderer>(true))
        if (!r->material.texture.empty()) return r->material.texture;
    if (auto* r = collider.gameObject().GetComponentInParent<MeshRenderer>())
        if (!r->material.texture.empty()) return r->material.texture;
    return defaultSurface;
}

// Sparks are tested before blood, so a name in both tables gives sparks. The dust table is not
// consulted here, since dust is also the fallback for unknown names; that table only decides which
// tags SurfaceOf accepts.
ImpactKind WeaponEffects::KindOf(std::string_view surface) const {
    if (Listed(sparkSurfaces, surface)) return ImpactKind::Sparks;
    if (Listed(bloodSurfaces, surface)) return ImpactKind::Blood;
    return ImpactKind::Dust;
}

GameObject* WeaponEffects::ImpactEffects(Collider& collider, const Vector3& point, bool npcAttack, bool isMelee,
                                         const Vector3& normal) {
    (void)isMelee;  // a blade leaves the same mark; kept for callers that pass it
    const std::string surface = SurfaceOf(collider);
    const ImpactKind kind = KindOf(surface);
    GameObject* burst = PlayImpact(kind, point, normal, !npcAttack);
    // Flesh keeps no mark; everything else gets the decal and puff of what it is made of.
    if (kind != ImpactKind::Blood) Effects::Impact(DecalSurface(surface), point, normal);
    return burst;
}

// Lower-cases the name first, so "Concrete" and "concrete" both give "metal". This mapping is
// separate from KindOf: with the default tables concrete bursts as dust yet takes the metal decal.
// Names not matched here depend on the first terrain layer, so "Dirt" becomes "sand" on a terrain
// whose first layer is "sand".
std::string WeaponEffects::DecalSurface(std::string_view surface) {
    std::string s(surface);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "metal" || s == "concrete" || s == "steel" || s == "vehicle") return "metal";
    if (s == "wood" || s == "bark") return "wood";
    if (s == "sand" || s == "snow" || s == "water") return s;
    // Open ground looks like the scenery's terrain: the beach's sand, the snowfield's snow.
    if (const Terrain* t = FindObjectOfType<Terrain>(); t && !t->layers.empty()) {
        const std::string& low = t->layers.front();
        if (low == "sand" || low == "snow") return low;
    }
    return "dirt";
}

int WeaponEffects::liveEffectCount() {
    // Entries already marked for destruction are dropped too, so an effect on its way out does not
    // count against the limit.
    std::erase_if(_live, [](const Ref<GameObject>& g) { return !g || g->destroyRequested(); });
    return static_cast<int>(_live.size());
}

GameObject* WeaponEffects::PlayImpact(ImpactKind kind, const Vector3& point, const Vector3& normal, bool withSound) {
    const int k = static_cast<int>(kind);
    // A zero or tiny normal cannot be normalized to a useful direction, so the effect then faces
    // straight up.
    Vector3 n = normal.sqrMagnitude() > 1e-8f ? normal.normalized() : Vector3::up();
    // Out of the surface a little, so the burst is not drawn inside it.
    Vector3 at = point + n * 0.02f;
    // LookRotation needs an up vector that is not parallel to the view direction. On floors and
    // ceilings, where |n.y| exceeds 0.99, world forward replaces world up.
    Quaternion facing = Quaternion::LookRotation(n, std::fabs(n.y) > 0.99f ? Vector3::forward() : Vector3::up());

    // The limit is at least 1, so passing this test means _live is not empty and front() is valid.
    // With maxLiveEffects 32, the 33rd effect removes the oldest and the list stays at 32.
    // liveEffectCount has just pruned the list, so the front entry is still a live effect.
    if (liveEffectCount() >= std::max(maxLiveEffects, 1)) {
        if (GameObject* oldest = _live.front().get()) hf::Destroy(oldest);
        _live.erase(_live.begin());
    }

    const Prefab* authored = kind == ImpactKind::Sparks ? &sparksEffect : kind == ImpactKind::Blood ? &bloodEffect : &dustEffect;
    GameObject* fx = nullptr;
    if (*authored) {
        fx = Instantiate(*authored, at, facing);
        if (fx)
            if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play();
    } else {
        const BurstLook& look = kLooks[k];
        fx = GameObject::Create(look.name);
        fx->transform().SetPositionAndRotation(at, facing);
        auto* ps = fx->AddComponent<ParticleSystem>();
        ps->loop = false;
        ps->playOnAwake = false;
        // Nothing is emitted over time; the single Emit call below supplies the whole burst, and
        // maxParticles matches its count.
        ps->emissionRate = 0;
        ps->duration = 0.1f;
        ps->startSpeed = look.speed;
        ps->startSize = look.size;
        ps->startLifetime = look.lifetime;
        ps->gravityModifier = look.gravity;
        ps->shapeAngle = look.angle;
        ps->startColor = look.color;
        ps->simulationSpace = ParticleSystemSimulationSpace::World;
        ps->maxParticles = look.count;
        ps->Emit(look.count);
    }
    if (!fx) return nullptr;
    // Zero or a negative lifetime sets no timer, leaving removal to the limit above or to other
    // code.
    if (effectLifetime > 0) hf::Destroy(fx, effectLifetime);
    _live.emplace_back(fx);

    if (withSound) {
        const auto& clip = kind == ImpactKind::Sparks ? sparksSound : kind == ImpactKind::Blood ? bloodSound : dustSound;
        if (clip) AudioSource::PlayClipAtPoint(clip, at, soundVolume);
    }
    return fx;
}

}  // namespace hf
