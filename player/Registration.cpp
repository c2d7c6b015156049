/*
 * Binds the player's component types, with the fields and methods they expose, to string names in
 * the engine's registry. The weapon loadout goes first, then the types listed here, then the
 * input, camera feedback and rocket groups through their own functions. The names are plain
 * strings paired with member pointers, so renaming a member in C++ leaves its registered name as
 * it was, while editing a string breaks whatever looks the member up by it.
 */
#include "engine/audio/AudioClip.h"
#include "engine/core/Messages.h"
#include "engine/data/Registry.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "player/CameraFeedback.h"
#include "player/FPSPlayer.h"
#include "player/InputControl.h"
#include "player/Rockets.h"
#include "player/WeaponLoadout.h"

namespace hf {

void RegisterPlayerComponents() {
    RegisterWeaponLoadout();
    using P = FPSPlayer;
    // The member addresses are taken outside the class, so a field must be accessible from here to
    // be listed. Running state that the rocket code reads, such as input, zoomed and PlayerisDead,
    // is not bound to a name here.
    Registry::Register<P>("FPSPlayer")
        .Order(-100)
        .Field("showHpUnderZero", &P::showHpUnderZero)
        .Field("invulnerable", &P::invulnerable)
        .Field("regenerateHealth", &P::regenerateHealth)
        .Field("maxRegenHealth", &P::maxRegenHealth)
        .Field("healthRegenDelay", &P::healthRegenDelay)
        .Field("healthRegenRate", &P::healthRegenRate)
        .Field("HealthSlider", &P::HealthSlider)
        .Field("HealthText", &P::HealthText)
        .Field("DamageIndicator", &P::DamageIndicator)
        .Field("painLittle", &P::painLittle)
        .Field("painBig", &P::painBig)
        .Field("die", &P::die)
        .Field("hitMarker", &P::hitMarker)
        .Field("enterBulletTimeFx", &P::enterBulletTimeFx)
        .Field("exitBulletTimeFx", &P::exitBulletTimeFx)
        .Field("painScreenKickAmt", &P::painScreenKickAmt)
        .Field("allowBulletTime", &P::allowBulletTime)
        .Field("bulletTimeSpeed", &P::bulletTimeSpeed)
        .Field("sloMoMoveSpeed", &P::sloMoMoveSpeed)
        .Field("zoomDelay", &P::zoomDelay)
        .Field("dzAiming", &P::dzAiming)
        .Field("reachDistance", &P::reachDistance)
        .Field("rayMask", &P::rayMask)
        .Field("NPCMask", &P::NPCMask)
        .Field("blockParticles", &P::blockParticles)
        .Field("blockParticlesPos", &P::blockParticlesPos)
        .Field("removePrefabRoot", &P::removePrefabRoot)
        .Field("FPSWalker", &P::FPSWalker)
        .Field("PlayerWeapons", &P::PlayerWeapons)
        .Field("mouseLook", &P::mouseLook)
        .Field("cameraControl", &P::cameraControl)
        .Field("mainCamera", &P::mainCamera)
        .Method("Die", &P::Die);
    Registry::Register<SetPlayer>("SetPlayer")
        .Field("playerTransform", &SetPlayer::playerTransform)
        .Field("PlayerBody", &SetPlayer::PlayerBody)
        .Field("PlayerCamera", &SetPlayer::PlayerCamera);
    Registry::Register<EdgeClimbTriggerActivate>("EdgeClimbTriggerActivate")
        .Field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate);
    // This type and the next are registered by name alone, with no fields or methods.
    Registry::Register<FPSPlayerSa>("FPSPlayerSa");
    Registry::Register<TpsBodyTag>("TpsBodyTag");
    // Each of these groups keeps its own list, so a new rocket component belongs in
    // RegisterRocketComponents.
    RegisterInputControlComponents();
    RegisterCameraFeedbackComponents();
    RegisterRocketComponents();
}

}  // namespace hf
