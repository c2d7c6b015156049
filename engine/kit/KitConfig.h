#pragma once
// What the kit must know of the game that uses it: the tag its player object carries and the
// names of the inputs the player behaviours read. The kit names none of them itself; they are
// the game's settings, read from content/config/kit.json when the kit registers (or given by
// ConfigureKit). An empty input name is an input the game does not have: never held, never
// pressed, zero on its axis; an empty tag, a game without a player to head for.
#include <string>
#include <vector>

namespace hf {

class GameObject;

struct KitInputNames {
    // Walking: buttons per direction plus a stick axis each way.
    std::string forward, back, left, right, moveX, moveY;
    std::string jump, crouch, prone, leanLeft, leanRight;
    // Looking: mouse axes plus stick axes (in stick units, scaled by the frame time).
    std::string lookX, lookY, stickLookX, stickLookY;
    std::string toggleCamera;
    std::string fire, reload, fireMode;
    std::string nextWeapon, previousWeapon;
    std::vector<std::string> selectWeapon;  // the weapon slots' buttons, first slot first
};

struct KitConfig {
    std::string playerTag;  // what enemies and vehicles head for when given no target
    KitInputNames input;
};

const KitConfig& KitSettings();
void ConfigureKit(KitConfig config);
// Reads {"playerTag": "...", "inputs": {"fire": "...", "selectWeapon": ["..."], ...}}. False
// (and *error naming the file and the field) on a missing or malformed file or an unknown
// field; nothing is changed then.
bool LoadKitConfig(const std::string& jsonPath, std::string* error = nullptr);

// The active object with the game's player tag, if the game names one.
GameObject* FindPlayer();

// The named input as the input system has it; false or 0 for an empty name.
bool KitButton(const std::string& name);
bool KitButtonDown(const std::string& name);
float KitAxisRaw(const std::string& name);

}  // namespace hf
