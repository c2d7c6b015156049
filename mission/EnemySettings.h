#pragma once
// How hard a level's enemies fight, set per level on its LevelController ("EnemySettings");
// every value left out keeps what the soldier templates say.
#include <algorithm>

namespace hf {

struct EnemySettings {
    float Accuracy = -1;      // 0 (wild) .. 1 (dead on); below 0: the template's own scatter
    float Damage = 1;         // factor on every soldier's damage
    float HitPoints = 1;      // factor on every soldier's starting hit points
    float ReactionTime = -1;  // s from spotting the player to the first burst; below 0: the template's
    int BurstLength = -1;     // rounds per burst; below 1: the template's

    // Scatter, in metres either side of the aim point, for an accuracy: 0.5 m (the templates'
    // own) is an accuracy of 2/3.
    static float Inaccuracy(float accuracy) { return 0.1f + 1.2f * (1.0f - std::clamp(accuracy, 0.0f, 1.0f)); }
};

// The settings of the level in play; the defaults (today's enemies) when there is none.
const EnemySettings& CurrentEnemySettings();

}  // namespace hf
