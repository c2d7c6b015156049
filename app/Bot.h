#pragma once
// The built-in player for --autoplay: a brain that plays a mission through the engine's
// scripted input source only, the way a person at the controls would. It reads the hint
// cards, picks the nearest soldier it can see (a ray from the eyes must reach that soldier
// first), turns the view toward it no faster than a hand would turn a mouse, with a small
// aim error drawn per target from its own seeded generator, fires in bursts, reloads when the
// magazine runs dry or during a lull, presses the HUD's repair button when health is low and
// crouches behind its cover for a moment when it is hit. Soldiers far off are shot through
// the scope, and a large wave is met with the HUD's call-in buttons while they have stock. A
// vehicle in sight (parked, or a tank) is met with the rocket launcher while rockets are stored.
// A buy panel that opens (the mission's reloads used up) is answered with coins or an ad, and
// with nobody in sight it shoots open the power-up crates it can see. Now and then in a lull it
// gives a called-in soldier a squad order with the use button: follow me, then go there.
//
// It reads the game's state (where soldiers are, health, ammunition, HUD counters) but
// changes it only through input: buttons, axes and the HUD's buttons.
#include <cstdint>
#include <random>
#include <string>

#include "engine/core/Object.h"

namespace hf {
class BreakableObject;
class CharacterDamage;
class FPSPlayer;
class NpcAI;
class TutorialController;
}  // namespace hf

namespace hf::app {

// Presses the hint card's button once it has been on screen for a second of real time, as a
// reader would. Call every frame; `since` keeps the time the card came up (-1: none shown).
void ReadTutorialCard(double& since);

class Bot : public Component {
public:
    // ---- tuning ------------------------------------------------------------------------------
    float turnRate = 240;          // deg/s, the fastest the view is turned
    float turnGain = 9;            // 1/s: a turn closes this share of the remaining angle per second
    float aimErrorDegrees = 0.15f; // standard deviation of the aim error per target
    float fireCone = 1.2f;         // deg: fire when the view is this close to the aim point
    int burstMin = 3, burstMax = 7;        // shots per burst
    float pauseMin = 0.15f, pauseMax = 0.4f;  // s between bursts
    float repairBelow = 0.4f;      // share of full health that calls in the repair kit
    float coverTime = 1.2f;        // s crouched after a hit
    float coverEvery = 4.0f;       // s: at most one duck per this long
    float scanEvery = 0.2f;        // s between looks for the nearest visible soldier
    float zoomBeyond = 12;         // m: aim down the sights at soldiers further than this
    float peekAfter = 2.5f;        // s with soldiers alive and none in sight before stepping out
    float peekRange = 16;          // m either side of the start point the bot will step
    float peekAhead = 56;          // m forward of it the bot will go to flank a hidden soldier
    float farRange = 30;           // m: beyond this, aim at the body and fire single shots
    float scopeBeyond = 100;       // m: a soldier this far off is only shot at through the scope
    float crateRange = 60;         // m: power-up crates nearer than this are shot open in a lull
    int largeWave = 6;             // soldiers alive at once that make a wave worth a call-in
    float callInEvery = 20;        // s between two rounds of call-ins
    float rocketRange = 90;        // m: vehicles this close are worth a rocket
    float rocketSpeed = 85;        // m/s the launcher's rockets leave at (for the drop)
    float squadReach = 12;         // m: called-in soldiers this near are given squad orders
    float squadEvery = 45;         // s after a squad order before the next
    float squadRetry = 6;          // s after an order that did not come off
    float closeSoldier = 35;       // m: a soldier this close is met with the rifle first
    float reactionTime = 0;        // s from seeing a new soldier to the first shot at it
    bool idle = false;             // reads the hint cards and nothing else

    // "default" keeps the tuning above; "weak" plays as a less practised hand (a larger aim
    // error, slower looks and turns, a pause before the first shot at each new soldier);
    // "idle" never acts.
    void SetSkill(const std::string& skill);

    // What the bot did, for the run's log and tests.
    struct Tally {
        int farShots = 0;          // shots at soldiers beyond scopeBeyond
        int farScopedShots = 0;    // of those, through the scope
        int callIns = 0;           // call-in buttons pressed
        int rockets = 0;           // rockets fired at vehicles
    };
    const Tally& tally() const { return _tally; }

    void Seed(uint64_t seed) {
        _rng.seed(static_cast<std::mt19937::result_type>(seed ^ 0x5eedb07ULL));
        _prefersAds = seed % 2 == 1;
    }

    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void Scan();
    void Aim(float dt);
    void Trigger(float dt);
    void Move();
    void Zoom();
    void CallIn();
    void Rockets();
    void Squad();
    bool VehicleAimPoint(Vector3& out) const;
    // An open buy panel (a reload or call-in counter ran out): after a moment, buy with coins
    // or watch the ad, by the seed's lot.
    void AnswerBuyPanel();
    bool AimPoint(CharacterDamage& target, Vector3& out) const;
    bool AimPointFrom(CharacterDamage& target, const Vector3& eye, Vector3& out) const;
    bool Visible(CharacterDamage& target, const Vector3& eye, const Vector3& point) const;
    bool PressHudButton(const char* path);  // false when it is hidden or not interactable
    int HudCount(const char* path) const;
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(_rng); }

    std::mt19937 _rng{1};
    Tally _tally;
    int _lastShots = -1;
    float _nextCallIn = 0;
    double _cardSince = -1;
    double _panelSince = -1;
    bool _prefersAds = false;
    Ref<CharacterDamage> _target;
    Ref<GameObject> _vehicle;     // the vehicle the launcher is for
    float _nextVehicleScan = 0;
    float _nextSwitchTap = 0;
    float _rocketReady = 0;
    float _nextReloadTap = 0;       // no rocket before this (waiting to see the last one land)
    bool _rocketMode = false;     // the launcher is wanted
    Ref<BreakableObject> _crate;  // shot at while no soldier is in sight
    Vector3 _aimOffset;       // error of this target's aim, metres at the point
    float _nextScan = 0;
    float _offTarget = 180;   // deg between the view and the aim point
    int _burstLeft = 0;
    int _burstShots = 0;     // the weapon's shot count when the burst was counted last
    float _pauseUntil = 0;
    bool _fireHeld = false;
    float _nextCrouchTap = 0;
    float _coverUntil = -1, _lastCover = -100;
    float _lastHealth = -1;
    float _nextRepair = 0;
    float _targetDist = 0;
    Vector3 _lastWant;        // last aim direction, for following a moving soldier
    bool _hasLastWant = false;
    bool _aimClick = false;   // the aim button is down this frame
    // Stepping out of cover to find a line of sight.
    bool _homeTaken = false;
    Vector3 _home;
    float _unseenSince = -1;
    float _nextPeekPlan = 0;
    bool _peeking = false;
    Vector3 _peekSpot;
    // Now and then in a lull: walk up to a called-in soldier, use him (he follows), then point
    // at open ground and use again (he goes there).
    enum class SquadStep { Idle, Approach, Point };
    SquadStep _squadStep = SquadStep::Idle;
    Ref<NpcAI> _mate;
    float _nextSquad = 0;
    float _squadGiveUp = 0;
    float _usePressedAt = -1;   // the use button went down then; let go a moment later
    bool _useHeld = false;
    int _pointTry = 0;
    int _pointFor = -1;         // the try _squadLookAt was chosen for
    bool _squadLook = false;    // the view is wanted on _squadLookAt instead of a target
    Vector3 _squadLookAt;
    bool _squadWalk = false;    // walking to _squadSpot
    Vector3 _squadSpot;
    int _strafe = 0;          // -1 left, 1 right, 0 still
    int _walk = 0;            // -1 back, 1 forward
};

}  // namespace hf::app
