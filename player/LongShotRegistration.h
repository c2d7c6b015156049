#pragma once
namespace hf {

// Registers the long-shot components (ballistic flight and bullet time, the crosshair, the
// weapon hook) and the sniper kit's with the data registry.
void RegisterLongShotComponents();

}  // namespace hf
