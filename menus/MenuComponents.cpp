/*
 * Forwards one registration call to the sound and ad components.
 */
#include "menus/MenuComponents.h"

#include "menus/Ads.h"
#include "menus/SoundPools.h"

namespace hf {

void RegisterMenuComponents() {
    RegisterSoundComponents();
    RegisterAdComponents();
}

}  // namespace hf
