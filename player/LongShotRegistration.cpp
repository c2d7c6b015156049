/*
 * Tells the data registry which long-shot types exist and which of their members data can set. One
 * call does all the work: it first runs the loadout and sniper kit registrations, then adds the
 * ballistics and bullet-time types, the crosshair with its value structs and enums, and last the
 * scope and the replay presentation. Each entry ties a string key to a type, member or enumerator.
 */
#include "player/WeaponLoadout.h"
#include "player/LongShotRegistration.h"

#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/kit/BulletTimeCamera.h"
#include "engine/kit/ScopeView.h"
#include "engine/kit/SniperKit.h"
#include "engine/kit/TracerRenderer.h"
#include "player/Crosshair.h"
#include "player/LongShotPresentation.h"
#include "player/SniperAndBallisticsSystem.h"
#include "player/WeaponBallistics.h"

namespace hf {

void RegisterLongShotComponents() {
    RegisterWeaponLoadout();  // the shipped rifle carries its Armory tuning too
    RegisterSniperKitComponents();
    // The string is the key and the pointer is the member behind it. A member can be renamed
    // freely if its key stays the same; changing a key cuts off data that still uses the old one.
    Registry::Register<SniperAndBallisticsSystem>("SniperAndBallisticsSystem")
        .Field("BulletTimeVirtualTimescale", &SniperAndBallisticsSystem::BulletTimeVirtualTimescale)
        .Field("BulletTimeWaitBeforeResettingTimescale", &SniperAndBallisticsSystem::BulletTimeWaitBeforeResettingTimescale)
        .Field("BulletTimeWaitBeforeEnding", &SniperAndBallisticsSystem::BulletTimeWaitBeforeEnding)
        .Field("BulletTimeSkipPoint", &SniperAndBallisticsSystem::BulletTimeSkipPoint)
        .Field("m_zeroDistances", &SniperAndBallisticsSystem::m_zeroDistances)
        .Field("m_rayMask", &SniperAndBallisticsSystem::m_rayMask)
        .Field("m_fireTransform", &SniperAndBallisticsSystem::m_fireTransform)
        .Field("m_bulletTimeEnabled", &SniperAndBallisticsSystem::m_bulletTimeEnabled)
        .Field("m_btChance", &SniperAndBallisticsSystem::m_btChance)
        .Field("m_btMinDistance", &SniperAndBallisticsSystem::m_btMinDistance)
        .Field("m_currentZeroDistanceIndex", &SniperAndBallisticsSystem::m_currentZeroDistanceIndex);
    Registry::Register<BulletTimeTarget>("BulletTimeTarget").Field("m_isActive", &BulletTimeTarget::m_isActive);
    using M = MaterialTypeEnum;
    // The keys repeat the enumerators' spelling exactly, Metall and Folliage included, and data
    // has to use these same spellings.
    Registry::RegisterEnum<M>("MaterialTypeEnum", {{"Plaster", M::Plaster}, {"Metall", M::Metall}, {"Folliage", M::Folliage},
                                                   {"Rock", M::Rock}, {"Wood", M::Wood}, {"Brick", M::Brick}, {"Concrete", M::Concrete},
                                                   {"Dirt", M::Dirt}, {"Glass", M::Glass}, {"Water", M::Water}});
    Registry::Register<MaterialType>("MaterialType").Field("TypeOfMaterial", &MaterialType::TypeOfMaterial);
    Registry::Register<MuzzlePosition>("MuzzlePosition");
    Registry::Register<BulletRotator>("BulletRotator")
        .Field("m_visuals1", &BulletRotator::m_visuals1)
        .Field("m_rotateSpeed", &BulletRotator::m_rotateSpeed);
    Registry::Register<WeaponBallistics>("WeaponBallistics")
        .Field("bulletProfile", &WeaponBallistics::bulletProfile)
        .Field("bulletTimeBullet", &WeaponBallistics::bulletTimeBullet)
        .Field("shotOrigin", &WeaponBallistics::shotOrigin);

    Registry::RegisterStruct<CrosshairSpread>("CrosshairSpread")
        .Field("value", &CrosshairSpread::value)
        .Field("speed", &CrosshairSpread::speed);
    using S = ControllerState;
    // Registered as flags and not as a plain enum because states combine as bits: Walking with
    // Zooming is 2 + 256 = 258, which matches no single enumerator. None is 0, and All is -1,
    // which has every bit set.
    Registry::RegisterFlags<S>("ControllerState", {{"None", S::None}, {"Idle", S::Idle}, {"Walking", S::Walking}, {"Running", S::Running},
                                                   {"Sprinting", S::Sprinting}, {"Jumped", S::Jumped}, {"InAir", S::InAir},
                                                   {"Crouched", S::Crouched}, {"Climbing", S::Climbing}, {"Zooming", S::Zooming},
                                                   {"HitMark", S::HitMark}, {"All", S::All}});
    using F = Crosshair::SpreadUpdateFunction;
    Registry::RegisterEnum<F>("SpreadUpdateFunction",
                              {{"Static", F::Static}, {"SmoothStep", F::SmoothStep}, {"Lerp", F::Lerp}, {"MoveTowerds", F::MoveTowerds}});
    Registry::RegisterStruct<CrosshairState>("CrosshairState")
        .Field("state", &CrosshairState::state)
        .Field("crosshairSpread", &CrosshairState::crosshairSpread);
    // Three keys differ from their members: crosshairPreset, hitPreset and killPreset fill
    // crosshairPresetName, hitPresetName and killPresetName, so searching the code for the key
    // alone does not lead to the member.
    Registry::Register<Crosshair>("Crosshair")
        .Field("crosshairPreset", &Crosshair::crosshairPresetName)
        .Field("crosshairStates", &Crosshair::crosshairStates)
        .Field("fireSpread", &Crosshair::fireSpread)
        .Field("hitPreset", &Crosshair::hitPresetName)
        .Field("hitSpread", &Crosshair::hitSpread)
        .Field("hitHideValue", &Crosshair::hitHideValue)
        .Field("killPreset", &Crosshair::killPresetName)
        .Field("killSpread", &Crosshair::killSpread)
        .Field("killHideValue", &Crosshair::killHideValue)
        .Field("spreadUpdateFunction", &Crosshair::spreadUpdateFunction)
        .Field("crosshairPart", &Crosshair::crosshairPart);
    // SniperScope declares no fields of its own and just forwards IScopeView calls to ScopeView,
    // so its entry names that base and adds nothing.
    Registry::Register<SniperScope>("SniperScope").Base<ScopeView>();
    // The scope may be left unset, since it is then looked up in the scene. The camera and tracer
    // have no such fallback: if one is unset, the replay runs without that part.
    Registry::Register<LongShotPresentation>("LongShotPresentation")
        .Field("bulletTimeCamera", &LongShotPresentation::bulletTimeCamera)
        .Field("tracer", &LongShotPresentation::tracer)
        .Field("scope", &LongShotPresentation::scope);
}

}  // namespace hf
