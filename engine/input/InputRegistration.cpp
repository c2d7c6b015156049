/*
 * Registers the two on-screen control components with the type registry: both get the same block
 * of shared fields, then each adds its own.
 */
#include "engine/data/Registry.h"
#include "engine/input/TouchControls.h"

namespace hf {

namespace {
// Fields every on-screen control shares, registered on each concrete type.
template <typename T>
TypeBuilder<T> WithControlFields(TypeBuilder<T> b) {
    // The template keyword is needed because the type of b depends on T; without it the compiler
    // would read the < after Field as less-than.
    b.template Field<std::string>("control", &T::control)
        .template Field<Vector2>("anchor", &T::anchor)
        .template Field<Vector2>("position", &T::position)
        .template Field<Vector2>("referenceResolution", &T::referenceResolution)
        .template Field<float>("matchWidthOrHeight", &T::matchWidthOrHeight)
        .template Field<Color>("color", &T::color)
        .template Field<Color>("activeColor", &T::activeColor)
        .template Field<bool>("showWithoutTouchscreen", &T::showWithoutTouchscreen);
    return b;
}
}  // namespace

void RegisterInputComponents() {
    // The helper returns the builder, so the type's own fields chain onto the shared ones.
    WithControlFields(Registry::Register<TouchStick>("TouchStick"))
        .Field("radius", &TouchStick::radius)
        .Field("deadZone", &TouchStick::deadZone)
        .Field("hitScale", &TouchStick::hitScale)
        .Field("floating", &TouchStick::floating)
        .Field("area", &TouchStick::area);
    WithControlFields(Registry::Register<TouchButton>("TouchButton"))
        .Field("size", &TouchButton::size)
        .Field("label", &TouchButton::label);
}

}  // namespace hf
