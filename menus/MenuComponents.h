#pragma once
// Registers the sound controllers, the ads and the reward buttons.
namespace hf {
void RegisterMenuComponents();
}  // namespace hf
