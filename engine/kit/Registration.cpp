/*
 * Loads the game's kit settings, then enters the kit's component types in the Registry, so that
 * types and the listed members can be found by text name. Each entry is one chained expression:
 * the template argument fixes the C++ type, the string names it, and the calls after it tie
 * further names to member pointers. The settings come first, the types follow one by one, and the
 * player's own components come last through a separate function. The code keeps no state of its
 * own; what it produces lives in the Registry and the kit configuration.
 */
#include "engine/audio/AudioClip.h"
#include "engine/core/Messages.h"
#include <filesystem>

#include "engine/data/Content.h"
#include "engine/data/Registry.h"
#include "engine/kit/BodyRemover.h"
#include "engine/kit/CarController.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/Kit.h"
#include "engine/kit/KitConfig.h"
#include "engine/kit/NavigationMarkers.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/PlayerKit.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/kit/WeaponPickup.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/Camera.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

// Runs straight through with no guard against a second call, so a repeat would load the settings
// and make each registration again. To expose a new member of a type, add a Field to that type's
// chain; a member left out of the chain gets no name here. Range comes directly after the Field it
// bounds, so keep the two together when moving or inserting entries.
void RegisterKitComponents() {
    // The game's names for its player and inputs; a broken file stops the game at start with
    // the reason, rather than leaving the player deaf to a key.
    const std::filesystem::path settings = Content::Path("config/kit.json");
    // Handed to LoadKitConfig by address to receive the reason for a failure, and read only when
    // that call returns false.
    std::string error;
    // The order of the two tests matters. With no settings file the first is false, the load is
    // skipped and start-up goes on without an error. With a file that loads, nothing is reported.
    // Only a file that is there and fails to load reaches ReportFatal, so a game may leave the
    // file out but may not ship a broken one.
    if (std::filesystem::exists(settings) && !LoadKitConfig(settings.string(), &error)) Content::ReportFatal(error);

    // The compiler checks the member pointer but not the string beside it. Renaming the C++ member
    // stops the build here, while a changed or misspelt string still compiles and breaks whatever
    // looks the member up by its old name.
    Registry::Register<WaypointGroup>("WaypointGroup")
        .Field("m_WaypointType", &WaypointGroup::m_WaypointType)
        .Field("loop", &WaypointGroup::loop);

    // The strings copy the members' spelling exactly, mixed capitals included: Paratroopers and
    // AnimatorComponent start with a capital, agent and vocalFx do not. Tidying the case would
    // change the registered names.
    Registry::Register<NpcAI>("NpcAI")
        .Field("factionNum", &NpcAI::factionNum)
        .Field("huntPlayer", &NpcAI::huntPlayer)
        .Field("ignoreFriendlyFire", &NpcAI::ignoreFriendlyFire)
        .Field("waypointGroup", &NpcAI::waypointGroup)
        .Field("walkSpeed", &NpcAI::walkSpeed)
        .Field("runSpeed", &NpcAI::runSpeed)
        .Field("waypointPause", &NpcAI::waypointPause)
        .Field("sightRange", &NpcAI::sightRange)
        .Field("fieldOfView", &NpcAI::fieldOfView)
        .Field("sightInterval", &NpcAI::sightInterval)
        .Field("searchTime", &NpcAI::searchTime)
        .Field("turnSpeed", &NpcAI::turnSpeed)
        .Field("attackRange", &NpcAI::attackRange)
        .Field("attackPause", &NpcAI::attackPause)
        .Field("eyeHeight", &NpcAI::eyeHeight)
        .Field("searchMask", &NpcAI::searchMask)
        .Field("objectWithAnims", &NpcAI::objectWithAnims)
        .Field("followOnUse", &NpcAI::followOnUse)
        .Field("followDistance", &NpcAI::followDistance)
        .Field("targetEyeHeight", &NpcAI::targetEyeHeight)
        .Field("Paratroopers", &NpcAI::Paratroopers)
        .Field("playerObj", &NpcAI::playerObj)
        .Field("agent", &NpcAI::agent)
        .Field("AnimatorComponent", &NpcAI::AnimatorComponent)
        .Field("NPCAttackComponent", &NpcAI::NPCAttackComponent)
        .Field("CharacterDamageComponent", &NpcAI::CharacterDamageComponent)
        .Field("vocalFx", &NpcAI::vocalFx);

    // Registered by name alone: the type becomes known to the Registry, but this entry exposes
    // none of its members.
    Registry::Register<NpcRegistry>("NpcRegistry");
    // The two counts and the delay share the bounds 0 to 1e5, that is 100000, so a value of -1
    // lies outside them and 0 is still within. The other fields carry no bounds.
    Registry::Register<NpcSpawner>("NpcSpawner")
        .Field("NPCPrefab", &NpcSpawner::NPCPrefab)
        .Field("NpcsToSpawn", &NpcSpawner::NpcsToSpawn).Range(0, 1e5)
        .Field("maxActiveNpcs", &NpcSpawner::maxActiveNpcs).Range(0, 1e5)
        .Field("spawnDelay", &NpcSpawner::spawnDelay).Range(0, 1e5)
        .Field("pauseSpawning", &NpcSpawner::pauseSpawning)
        .Field("huntPlayer", &NpcSpawner::huntPlayer)
        .Field("unlimitedSpawning", &NpcSpawner::unlimitedSpawning)
        .Field("spawnPoints", &NpcSpawner::spawnPoints)
        .Field("spawnParent", &NpcSpawner::spawnParent);

    Registry::Register<BodyRemover>("BodyRemover")
        .Field("bodyStayTime", &BodyRemover::bodyStayTime)
        .Field("sinkTime", &BodyRemover::sinkTime)
        .Field("sinkDepth", &BodyRemover::sinkDepth);
    // Method registers a member function under a name, next to the data fields. Renaming
    // PickUpItem in C++ needs only the pointer changed, as long as the string stays the same for
    // those who use it.
    Registry::Register<WeaponPickup>("WeaponPickup")
        .Field("weaponNumber", &WeaponPickup::weaponNumber)
        .Field("ammo", &WeaponPickup::ammo)
        .Field("removeOnUse", &WeaponPickup::removeOnUse)
        .Method("PickUpItem", &WeaponPickup::PickUpItem);

    Registry::Register<NavigationMarker>("NavigationMarker")
        .Field("color", &NavigationMarker::color)
        .Field("offset", &NavigationMarker::offset)
        .Field("showOffscreen", &NavigationMarker::showOffscreen)
        .Field("maxDistance", &NavigationMarker::maxDistance);
    // offscreenIndicators belongs to the display and showOffscreen to the single marker; they are
    // separate members, registered on separate types.
    Registry::Register<NavigationMarkerDisplay>("NavigationMarkerDisplay")
        .Field("offscreenIndicators", &NavigationMarkerDisplay::offscreenIndicators)
        .Field("panelVisible", &NavigationMarkerDisplay::panelVisible)
        .Field("markerSize", &NavigationMarkerDisplay::markerSize)
        .Field("arrowSize", &NavigationMarkerDisplay::arrowSize)
        .Field("edgePadding", &NavigationMarkerDisplay::edgePadding)
        .Field("camera", &NavigationMarkerDisplay::camera);

    // The driving inputs and engineRunning are registered in the same way as the tuning values
    // such as motorForce, so they too can be reached by name.
    Registry::Register<CarController>("CarController")
        .Field("fuelInput", &CarController::fuelInput)
        .Field("steerInput", &CarController::steerInput)
        .Field("brakeInput", &CarController::brakeInput)
        .Field("engineRunning", &CarController::engineRunning)
        .Field("motorForce", &CarController::motorForce)
        .Field("brakeForce", &CarController::brakeForce)
        .Field("maxSpeed", &CarController::maxSpeed)
        .Field("maxSteerAngle", &CarController::maxSteerAngle)
        .Field("wheelBase", &CarController::wheelBase)
        .Field("sideGrip", &CarController::sideGrip)
        .Field("body", &CarController::body);
    Registry::Register<CarNavigator>("CarNavigator")
        .Field("route", &CarNavigator::route)
        .Field("target", &CarNavigator::target)
        .Field("waypointRadius", &CarNavigator::waypointRadius)
        .Field("repathInterval", &CarNavigator::repathInterval)
        .Field("useNavMesh", &CarNavigator::useNavMesh);
    Registry::Register<CarAIDriver>("CarAIDriver")
        .Field("controller", &CarAIDriver::controller)
        .Field("navigator", &CarAIDriver::navigator)
        .Field("stopDistance", &CarAIDriver::stopDistance)
        .Field("cornerSpeed", &CarAIDriver::cornerSpeed)
        .Field("steerGain", &CarAIDriver::steerGain);

    // Goes through RegisterStruct, not the Register call used for the components, though its
    // fields are named in the same way.
    Registry::RegisterStruct<PathEvent>("PathEvent")
        .Field("pointIndex", &PathEvent::pointIndex)
        .Field("message", &PathEvent::message)
        .Field("receiver", &PathEvent::receiver);
    Registry::Register<SplinePathMover>("SplinePathMover")
        .Field("pathRoot", &SplinePathMover::pathRoot)
        .Field("points", &SplinePathMover::points)
        .Field("speed", &SplinePathMover::speed)
        .Field("loop", &SplinePathMover::loop)
        .Field("closed", &SplinePathMover::closed)
        .Field("orientToPath", &SplinePathMover::orientToPath)
        .Field("playOnStart", &SplinePathMover::playOnStart)
        .Field("startDistance", &SplinePathMover::startDistance)
        .Field("events", &SplinePathMover::events);

    // Only hitPoints has bounds, from 0 to one billion; the remaining fields are registered
    // without a range.
    Registry::Register<ExplosiveObject>("ExplosiveObject")
        .Field("hitPoints", &ExplosiveObject::hitPoints).Range(0, 1e9)
        .Field("explosionRadius", &ExplosiveObject::explosionRadius)
        .Field("explosionDamage", &ExplosiveObject::explosionDamage)
        .Field("explosionForce", &ExplosiveObject::explosionForce)
        .Field("upwardsModifier", &ExplosiveObject::upwardsModifier)
        .Field("damageMask", &ExplosiveObject::damageMask)
        .Field("explosionEffect", &ExplosiveObject::explosionEffect)
        .Field("effectLifetime", &ExplosiveObject::effectLifetime)
        .Field("explosionSound", &ExplosiveObject::explosionSound)
        .Field("soundVolume", &ExplosiveObject::soundVolume)
        .Field("destroyOnExplode", &ExplosiveObject::destroyOnExplode)
        .Field("damageIsPlayer", &ExplosiveObject::damageIsPlayer);

    // Part of the kit's registration: without this call, running this function would leave out the
    // types registered there. It comes after the settings are loaded, so they are already in place
    // when it runs.
    RegisterPlayerKitComponents();
}

}  // namespace hf
