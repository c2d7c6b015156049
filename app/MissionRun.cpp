#include "app/MissionRun.h"
#include "app/ShotTrigger.h"
#include "app/Recording.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "app/GameWindow.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/physics/Physics.h"
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Level.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "mission/StateHash.h"
#include "app/Bot.h"
#include "enemies/NPCAttack.h"
#include "engine/kit/NpcAI.h"
#include "player/FPSPlayer.h"
#include "engine/ui/Selectable.h"

namespace hf::app {

namespace {
const char* const kModeNames[] = {"campaign", "sniper", "zombie", "survival"};

// The Levels list of the first level manager in a scene description (depth is bounded by the
// JSON reader).
int LevelsIn(const nlohmann::json& j) {
    if (j.is_object()) {
        auto type = j.find("type");
        auto levels = j.find("Levels");
        if (type != j.end() && *type == "LevelManager" && levels != j.end() && levels->is_array())
            return static_cast<int>(levels->size());
        for (const auto& v : j)
            if (int n = LevelsIn(v); n >= 0) return n;
    } else if (j.is_array()) {
        for (const auto& v : j)
            if (int n = LevelsIn(v); n >= 0) return n;
    }
    return -1;
}
}  // namespace

int LevelCountOfMode(int mode, std::string* error) {
    const std::string rel = SceneManager::ScenePathByBuildIndex(mode + 3);
    if (rel.empty()) {
        *error = "mode " + std::to_string(mode) + " has no environment scene in the build list";
        return -1;
    }
    const std::filesystem::path file = Content::Path("scenes") / rel;
    std::string text, why;
    nlohmann::json doc;
    if (!Content::ReadText(file, text, &why) || !ParseJsonText(text, doc, why)) {
        *error = "the environment scene of mode " + std::to_string(mode) + " cannot be read: " + why;
        return -1;
    }
    const int n = LevelsIn(doc);
    if (n <= 0) *error = "the environment scene " + file.string() + " lists no levels";
    return n > 0 ? n : -1;
}

bool CheckMissionSelection(const Options& o, std::string* error, bool* unusable) {
    *unusable = false;
    if (o.mode < 0) return true;
    std::string why;
    const int levels = LevelCountOfMode(o.mode, &why);
    if (levels < 0) {
        *unusable = true;
        *error = "cannot open a mission of mode " + std::to_string(o.mode) + ": " + why;
        return false;
    }
    if (o.level >= levels) {
        *error = "--level " + std::to_string(o.level) + " is not a level of mode " + std::to_string(o.mode) + " (" +
                 kModeNames[o.mode] + "): its levels are " +
                 (levels == 1 ? "0 only" : "0 to " + std::to_string(levels - 1));
        return false;
    }
    return true;
}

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
        GameObject* player = GameObject::Create("Bot");
        // A replay's input stands in for the bot's decisions, made at the same point of each frame.
        if (MissionInput::Get().mode() == MissionInput::Mode::Replay) {
            player->AddComponent<InputReplayer>();
        } else {
            auto* bot = player->AddComponent<Bot>();
            bot->Seed(o.seed);
            bot->SetSkill(o.botSkill);
        }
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

bool WriteJournal(const std::filesystem::path& file) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [kind, n] : PlayJournal::Counts()) j[kind] = n;
    // Absent means none; this one is asked for by name, so it is always written.
    j["shots_by_dead"] = PlayJournal::CountOf("shots_by_dead");
    std::ofstream out(file, std::ios::trunc);
    out << j.dump(1) << "\n";
    out.close();
    if (!out) {
        Log::Error("Cannot write the play journal to " + file.string());
        return false;
    }
    return true;
}

namespace {
// When each kill fell on the mission's clock, for the share of time spent waiting.
struct KillTimes {
    int seen = 0;
    std::vector<double> times;
};
void NoteKills(KillTimes& k) {
    const int now = MissionStats::Get().kills;
    InGameController* hud = InGameController::instance();
    if (now < k.seen) k.times.clear();  // the stats were reset: a new mission
    for (int i = k.seen; i < now; ++i) k.times.push_back(hud ? hud->_timer : Time::timeAsDouble());
    k.seen = now;
}
}  // namespace

double DeadTimeShare(const std::vector<double>& killTimes, double missionTime) {
    if (missionTime <= 0) return 0;
    double dead = 0, last = 0;
    auto gap = [&](double until) {
        if (until - last > kDeadGap) dead += until - last;
        last = std::max(last, until);
    };
    for (double t : killTimes) gap(std::min(t, missionTime));
    gap(missionTime);
    return dead / missionTime;
}

int RunMissionScreenshot(const Options& o) {
    AudioSystem::UseSilentDevice(true);
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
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

namespace {
// The health values a state hash reads: the soldiers' and the player's.
void RegisterStateHashHealth() {
    AddStateHashHealth([](const Component& c, float& health) {
        if (auto* cd = dynamic_cast<const CharacterDamage*>(&c)) return health = cd->hitPoints, true;
        return false;
    });
    AddStateHashHealth([](const Component& c, float& health) {
        if (auto* p = dynamic_cast<const FPSPlayer*>(&c)) return health = p->hitPoints, true;
        return false;
    });
}
}  // namespace

int RunMission(const Options& o) {
    std::string summary;
    const int code = PlayMission(o, &summary);
    if (!summary.empty()) {
        std::printf("%s\n", summary.c_str());
        std::fflush(stdout);
    }
    return code;
}

int PlayMission(const Options& o, std::string* summary, std::map<std::string, int, std::less<>>* journal) {
    // Sounds must end on the virtual clock, not a real device's, or replays would differ.
    AudioSystem::UseSilentDevice(true);
    // The world starts the mission afresh: its time, random source, stats, journal and the
    // game's status are its own from here.
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
    ApplyMissionSelection(o);
    MissionInput& input = MissionInput::Get();
    if (!o.record.empty()) input.StartRecording();
    const bool replaying = input.mode() == MissionInput::Mode::Replay;

    std::string failure;
    const std::string mission = "level " + std::to_string(o.level) + " of mode " + std::to_string(o.mode);
    bool ended = false;
    Connection endConn = GameController::gameEnded.Subscribe([&] { ended = true; });
    Connection statusLog = GameController::statusChanged.Subscribe([](GameStatus from, GameStatus to) {
        std::fprintf(stderr, "[%8.2fs] status %s -> %s\n", Time::time(), ToString(from), ToString(to));
    });
    auto wallStart = std::chrono::steady_clock::now();
    std::string err;
    Prefabs::TakeBuildFailures();  // an earlier run's in this process are not this mission's
    if (!SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) {
        Log::Error("Cannot load the gameplay scene: " + err);
        return 1;
    }
    PrepareMission(o);
    // A template the mission builds (its soldiers, their pick-ups, what they call in) that
    // does not build leaves it without them: that is broken content, not a mission to play.
    auto templateFailure = [&] {
        std::vector<std::string> failed = Prefabs::TakeBuildFailures();
        if (!failed.empty()) failure = mission + " needs a template that does not build: " + failed.front();
    };
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The environment streams in over the first frames. A mission whose environment or level
    // never comes up cannot be played: that is an error, not a timeout.
    Ref<EnviromentHandler> environment(FindObjectOfType<EnviromentHandler>());
    std::shared_ptr<AsyncOperation> environmentLoad;
    int framesSinceLoaded = 0;
    bool levelUp = false;
    int frames = 0;
    templateFailure();
    double nextKill = o.killAllAfter > 0 ? o.killAllAfter : -1;
    KillTimes kills;
    double cardSince = -1;
    // Game time stands still while a card or a panel freezes play, so the virtual clock's own
    // time caps the run too: a mission frozen for good ends as a timeout instead of hanging.
    const double unscaledCap = o.maxSeconds * 2 + 60;
    // --frames bounds the run as well (a load-time measurement runs one frame).
    while (failure.empty() && !ended && Time::timeAsDouble() < o.maxSeconds && Time::unscaledTime() < unscaledCap &&
           (o.frames < 0 || frames < o.frames)) {
        input.SetFrame(frames, false);
        input.ReplayDue(true);
        input.SetFrame(frames, true);
        const bool stepped = world.Step();
        input.SetFrame(frames + 1, false);
        if (!stepped) break;
        ++frames;
        NoteKills(kills);
        templateFailure();
        if (!failure.empty()) break;
        if (!levelUp) {
            if (LevelController::instance()) {
                levelUp = true;
            } else {
                if (!environmentLoad)
                    if (EnviromentHandler* h = environment.get()) environmentLoad = h->operation;
                if (environmentLoad && environmentLoad->isDone()) {
                    if (environmentLoad->failed()) failure = "the environment of " + mission + " did not load: " + environmentLoad->error();
                    else if (++framesSinceLoaded > 30) failure = mission + " did not start: its environment has no such level";
                } else if (Time::unscaledTime() > 60) {
                    failure = "the environment of " + mission + " did not load within 60 s";
                }
                if (!failure.empty()) break;
            }
        }
        // The tutorial's cards wait for the player: read each for a second, then go on (the
        // bot reads them itself).
        // (A replay presses them from its recording.)
        if (!o.autoplay && !replaying) ReadTutorialCard(cardSince);
        if (nextKill > 0 && Time::timeAsDouble() >= nextKill) {
            int n = KillAllEnemies();
            if (n) std::fprintf(stderr, "[%8.2fs] killed %d enemies\n", Time::time(), n);
            nextKill += o.killAllAfter;
        }
    }
    if (!failure.empty()) {
        Log::Error("Cannot play the mission: " + failure);
        return 1;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!ended) LogLiveEnemies();
    if (Bot* bot = FindObjectOfType<Bot>()) {
        const Bot::Tally& t = bot->tally();
        std::fprintf(stderr, "bot: %d shots beyond %.0f m (%d scoped), %d call-ins\n", t.farShots, bot->scopeBeyond,
                     t.farScopedShots, t.callIns);
    }
    const PhysicsCounters pc = Physics::counters();
    std::fprintf(stderr, "physics: awake_body_steps %llu (limp %llu) in %llu steps, %llu ragdolls settled\n",
                 static_cast<unsigned long long>(pc.awakeBodySteps), static_cast<unsigned long long>(pc.limpBodySteps),
                 static_cast<unsigned long long>(pc.steps), static_cast<unsigned long long>(pc.ragdollsSettled));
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
    j["accuracy"] = s.shots > 0 ? static_cast<double>(s.hits) / s.shots : 0.0;
    int callIns = 0;
    for (const auto& [kind, n] : PlayJournal::Counts())
        if (kind.rfind("callin:", 0) == 0) callIns += n;
    j["callins"] = callIns;
    j["dead_time"] = DeadTimeShare(kills.times, s.missionTime);
    j["frames"] = frames;
    j["simulated_seconds"] = Time::timeAsDouble();
    j["wall_seconds"] = wall;
    j["load_seconds"] = loadSeconds;
    RegisterStateHashHealth();
    j["state_hash"] = StateHashText(StateHash(world));
    *summary = j.dump();
    if (journal) *journal = PlayJournal::Counts();
    if (!o.journal.empty() && !WriteJournal(o.journal)) return 1;
    if (!o.record.empty()) {
        input.StopRecording();
        if (!WriteRecording(o.record, o, j, frames, &err)) {
            Log::Error(err);
            return 1;
        }
        std::fprintf(stderr, "recorded %zu inputs over %d frames to %s\n", input.entries().size(), frames,
                     o.record.string().c_str());
    }
    if (replaying) {
        const std::vector<std::string> diff = SummaryDifferences(RecordedSummary(), j);
        if (!diff.empty() || input.unplayed(frames) > 0) {
            std::fprintf(stderr, "holdfast: the replay of %s differs from its recording:\n", o.replay.string().c_str());
            for (const std::string& d : diff) std::fprintf(stderr, "  %s\n", d.c_str());
            if (input.unplayed(frames) > 0) std::fprintf(stderr, "  %zu recorded inputs were never played\n", input.unplayed(frames));
            return 3;
        }
        std::fprintf(stderr, "replay matches its recording\n");
    }
    return 0;
}

}  // namespace hf::app
