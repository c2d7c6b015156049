/*
 * Describes the animation data types to the data registry, pairing a text name with each bound
 * member so that scenes and templates can carry curves, gradients, clips and controllers as data.
 * Types are registered by two functions, and the second starts by calling the first. Within each,
 * the small pieces come ahead of what is built from them: keys before curves and channels, states
 * before the controller, and the Animator last. Nothing is evaluated or played here, and the only
 * effect is on the registry's shared tables.
 */
#include "engine/anim/Animator.h"
#include "engine/anim/Curve.h"
#include "engine/anim/Motion.h"
#include "engine/data/Registry.h"

namespace hf {

// Curve.h names RegisterFxComponents as a second caller, so this body can run more than once in a
// process; whatever is added here has to bear being registered again.
void RegisterCurveTypes() {
    // The quoted names are independent of the C++ identifiers. Renaming a member leaves its data
    // name alone, while editing a string changes the name that existing data must use.
    Registry::RegisterStruct<Keyframe>("Keyframe")
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);
    // Pairs are listed by hand, so a mode added to the enum has no text name until it is added
    // here as well.
    Registry::RegisterEnum<WrapMode>("WrapMode", {{"Clamp", WrapMode::Clamp}, {"Loop", WrapMode::Loop}, {"PingPong", WrapMode::PingPong}});
    Registry::RegisterEnum<GradientMode>("GradientMode", {{"Blend", GradientMode::Blend}, {"Fixed", GradientMode::Fixed}});
    // Not a curve type: it sits here with the other enums, and RegisterAnimComponents gets it
    // through its call to this function.
    Registry::RegisterEnum<AnimatorUpdateMode>("AnimatorUpdateMode",
                                               {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
    // Binds the key vector itself, not AddKey, so nothing sorts on this path: keys written with
    // times 1.0 then 0.5 stay in that order.
    Registry::RegisterStruct<AnimationCurve>("AnimationCurve")
        .Field("keys", &AnimationCurve::keys)
        .Field("preWrapMode", &AnimationCurve::preWrapMode)
        .Field("postWrapMode", &AnimationCurve::postWrapMode);
    Registry::RegisterStruct<GradientColorKey>("GradientColorKey")
        .Field("color", &GradientColorKey::color)
        .Field("time", &GradientColorKey::time);
    Registry::RegisterStruct<GradientAlphaKey>("GradientAlphaKey")
        .Field("alpha", &GradientAlphaKey::alpha)
        .Field("time", &GradientAlphaKey::time);
    // Binds both key lists directly, without going through SetKeys.
    Registry::RegisterStruct<Gradient>("Gradient")
        .Field("colorKeys", &Gradient::colorKeys)
        .Field("alphaKeys", &Gradient::alphaKeys)
        .Field("mode", &Gradient::mode);
}

void RegisterAnimComponents() {
    // Runs first so the update mode names exist before the Animator's updateMode field is bound
    // below.
    RegisterCurveTypes();

    Registry::RegisterStruct<AnimationKey>("AnimationKey")
        .Field("time", &AnimationKey::time)
        .Field("value", &AnimationKey::value);
    Registry::RegisterStruct<AnimationChannel>("AnimationChannel")
        .Field("path", &AnimationChannel::path)
        .Field("property", &AnimationChannel::property)
        .Field("keys", &AnimationChannel::keys)
        .Field("smooth", &AnimationChannel::smooth);
    Registry::RegisterStruct<AnimationClip>("AnimationClip").Field("channels", &AnimationClip::channels);
    Registry::RegisterStruct<AnimationEvent>("AnimationEvent")
        .Field("time", &AnimationEvent::time)
        .Field("function", &AnimationEvent::function)
        .Field("stringParameter", &AnimationEvent::stringParameter)
        .Field("floatParameter", &AnimationEvent::floatParameter)
        .Field("intParameter", &AnimationEvent::intParameter);
    Registry::RegisterStruct<AnimatorParameter>("AnimatorParameter")
        .Field("name", &AnimatorParameter::name)
        .Field("type", &AnimatorParameter::type)
        .Field("defaultValue", &AnimatorParameter::defaultValue);
    Registry::RegisterStruct<AnimatorTransition>("AnimatorTransition")
        .Field("to", &AnimatorTransition::to)
        .Field("conditions", &AnimatorTransition::conditions)
        .Field("hasExitTime", &AnimatorTransition::hasExitTime)
        .Field("exitTime", &AnimatorTransition::exitTime)
        .Field("duration", &AnimatorTransition::duration)
        .Field("offset", &AnimatorTransition::offset)
        .Field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);
    Registry::RegisterStruct<AnimatorState>("AnimatorState")
        .Field("name", &AnimatorState::name)
        .Field("motion", &AnimatorState::motion)
        .Field("clip", &AnimatorState::clip)
        .Field("length", &AnimatorState::length)
        .Field("speed", &AnimatorState::speed)
        .Field("loop", &AnimatorState::loop)
        .Field("transitions", &AnimatorState::transitions)
        .Field("events", &AnimatorState::events);
    Registry::RegisterStruct<AnimatorController>("AnimatorController")
        .Field("name", &AnimatorController::name)
        .Field("parameters", &AnimatorController::parameters)
        .Field("states", &AnimatorController::states)
        .Field("anyStateTransitions", &AnimatorController::anyStateTransitions)
        .Field("defaultState", &AnimatorController::defaultState);

    // Goes through Register, where the plain data types above use RegisterStruct. Only these five
    // settings are bound; a new Animator member needs its own Field to be reachable by name.
    Registry::Register<Animator>("Animator")
        .Field("controller", &Animator::controller)
        .Field("speed", &Animator::speed)
        .Field("applyRootMotion", &Animator::applyRootMotion)
        .Field("updateMode", &Animator::updateMode)
        .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable);

}

}  // namespace hf
