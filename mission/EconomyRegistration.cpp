/*
 * Registers the energy, inventory and tutorial components in one call by forwarding to their own
 * functions.
 */
#include "mission/EconomyRegistration.h"

#include "mission/EnergySystem.h"
#include "mission/Inventory.h"
#include "mission/TutorialController.h"

namespace hf {

void RegisterEconomyComponents() {
    RegisterEnergyComponents();
    RegisterInventoryComponents();
    RegisterTutorialComponents();
}

}  // namespace hf
