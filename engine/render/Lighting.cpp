/*
 * Enters lights and render settings in the current RenderPipeline while they are enabled, and
 * resolves the settings in force into a plain copy for reading.
 */
#include "engine/render/Lighting.h"

#include "engine/render/Renderer.h"

namespace hf {

Vector3 Light::direction() const { return transform().forward(); }

void Light::OnEnable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Add(this);
}

void Light::OnDisable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Remove(this);
}

void RenderSettings::OnEnable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Add(this);
}

void RenderSettings::OnDisable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Remove(this);
}

RenderSettings::Values RenderSettings::Active() {
    // Never enabled here, so it does not enter the pipeline; it only supplies the field defaults.
    static const RenderSettings defaults;
    const RenderPipeline* p = RenderPipeline::Current();
    const RenderSettings* s = p ? p->activeSettings() : nullptr;
    if (!s) s = &defaults;
    const bool hemi = s->ambientMode == AmbientMode::Hemisphere;
    // The braces fill Values by position, so this order must match its declaration.
    return {s->ambientLight, s->fogColor, s->skyColor, s->horizonColor,
            hemi ? s->ambientSkyColor : s->ambientLight, hemi ? s->ambientGroundColor : s->ambientLight,
            s->exposure, s->sunDisc, s->fog, s->fogMode, s->fogDensity, s->fogStartDistance, s->fogEndDistance};
}

}  // namespace hf
