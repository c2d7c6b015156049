#pragma once
// The gameplay kit: small general behaviours the game builds on (NPC brains and spawners,
// corpses and dropped weapons, markers, vehicles, path movers, explosives).
namespace hf {

// Registers the kit's components and structs with the data registry, and its messages.
void RegisterKitComponents();

}  // namespace hf
