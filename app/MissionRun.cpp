#include "app/MissionRun.h"
#include "app/ShotTrigger.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "app/GameWindow.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "app/Bot.h"
#include "enemies/NPCAttack.h"
#include "engine/kit/NpcAI.h"
#include "player/FPSPlayer.h"
#include "engine/ui/Selectable.h"

namespace hf::app {

void ApplyMissionSelection(const Options& o) {
    if (o.mode < 0) return;
    DataController::SetLastSelectedGameMode(o.mode);
    ApplicationController::SelectedLevel = o.level;
    DataController::SetLastSelectedLevel(o.level);
}

int KillAllEnemies() {
    std::vector<Ref<CharacterDamage>> live;
    for (RemoveTag* tag : FindObjectsOfType<RemoveTag>())
        if (auto* cd = tag->GetComponentInParent<CharacterDamage>(); cd && cd->hitPoints > 0) live.emplace_back(cd);
    GameObject* player = GameObject::FindWithTag("Player");
    if (!player) player = GameObject::FindWithTag("MainCamera");
    int killed = 0;
    for (auto& ref : live) {
        CharacterDamage* cd = ref.get();
        if (!cd || cd->hitPoints <= 0) continue;
        Vector3 from = player ? player->transform().position() : Vector3::zero();
        // Aimed at the body part that takes the most damage, as a marksman would.
        LocationDamage* best = nullptr;
        for (LocationDamage* part : cd->GetComponentsInChildren<LocationDamage>())
            if (!best || part->damageMultiplier > best->damageMultiplier) best = part;
        Vector3 at = best ? best->transform().position() : cd->transform().position();
        Vector3 dir = (at - from).normalized();
        float damage = cd->hitPoints * 4 + 1000;
        Transform* attacker = player ? &player->transform() : nullptr;
        if (best) best->ApplyDamage(damage, dir, from, attacker, true, false);
        else cd->ApplyDamage(damage, dir, from, attacker, true, false);
        if (cd->hitPoints <= 0) ++killed;
    }
    return killed;
}

void PrepareMission(const Options& o) {
    NPCAttack::damageScale = static_cast<float>(o.enemyDamageScale);
    // With every soldier killed on a timer the run is about the waves, not survival: the
    // soldiers still shoot, but the player cannot be worn down between two sweeps.
    if (o.killAllAfter > 0)
        if (FPSPlayer* p = FPSPlayer::instance()) p->invulnerable = true;
    if (o.autoplay) {
        auto* bot = GameObject::Create("Bot")->AddComponent<Bot>();
        bot->Seed(o.seed);
    }
}

namespace {
// A mission that ran out of time: where each soldier still alive stands and what it is doing,
// so a stuck one can be found in the level.
void LogLiveEnemies() {
    static const char* const kStates[] = {"patrol", "chase", "attack", "search"};
    for (RemoveTag* tag : FindObjectsOfType<RemoveTag>()) {
        CharacterDamage* cd = tag->GetComponentInParent<CharacterDamage>();
        if (!cd || cd->hitPoints <= 0) continue;
        Vector3 p = cd->transform().position();
        NpcAI* ai = cd->GetComponent<NpcAI>();
        char line[200];
        std::snprintf(line, sizeof line, "alive at timeout: %s at (%.1f, %.1f, %.1f), %s%s", cd->gameObject().name().c_str(), p.x,
                      p.y, p.z, ai ? kStates[static_cast<int>(ai->state()) & 3] : "no brain",
                      ai && !ai->isActiveAndEnabled() ? " (brain off)" : "");
        Log::Info(line);
    }
}

// The test switch inside a screenshot run, where the frame loop is not ours to step.
class KillSwitch : public Component {
public:
    double every = 0;
    double next = 0;
    void Update() override {
        if (every <= 0 || Time::timeAsDouble() < next) return;
        KillAllEnemies();
        next += every;
    }
};
}  // namespace

int RunMissionScreenshot(const Options& o) {
    AudioSystem::UseSilentDevice(true);
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
    MissionStats::Reset();
    PlayJournal::Reset();
    GameController::_gameStatus = GameStatus::INGAME;
    ApplyMissionSelection(o);
    std::string err;
    if (!SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) {
        Log::Error("Cannot load the gameplay scene: " + err);
        return 1;
    }
    PrepareMission(o);
    if (o.killAllAfter > 0) {
        auto* k = GameObject::Create("Kill switch")->AddComponent<KillSwitch>();
        k->every = k->next = o.killAllAfter;
    }
    ArmShotTrigger(o);
    return RunScreenshot(world, o.screenshot, o.frames > 0 ? o.frames : 1, o.width, o.height);
}

int RunMission(const Options& o) {
    // Sounds must end on the virtual clock, not a real device's, or replays would differ.
    AudioSystem::UseSilentDevice(true);
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
    MissionStats::Reset();
    PlayJournal::Reset();
    GameController::_gameStatus = GameStatus::INGAME;
    ApplyMissionSelection(o);

    bool ended = false;
    Connection endConn = GameController::gameEnded.Subscribe([&] { ended = true; });
    Connection statusLog = GameController::statusChanged.Subscribe([](GameStatus from, GameStatus to) {
        std::fprintf(stderr, "[%8.2fs] status %s -> %s\n", Time::time(), ToString(from), ToString(to));
    });
    auto wallStart = std::chrono::steady_clock::now();
    std::string err;
    if (!SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) {
        Log::Error("Cannot load the gameplay scene: " + err);
        return 1;
    }
    PrepareMission(o);
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int frames = 0;
    double nextKill = o.killAllAfter > 0 ? o.killAllAfter : -1;
    double cardSince = -1;
    // Game time stands still while a card or a panel freezes play, so the virtual clock's own
    // time caps the run too: a mission frozen for good ends as a timeout instead of hanging.
    const double unscaledCap = o.maxSeconds * 2 + 60;
    // --frames bounds the run as well (a load-time measurement runs one frame).
    while (!ended && Time::timeAsDouble() < o.maxSeconds && Time::unscaledTime() < unscaledCap &&
           (o.frames < 0 || frames < o.frames)) {
        if (!world.Step()) break;
        ++frames;
        // The tutorial's cards wait for the player: read each for a second, then go on (the
        // bot reads them itself).
        if (!o.autoplay) ReadTutorialCard(cardSince);
        if (nextKill > 0 && Time::timeAsDouble() >= nextKill) {
            int n = KillAllEnemies();
            if (n) std::fprintf(stderr, "[%8.2fs] killed %d enemies\n", Time::time(), n);
            nextKill += o.killAllAfter;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!ended) LogLiveEnemies();
    if (Bot* bot = FindObjectOfType<Bot>()) {
        const Bot::Tally& t = bot->tally();
        std::fprintf(stderr, "bot: %d shots beyond %.0f m (%d scoped), %d call-ins\n", t.farShots, bot->scopeBeyond,
                     t.farScopedShots, t.callIns);
    }
    InGameController* hud = InGameController::instance();
    const char* outcome = !ended ? "timeout" : (hud && hud->won()) ? "won" : "lost";
    MissionStats& s = MissionStats::Get();
    if (hud) s.missionTime = hud->_timer;
    nlohmann::json j;
    j["outcome"] = outcome;
    j["reward"] = s.reward;
    j["mission_time"] = s.missionTime;
    j["kills"] = s.kills;
    j["headshots"] = s.headshots;
    j["shots"] = s.shots;
    j["hits"] = s.hits;
    j["damage_taken"] = s.damageTaken;
    j["frames"] = frames;
    j["simulated_seconds"] = Time::timeAsDouble();
    j["wall_seconds"] = wall;
    j["load_seconds"] = loadSeconds;
    std::fprintf(stderr, "state hash %016llx\n", static_cast<unsigned long long>(world.StateHash()));
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace hf::app
