/*
 * Fixes the numeric values of the status, mode, scene and reward enumerations.
 */
#pragma once
// Enumerations shared across the game.

namespace hf {

enum class GameStatus { MENU = 0, PAUSED = 1, INGAME = 2, STARTING = 3, GAMEOVER = 4, CINEMATICS = 5 };

enum class GameMode { compaign = 0, sniper = 1, zombie = 2, survival = 3 };

// GameController casts these to the scene number it loads, so the values matter.
enum class Scenes { Splash = 0, Mainmenu = 1, Gameplay = 2 };

enum class RewardTriggers {
    UpgradeGun = 0,
    RefillEnergy = 1,
    Airstrike = 2,
    Airsupport = 3,
    Infantary = 4,
    Airdrop = 5,
    HealthKit = 6,
    ExtraRocket = 7,
    ExtraReload = 8,
    DoubleReward = 9,
};

const char* ToString(GameStatus s);

}  // namespace hf
