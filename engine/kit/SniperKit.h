#pragma once
// The sniper kit: bullet profiles, the scope view, the bullet-time camera and the tracer.
namespace hf {

// Registers ScopeView, BulletTimeCamera and TracerRenderer with the data registry.
void RegisterSniperKitComponents();

}  // namespace hf
