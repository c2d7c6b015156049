#pragma once
// Registers energy, inventory and shop, and the tutorial.
namespace hf {
void RegisterEconomyComponents();
}  // namespace hf
