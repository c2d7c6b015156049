/*
 * Runs the player's side of the game: health, aiming, slow motion, the use key, squad orders and
 * the state others read. Start fills in the rig's parts, which later steps use through null
 * checks. Update then follows a fixed order: wire the current weapon's events, settle the time
 * scale, regenerate, let the aim code decide zoomed, run the steps that read it, and last work out
 * controllerState and pass input to the rig. Hits arrive between frames through ApplyDamage, which
 * shares zoomed and blockState with the aim code and sends the Die message once health falls below
 * 1.
 */
#include "player/FPSPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/input/Input.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "enemies/CharacterDamage.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/GameTypes.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "player/CameraFeedback.h"
#include "player/InputControl.h"
#include "player/PlayerSeams.h"
#include "player/SniperAndBallisticsSystem.h"

namespace hf {

FPSPlayer* FPSPlayer::instance() { return SceneSingleton<FPSPlayer>::Get(); }

void FPSPlayer::Awake() { SceneSingleton<FPSPlayer>::Register(this); }
void FPSPlayer::OnDestroy() { SceneSingleton<FPSPlayer>::Clear(this); }

// ---- start -----------------------------------------------------------------------------------

void FPSPlayer::Start() {
    if (removePrefabRoot)
        if (Transform* parent = transform().parent(); parent && parent->gameObject().name().find("Spawn") != std::string::npos) {
            // The spawn wrapper only carried the rig into the scene.
            GameObject* wrapper = &parent->gameObject();
            // The children must be let go before the wrapper is destroyed, or the player's rig
            // would be destroyed along with it.
            wrapper->transform().DetachChildren();
            Destroy(wrapper);
        }
    // References already set are kept, and the searches fill just the empty ones. cameraControl
    // has to be found before mainCamera, which falls back to the object it sits on.
    if (!FPSWalker) FPSWalker = Ref<PlayerWalker>(GetComponentInChildren<PlayerWalker>(true));
    if (!PlayerWeapons) PlayerWeapons = Ref<WeaponManager>(GetComponentInChildren<WeaponManager>(true));
    if (!mouseLook) mouseLook = Ref<MouseLook>(GetComponentInChildren<MouseLook>(true));
    if (!cameraControl) cameraControl = Ref<CameraControl>(GetComponentInChildren<CameraControl>(true));
    if (!mainCamera && cameraControl) mainCamera = Ref<GameObject>(&cameraControl->gameObject());
    if (!input) input = Ref<InputControl>(GetComponent<InputControl>());
    if (!painFade) painFade = Ref<PainFade>(PainFade::instance());
    if (!NPCRegistry) {
        if (GameObject* m = GameObject::Find("NPC Manager")) NPCRegistry = Ref<NpcRegistry>(m->GetComponent<NpcRegistry>());
        if (!NPCRegistry) NPCRegistry = Ref<NpcRegistry>(NpcRegistry::instance());
    }
    if (PlayerWeapons) PlayerWeapons->FPSPlayerComponent = Ref<Component>(this);

    // The player's sources: the first plays effects, the second the hit marker; all follow the
    // music volume and the two named ones are heard flat (2-D).
    std::vector<AudioSource*> sources = GetComponents<AudioSource>();
    // Position in the component list decides the role, so reordering the sources on this object
    // swaps effects and hit marker unless both references are set. With a single source the hit
    // marker stays silent.
    if (!effectsSource && !sources.empty()) effectsSource = Ref<AudioSource>(sources[0]);
    if (!hitMarkerSource && sources.size() > 1) hitMarkerSource = Ref<AudioSource>(sources[1]);
    DataController* data = DataController::instance();
    auto* pool = FindObjectOfType<IEffectSources>();
    for (AudioSource* s : sources) {
        if (pool) pool->AddEffectSource(*s);
        if (data) s->volume = data->musicVolume();
    }
    // The weapons' own sources (their shots, reloads, empty clicks) are effects too.
    if (pool && PlayerWeapons)
        for (AudioSource* s : PlayerWeapons->GetComponentsInChildren<AudioSource>(true)) pool->AddEffectSource(*s);
    for (AudioSource* s : {effectsSource.get(), hitMarkerSource.get()})
        if (s) s->spatialBlend = 0;

    Time::SetTimeScale(1);
    // Read after the time scale is back at 1 and kept as the base step: SlowMotion multiplies this
    // value instead of the current step, so repeated scaling can't pile up.
    initialFixedTime = Time::fixedDeltaTime();
    usePressTime = 0;
    // A release time well before the press time keeps the tap test in UseAndProbes false at the
    // start: 0 - (-8) is 8, far over its 0.4 limit.
    useReleaseTime = -8;

    PlayerisDead = false;
    // Both values are set here whatever they held before, and the slider's range must match them,
    // so a change to 1500 has to be made in all three places.
    hitPoints = maximumHitPoints = 1500;
    if (Slider* s = HealthSlider.get()) {
        s->SetMaxValue(1500);
        s->SetValueWithoutNotify(1500);
    }
    RefreshHealth();
}

// ---- health ----------------------------------------------------------------------------------

std::string FPSPlayer::HealthString() const {
    // nearbyint rounds half to even under the default rounding mode.
    char buf[64];
    // Health below 0 (the last hit went past it) reads 0: nobody has -2 health.
    std::snprintf(buf, sizeof buf, "%d/%d", std::max(0, static_cast<int>(std::nearbyint(hitPoints))),
                  static_cast<int>(std::nearbyint(maximumHitPoints)));
    return buf;
}

void FPSPlayer::RefreshHealth() {
    // The slider gets the raw health, which may be below 0 after a last heavy hit; the clamp to 0
    // is in the text alone.
    if (Slider* s = HealthSlider.get()) s->SetValueWithoutNotify(hitPoints);
    if (Text* t = HealthText.get()) t->text = HealthString();
}

// True for a weapon whose zoom is a guard. Null is allowed and gives false, so callers may pass
// CurrentWeapon() unchecked.
bool FPSPlayer::WeaponBlocks(Weapon* w) const { return w && w->zoomIsBlock && w->blockDefense > 0; }

// Takes one hit through guard, health, feedback and death, in that order, so the later steps see
// the damage left after the guard. Below 1 health the player counts as dead: further hits stop at
// the early return and cause no second Die, no statistics and no damaged event.
void FPSPlayer::ApplyDamage(float damage, Transform* attacker, bool isMeleeAttack) {
    StartCoroutine(DamageIndicatorRoutine());
    if (hitPoints < 1) {
        if (!showHpUnderZero) hitPoints = 0;
        return;
    }
    float now = Time::time();
    Weapon* w = CurrentWeapon();
    // A guard needs a known attacker, so damage without one always goes through in full. It also
    // has to be raised, to accept this kind of hit, and to be more than fireRate past the weapon's
    // last shot.
    if (attacker && WeaponBlocks(w) && zoomed && (!w->onlyBlockMelee || isMeleeAttack) &&
        now - w->lastShotTime > w->fireRate) {
        Vector3 to = (attacker->position() - transform().position()).normalized();
        float d = Vector3::Dot(to, transform().forward());
        blockAngle = d;
        // Both vectors have length 1, so d is the cosine of the angle between the player's forward
        // and the attacker. A blockCoverage of 0.5 guards up to 60 degrees to either side; a
        // higher value narrows the arc.
        if (d > w->blockCoverage) {
            if (GameObject* bp = blockParticles.get()) {
                Vector3 camPos = ViewPosition();
                Vector3 camFwd = mainCamera ? mainCamera->transform().forward() : transform().forward();
                bool third = cameraControl && cameraControl->thirdPerson;
                float extra = cameraControl ? cameraControl->zoomDistance + cameraControl->currentDistance : 0;
                bp->transform().SetPosition(third ? transform().position() + camFwd * blockParticlesPos + transform().up() * 0.5f
                                                  : camPos + camFwd * (blockParticlesPos + extra));
                for (ParticleSystem* ps : bp->GetComponentsInChildren<ParticleSystem>())
                    ps->Emit(static_cast<int>(std::nearbyint(ps->emissionRate)));
            }
            // Set before the feedback below, where it mutes the pain sound and fixes the size of
            // the camera kick. With blockDefense 0.8 a hit of 100 leaves 20.
            blockState = true;
            damage *= 1 - w->blockDefense;
        }
    }
    timeLastDamaged = now;
    // Invulnerability protects health and statistics and hides the pain fade, but the damaged
    // event, the sound and the kick still follow, and timeLastDamaged has already put off
    // regeneration.
    if (!invulnerable) {
        hitPoints -= damage;
        MissionStats::Get().damageTaken += damage;
    }
    RefreshHealth();
    damaged.Raise(damage);
    if (PainFade* pain = painFade.get(); pain && !invulnerable && maximumHitPoints > 0) {
        // The position is passed by pointer so that a hit without an attacker gives null, not a
        // false direction toward the world's origin. The strength is a share of full health: 150
        // of 1500 gives 0.1.
        const Vector3 from = attacker ? attacker->position() : Vector3();
        pain->ShowHit(damage / maximumHitPoints, attacker ? &from : nullptr);
    }

    bool holdingBreath = FPSWalker && FPSWalker->holdingBreath;
    if (!holdingBreath && !blockState && now > gotHitTimer && painBig && painLittle) {
        // Health is already reduced here, so a small hit that leaves less than 40 plays the big
        // sound too. The timer then keeps pain sounds at least half a second apart under rapid
        // fire.
        lastPainSound = damage > 30 || hitPoints < 40 ? painBig : painLittle;
        if (AudioSource* src = effectsSource.get()) src->PlayOneShot(lastPainSound);
        PlayJournal::Count(lastPainSound == painBig ? "sound:pain_big" : "sound:pain_little");
        gotHitTimer = now + Random::Range(0.5f, 0.75f);
    }
    CameraKick(damage, w);
    // This comes after the kick, which reads zoomed and blockState. A weapon with hitCancelsBlock
    // drops its guard, and after a blocked hit blockState stays set, which stops AimToggle from
    // raising it again while aim is held. Other guards stay up and just clear the flag for the
    // next hit.
    if (WeaponBlocks(w)) {
        if (w->hitCancelsBlock) zoomed = false;
        else blockState = false;
    }
    if (hitPoints < 1) gameObject().SendMessage("Die");
}

// Jolts the first-person view by a random pitch and yaw scaled by the damage; third person gets
// none. blockState must still describe the current hit when this runs.
void FPSPlayer::CameraKick(float damage, Weapon* w) {
    if (cameraControl && cameraControl->thirdPerson) return;
    auto pick = [] {
        int r = Random::Range(-100, 101);
        // Small draws are pushed out to 50 or -50 so that a kick is clearly felt: 7 becomes 50 and
        // -20 becomes -50. A draw of 0 stays 0 and leaves that axis still.
        if (r >= 1 && r <= 49) r = 50;
        if (r <= -1 && r >= -50) r = -50;
        return r;
    };
    float r1 = static_cast<float>(pick()), r2 = static_cast<float>(pick());
    // With painScreenKickAmt 20, a hit of 20 gives t = 0.1, and a draw of 60 then turns the view
    // by 6 degrees. Aiming without a guard cuts t to a third, a blocked hit always uses 0.025, and
    // the clamp holds the largest kick to 15 percent of the draw.
    float t = damage / (painScreenKickAmt * 10);
    if (zoomed && !WeaponBlocks(w)) t /= 3;
    if (blockState) t = 0.025f;
    t = Mathf::Clamp(t, 0.0f, 0.15f);
    // The kick goes through the look, which owns the view's angles: the same share of the
    // way toward the kicked angles as a turn of the camera itself would be.
    if (MouseLook* look = mouseLook.get()) look->AddKick(r1 * t, -r2 * t);
    else if (GameObject* cam = mainCamera.get()) {
        Quaternion from = cam->transform().localRotation();
        Vector3 e = from.eulerAngles();
        Quaternion to = Quaternion::Euler({e.x - r1, e.y - r2, e.z});
        cam->transform().SetLocalRotation(Quaternion::Slerp(from, to, t));
    }
}

// Looks the MouseLook up when the field is still empty, so it also works before Start has run.
// Turning the transform directly is left for a rig without a look.
void FPSPlayer::SetBaseRotation(const Quaternion& rotation) {
    MouseLook* look = mouseLook ? mouseLook.get() : GetComponentInChildren<MouseLook>(true);
    if (look) look->SetBaseRotation(rotation);
    else transform().SetRotation(rotation);
}

void FPSPlayer::Die() {
    if (PlayerisDead) return;
    // Update keeps calling SlowMotion after death, so clearing the flag lets the time scale ease
    // back to 1.
    bulletTimeActive = false;
    if (die) {
        if (AudioSource* src = effectsSource.get()) src->PlayOneShot(die);
        PlayJournal::Count("sound:player_death");
    }
    if (PlayerWalker* walker = FPSWalker.get()) walker->StopInput();
    // Set before the death camera, the died event and the game-over display, so code they call
    // finds the player dead already and a repeated Die returns at once.
    PlayerisDead = true;
    if (CameraControl* cam = cameraControl.get()) cam->ActivateDeathCamera();
    died.Raise();
    if (GameController* gc = GameController::instance()) gc->displayGameOver(2);
}

Routine FPSPlayer::DamageIndicatorRoutine() {
    Image* ind = DamageIndicator.get();
    // The active bar doubles as the sign that a routine is running: a second hit inside the 2
    // seconds neither restarts nor lengthens it.
    if (!ind || ind->gameObject().activeSelf()) co_return;
    // The pain vignette follows each hit on its own (ApplyDamage); this is only the bar.
    ind->gameObject().SetActive(true);
    co_await Wait(2);
    // The reference is read again because the bar may have been destroyed during the wait.
    if (DamageIndicator) DamageIndicator->gameObject().SetActive(false);
}

// Healing cannot bring back a player below 1 health, and it stops at the maximum: 1450 + 100 gives
// 1500. A negative amount is dealt as damage without an attacker, and ApplyDamage refreshes the
// display itself, hence the early return.
void FPSPlayer::HealPlayer(float healAmt) {
    if (hitPoints < 1) return;
    float n = hitPoints + healAmt;
    if (n > maximumHitPoints) hitPoints = maximumHitPoints;
    else if (healAmt < 0) {
        ApplyDamage(-healAmt, nullptr, false);
        return;
    } else hitPoints = n;
    RefreshHealth();
}

// ---- slow motion -----------------------------------------------------------------------------

void FPSPlayer::ReceiveHit(const HitInfo& hit) {
    // Hits that are not explosions are ignored here, as are those flagged isPlayer. If the
    // attacker no longer exists the damage still counts, but it has no direction and cannot be
    // blocked.
    if (!hit.isExplosion || hit.isPlayer) return;
    GameObject* by = hit.attacker.get();
    ApplyDamage(hit.damage, by ? &by->transform() : nullptr, false);
}

// A call while slow motion is on does nothing, so durations neither add up nor restart.
void FPSPlayer::ActivateBulletTime(float duration) {
    if (bulletTimeActive) return;
    StartCoroutine(BulletTimeRoutine(duration));
}

Routine FPSPlayer::BulletTimeRoutine(float duration) {
    bulletTimeActive = true;
    // This routine just holds the flag up; SlowMotion does the easing. The clock is checked in
    // steps of 0.1, so the end may come slightly after duration.
    float start = Time::time();
    while (!(Time::time() > start + duration)) co_await Wait(0.1f);
    bulletTimeActive = false;
}

void FPSPlayer::SlowMotion() {
    if (!allowBulletTime) return;
    PlayerWalker* walker = FPSWalker.get();
    if (input && input->bulletTimePress) {
        // The button flips the flag and sets the walker's speed factor, never below 1, to make up
        // for the slower clock.
        bulletTimeActive = !bulletTimeActive;
        if (walker) walker->speedFactor = bulletTimeActive ? std::max(sloMoMoveSpeed, 1.0f) : 1.0f;
    }
    float scale = Time::timeScale();
    // While the game is paused, restarting or in a sniper bullet time, the time scale belongs to
    // other code and must not be eased from here.
    if (scale <= 0 || restarting || SniperAndBallisticsSystem::AnyBulletTimeRunning()) return;
    // Shrinking the physics step with the time scale keeps motion smooth: a base of 0.02 at scale
    // 0.5 becomes 0.01. The scale was read before this frame's change, so the step follows one
    // frame behind.
    Time::SetFixedDeltaTime(initialFixedTime * scale);
    float step = 3 * Time::deltaTime();
    if (bulletTimeActive) {
        // bullettimefxstate records which side of the change has been handled, so the enter and
        // exit sounds play once per switch and not every frame.
        if (!bullettimefxstate) {
            if (enterBulletTimeFx) {
                if (AudioSource* src = effectsSource.get()) src->PlayOneShot(enterBulletTimeFx);
                PlayJournal::Count("sound:slowmo_in");
            }
            bullettimefxstate = true;
        }
        Time::SetTimeScale(Mathf::MoveTowards(scale, bulletTimeSpeed, step));
    } else {
        if (bullettimefxstate) {
            if (exitBulletTimeFx) {
                if (AudioSource* src = effectsSource.get()) src->PlayOneShot(exitBulletTimeFx);
                PlayJournal::Count("sound:slowmo_out");
            }
            if (walker) walker->speedFactor = 1;
            bullettimefxstate = false;
        }
        // Within 0.05 of normal speed the scale snaps to exactly 1, as 0.96 does. Outside slow
        // motion this runs every frame, so a different running scale set elsewhere is pulled back
        // to 1.
        if (1 - std::abs(scale) > 0.05f) Time::SetTimeScale(Mathf::MoveTowards(scale, 1.0f, step));
        else Time::SetTimeScale(1);
    }
}

// ---- the frame -------------------------------------------------------------------------------

bool FPSPlayer::IsLiveEnemyZone(const Collider* c) {
    // A live hit zone carries its marker until the soldier dies; the player's own infantry
    // carries it too, so the side decides.
    if (!c || !c->gameObject().GetComponent<TagLocationDamage>()) return false;
    const CharacterDamage* owner = c->gameObject().GetComponentInParent<CharacterDamage>();
    if (!owner || owner->isDead()) return false;
    const NpcAI* ai = owner->AIComponent();
    if (!ai) ai = owner->GetComponent<NpcAI>();
    // An owner without any NpcAI counts as an enemy; with one, its hostility to the player
    // decides.
    return !ai || ai->IsHostileToPlayer();
}

Weapon* FPSPlayer::CurrentWeapon() const { return PlayerWeapons ? PlayerWeapons->CurrentWeapon() : nullptr; }

bool FPSPlayer::lowStance() const { return FPSWalker && (FPSWalker->crouched || FPSWalker->prone); }
GameObject* FPSPlayer::leanObject() const { return FPSWalker ? FPSWalker->leanObj.get() : nullptr; }

void FPSPlayer::UpdateHitTime() {
    hitTime = Time::time();
    // Clearing the state lets a new hit inside the 0.3 seconds play the marker again.
    hitMarkerState = false;
}

void FPSPlayer::RestartMap() {
    // Has to be done here, because once restarting is set SlowMotion no longer touches the time
    // scale.
    Time::SetTimeScale(1);
    restarting = true;
    if (PlayerWalker* walker = FPSWalker.get()) walker->StopInput();
    if (Weapon* w = CurrentWeapon()) w->shooting = false;
}

void FPSPlayer::Update() {
    Weapon* w = CurrentWeapon();
    // Events are subscribed again just when the weapon changes; doing it every frame would be
    // wasted work. With no weapon, empty connections replace the old ones.
    if (w != _wiredWeapon.get()) {
        _wiredWeapon = Ref<Weapon>(w);
        // Hits of the current weapon on a live enemy light the marker and go to the mission's
        // figures; a friend, a corpse or a crate is no hit. Whether the zone was live is seen
        // as the shot meets it, before its damage is dealt.
        _probeConn = w ? w->hitSomething.Subscribe([this](Weapon&, const WeaponHit& h) {
            _struckLiveEnemy = IsLiveEnemyZone(h.hit.collider.get());
        })
                       : Connection();
        _hitConn = w ? w->targetHit.Subscribe([this](Weapon&, const WeaponHit&) {
            if (!_struckLiveEnemy) return;
            // Used up at once, so one live strike seen by the probe counts as one hit at most.
            _struckLiveEnemy = false;
            MissionStats::Get().hits += 1;
            UpdateHitTime();
        })
                     : Connection();
        _firedConn = w ? w->fired.Subscribe([](Weapon&) { MissionStats::Get().shots += 1; }) : Connection();
    }
    SlowMotion();
    if (PlayerWeapons) {
        // The delay is how long aim must be held for its release to end the zoom. In mode 0 any
        // hold ends on release; in mode 1 the release is in practice ignored and the next press
        // zooms out; in mode 2 a tap under 0.4 seconds stays zoomed while a longer hold ends on
        // release.
        int mode = PlayerWeapons->zoomMode;
        if (mode == 0) zoomDelay = 0;
        else if (mode == 1) zoomDelay = 999;
        else if (mode == 2) zoomDelay = 0.4f;
    }
    // maxRegenHealth decides whether to heal, while HealPlayer clamps to the full maximum, so the
    // last step may end a fraction above it. At a rate of 10 and a frame of 0.02 seconds each step
    // adds 0.2.
    if (regenerateHealth && hitPoints < maxRegenHealth && Time::time() > timeLastDamaged + healthRegenDelay)
        HealPlayer(healthRegenRate * Time::deltaTime());
    // AimToggle goes first because the steps after it read zoomed and zoomStopTime. The two calls
    // below the block also run for a dead player, so that the rig receives cleared input.
    if (!PlayerisDead && !restarting) {
        AimToggle(w);
        ScopeMagnification(w);
        HitMarker(w);
        CrosshairVisibility(w);
        UseAndProbes(w);
    }
    ComputeState();
    HandOverInputs(w);
}

void FPSPlayer::ScopeMagnification(Weapon* w) {
    if (!zoomed || !input || !w || !w->useScope) return;
    // Leaves before the scene search on frames without a magnification input. If both inputs come
    // together, the cycle wins over the steps.
    if (input->scopeZoomSteps == 0 && !input->scopeZoomCycle) return;
    auto* scope = FindObjectOfType<IScopeView>();
    if (!scope) return;
    if (input->scopeZoomCycle) scope->CycleZoom();
    else scope->StepZoom(input->scopeZoomSteps);
    PlayJournal::Count("scope_magnification_changed");
}

void FPSPlayer::ReleaseZoom(Weapon* w) {
    float now = Time::time();
    // Called on every frame without aim, but the flag lets the body run once per release. Clearing
    // zoomStartState makes the next aim count as a new press.
    if (!zoomEndState) {
        zoomEnd = now;
        zoomEndState = true;
        zoomStartState = false;
        // The delay shrinks with the time scale: 0.4 at half speed is compared as 0.2.
        if (now - zoomStart > zoomDelay * Time::timeScale()) {
            zoomed = false;
            if (w && w->useScope)
                if (auto* scope = FindObjectOfType<IScopeView>()) scope->SetScope(false, 0);
        }
    }
}

void FPSPlayer::AimToggle(Weapon* w) {
    float now = Time::time();
    bool zoomInput = input && input->zoomHold;
    PlayerWalker* walker = FPSWalker.get();
    bool reloading = PlayerWeapons && PlayerWeapons->reloading();
    if (!zoomInput) {
        // Letting go of aim also clears a guard broken by a hit, so the next press can raise it
        // again.
        blockState = false;
        if (w && w->useScope)
            if (auto* scope = FindObjectOfType<IScopeView>()) scope->SetScope(false, 0);
        ReleaseZoom(w);
    } else if (w && w->canZoom && !blockState && !reloading && !(walker && (walker->proneMoving || walker->hideWeapon))) {
        if (!zoomStartState) {
            zoomStart = now;
            zoomStartState = true;
            zoomEndState = false;
            if (zoomEnd - now < zoomDelay * Time::timeScale()) {
                zoomed = !zoomed;
                if (w->useScope)
                    if (auto* scope = FindObjectOfType<IScopeView>()) {
                        scope->SetScope(zoomed, zoomed ? 0.25f : 0);
                        if (zoomed) PlayJournal::Count("scope_opened");
                    }
            }
        }
    } else {
        // Reloading, crawling or a hidden weapon counts as letting go. In mode 0 the zoom
        // therefore drops for a reload and returns by itself afterwards if aim is still held.
        ReleaseZoom(w);
    }
    // Crawling ends the zoom in every mode, even where the delay in ReleaseZoom would have kept
    // it.
    if (walker && walker->proneMoving) {
        zoomEndState = true;
        zoomStartState = false;
        zoomed = false;
    }
    // zoomBtnState holds the zoom of the last pass, so zoomStopTime is stamped once, as the zoom
    // ends. CrosshairVisibility counts its pause from that moment.
    if (!zoomed && zoomBtnState) {
        zoomStopTime = now;
        zoomBtnState = false;
    } else if (zoomed) {
        zoomBtnState = true;
    }
}

void FPSPlayer::HitMarker(Weapon* w) {
    float now = Time::time();
    bool swinging = w && (w->meleeSwingDelay > 0 || w->meleeActive) && w->meleeActive;
    if (now < hitTime + 0.3f) {
        // A swing in progress puts the marker off; if it lasts longer than the 0.3 seconds, that
        // hit shows none.
        if (!hitMarkerState && !swinging) {
            if (w && w->showCrosshair)
                if (auto* ch = w->gameObject().GetComponent<ICrosshair>()) ch->ShowHitEffect();
            controllerState = ControllerState::HitMark;
            if (hitMarker) {
                if (AudioSource* src = hitMarkerSource.get()) src->PlayOneShot(hitMarker);
                PlayJournal::Count("sound:hit_marker");
            }
            hitMarkerState = true;
        }
    } else if (hitMarkerState) {
        // Dropping the flag hands controllerState back to ComputeState, which leaves it alone
        // while the marker is up.
        hitMarkerState = false;
        controllerState = ControllerState::Idle;
    }
}

void FPSPlayer::CrosshairVisibility(Weapon* w) {
    if (!w) return;
    ICrosshair* ch = w->gameObject().GetComponent<ICrosshair>();
    bool reloading = w->reloading;
    bool third = cameraControl && cameraControl->thirdPerson;
    float now = Time::time();
    if ((!reloading && (!zoomed || (dzAiming && !WeaponBlocks(w)) || w->showCrosshairWhenZoomed)) || third) {
        // The crosshair returns 0.2 seconds after the zoom ends, and after reloadEndTime unless
        // the weapon reloads a whole magazine at once.
        if ((w->wholeMagazineReload() || now > w->reloadEndTime) && now > zoomStopTime + 0.2f) {
            if (ch && w->showCrosshair) ch->Visible(true);
            crosshairVisibleState = true;
        }
    } else if ((w->meleeSwingDelay <= 0 || WeaponBlocks(w)) && w->armed && crosshairVisibleState) {
        // The visible flag makes hiding happen once per change. Melee weapons keep their crosshair
        // unless their zoom is a guard.
        if (ch) ch->Visible(false);
        crosshairVisibleState = false;
    }
}

Vector3 FPSPlayer::ViewPosition() const {
    if (cameraControl) return cameraControl->viewPosition();
    return mainCamera ? mainCamera->transform().position() : transform().position();
}

Vector3 FPSPlayer::ViewForward(Weapon* w) const {
    // In third person the probes follow the camera's view; otherwise the weapon's aim comes first,
    // so what the player can use lies where the weapon points.
    if (cameraControl && cameraControl->thirdPerson) return cameraControl->viewForward();
    if (w) return w->AimDirection();
    return mainCamera ? mainCamera->transform().forward() : transform().forward();
}

void FPSPlayer::UseAndProbes(Weapon* w) {
    float now = Time::time();
    bool useHeld = input && input->useHold;
    // Stamps the time of the change alone, not of each held frame; the tap test below depends on
    // these two moments.
    if (useHeld && !useState) {
        usePressTime = now;
        useState = true;
    } else if (!useHeld && useState) {
        useReleaseTime = now;
        useState = false;
    }
    PlayerWalker* walker = FPSWalker.get();
    bool skip = (w && (w->reloading || w->lastReload)) || (PlayerWeapons && (PlayerWeapons->switching || PlayerWeapons->holdingObject)) ||
                (walker && walker->canRun && walker->hasForwardInput() && walker->sprintActive) ||
                (walker && now < walker->lastSprintStopTime + 0.4f);
    if (skip) {
        canBackstab = false;
    } else {
        bool third = cameraControl && cameraControl->thirdPerson;
        Vector3 from = ViewPosition();
        Vector3 dir = ViewForward(w);
        // The third-person camera sits behind the player, so the ray starts beyond that distance:
        // 3 units back gives a start 3.5 units along the view, past the player's own body.
        if (third && cameraControl)
            from = from + dir * (cameraControl->zoomDistance + cameraControl->currentDistance + 0.5f);
        float reach = reachDistance + (walker ? walker->heightModifier() : 0);
        RaycastHit hit;
        if (reach > 0 && Physics::Raycast(from, dir, hit, reach, rayMask)) {
            GameObject& obj = hit.collider->gameObject();
            NpcAI* npc = obj.GetComponentInParent<NpcAI>();
            canBackstab = w && w->meleeSwingDelay > 0 && obj.layer() == 13 && npc && npc->playerIsBehind;
            if (canBackstab)
                if (auto* cd = obj.GetComponentInParent<CharacterDamage>(); !cd || cd->hitPoints <= 0) canBackstab = false;
            // The target is noted in the frame of the press alone, when both times are the same
            // value. A pickup then requires the same collider to be in view still.
            if (useHeld && usePressTime == now) objToPickup = hit.collider;
            if (obj.CompareTag("Usable")) {
                // Picks up on a tap. Pressed at 10.0 and released at 10.1, the difference is -0.1
                // and the pickup comes one frame after the release, if that is before 10.4.
                // Holding longer does nothing. A new press within 0.4 seconds of the last release
                // picks up at once.
                if (pickUpBtnState && usePressTime - useReleaseTime < 0.4f && now < usePressTime + 0.4f &&
                    objToPickup.get() == hit.collider.get()) {
                    hit.collider->SendMessageUpwards("PickUpItem", gameObject().name());
                    // Few usable things can be switched on; nothing need answer.
                    hit.collider->SendMessageUpwards("ActivateObject", {}, SendMessageOptions::DontRequireReceiver);
                    pickUpBtnState = false;
                    if (walker) walker->cancelSprint = false;
                    // Moves the press far into the past so that the same tap cannot pick up a
                    // second time.
                    usePressTime = -8;
                    objToPickup.Reset();
                }
            } else {
                objToPickup.Reset();
                // useHeld together with pickUpBtnState is true just in the first frame of a press,
                // so holding the key gives the order once.
                if (npc && obj.layer() == 13 && npc->factionNum == NpcAI::kPlayerFaction && npc->followOnUse &&
                    npc->isActiveAndEnabled() && useHeld && pickUpBtnState) {
                    npc->FollowLeader(&gameObject());
                    PlayJournal::Count("squad_order:follow");
                    pickUpBtnState = false;
                }
            }
        } else {
            canBackstab = false;
            // After a move order this whole branch rests for half a second, the far ray and the
            // autofire check included.
            if (now > moveCommandedTime + 0.5f) {
                RaycastHit far;
                bool got = Physics::Raycast(from, dir, far, 500, rayMask);
                if (got && far.collider->gameObject().layer() == 0 && useHeld && pickUpBtnState) {
                    NpcRegistry* reg = NPCRegistry ? NPCRegistry.get() : NpcRegistry::instance();
                    if (reg && reg->MoveFollowers(far.point, &gameObject()) > 0) PlayJournal::Count("squad_order:move");
                    moveCommandedTime = now;
                }
                if (_autofire && input) {
                    bool onEnemy = got && IsLiveEnemyZone(far.collider.get());
                    // On target the click is sent every frame; off target the release is sent
                    // once, and setautofire remembers that it was.
                    if (onEnemy) {
                        input->AutoFireClicked(true);
                        setautofire = false;
                    } else if (!setautofire) {
                        input->AutoFireClicked(false);
                        setautofire = true;
                    }
                }
            }
        }
    }
    // Kept for the next frame, where it tells whether use was up before. It must be last, and it
    // runs even when the probes are skipped, so a press made while sprinting does not turn into an
    // order later.
    pickUpBtnState = !useHeld;
}

void FPSPlayer::ComputeState() {
    PlayerWalker* walker = FPSWalker.get();
    if (!walker) return;
    float s = walker->currentSpeed;
    currentSpeed = s;
    if (controllerState == ControllerState::HitMark && hitMarkerState) return;  // the marker owns the state while shown
    // controllerState is a set of flags, so this adds or removes one and leaves the others as they
    // are.
    auto set = [this](ControllerState f, bool on) { controllerState = on ? (controllerState | f) : (controllerState & ~f); };
    if (s != 0 && walker->grounded) {
        set(ControllerState::Idle, false);
        set(ControllerState::InAir, false);
        float back = walker->backwardSpeedFactor;
        // Speeds are compared exactly: with walkSpeed 4 and a backward factor of 0.5, just 4 and 2
        // count as walking. A speed in between sets neither walking nor sprinting.
        if (s == walker->walkSpeed || s == walker->walkSpeed * back) set(ControllerState::Walking, true);
        else set(ControllerState::Walking, false);
        set(ControllerState::Sprinting, s == walker->sprintSpeed || s == walker->sprintSpeed * back);
    } else if (walker->grounded) {
        // A plain assignment drops all earlier flags, which is why crouch, jump and zoom are
        // worked out after it.
        controllerState = ControllerState::Idle;
    } else {
        controllerState = ControllerState::InAir;
    }
    set(ControllerState::Crouched, walker->crouched);
    set(ControllerState::Jumped, walker->jumping);
    if (zoomed) {
        if (cameraControl && cameraControl->thirdPerson) set(ControllerState::Zooming, false);
        else if (Weapon* w = CurrentWeapon(); w && w->useScope) set(ControllerState::Zooming, true);
    }
}

void FPSPlayer::HandOverInputs(Weapon* w) {
    InputControl* in = input.get();
    if (!in) return;
    // A dead or restarting player still gets every field written, as zero or false. Returning
    // early would leave the last held keys in force and the body walking on.
    bool live = !PlayerisDead && !restarting;
    if (PlayerWalker* walker = FPSWalker.get()) {
        walker->readInput = false;
        walker->inputX = live ? in->moveX : 0;
        walker->inputY = live ? in->moveY : 0;
        walker->sprintHold = live && in->sprintHold && in->sprintKeyHold;
        walker->jumpPress = live && in->jumpPress;
        walker->crouchHold = live && in->crouchHold;
        walker->proneHold = live && in->proneHold;
        walker->leanLeftHold = live && in->leanLeftHold;
        walker->leanRightHold = live && in->leanRightHold;
        walker->zoomed = zoomed;
    }
    if (MouseLook* look = mouseLook.get()) {
        look->readInput = false;
        look->lookX = live ? in->lookX : 0;
        look->lookY = live ? in->lookY : 0;
    }
    if (WeaponManager* wm = PlayerWeapons.get()) {
        wm->readInput = false;
        wm->zoomed = zoomed;
        wm->selectNextPress = live && in->selectNextPress;
        wm->selectPrevPress = live && in->selectPrevPress;
        // -1 means no choice, and key i selects slot i - 1. If several are pressed the highest
        // wins: 2 and 5 give slot 4.
        wm->selectIndexPress = -1;
        for (int i = 1; i <= 9; ++i)
            if (live && in->selectWeapPress[i]) wm->selectIndexPress = i - 1;
    }
    if (CameraControl* cam = cameraControl.get()) {
        cam->readInput = false;
        cam->toggleCameraDown = live && in->toggleCameraDown;
    }
    if (w) {
        w->readInput = false;
        w->fireHold = live && in->fireHold;
        w->firePress = live && in->firePress;
        w->reloadPress = live && in->reloadPress;
        w->fireModePress = live && in->fireModePress;
    }
}

// ---- small rig components --------------------------------------------------------------------

void SetPlayer::SetPlayerPosition() {
    // Without a start object nothing moves. A body with a walker is moved by the walker's
    // Teleport, and its transform is set directly just when it has none.
    GameObject* start = playerTransform.get();
    if (!start) return;
    int mode = DataController::lastSelectedGameMode();
    GameObject* body = PlayerBody.get();
    if (body) {
        if (auto* walker = body->GetComponentInChildren<PlayerWalker>(true)) walker->Teleport(start->transform().position());
        else body->transform().SetPosition(start->transform().position());
    }
    // These two modes take the start's local angles on the camera and leave the body's heading
    // alone. The others turn the look's base rotation, since the look owns the view's angles.
    if (mode == static_cast<int>(GameMode::sniper) || mode == static_cast<int>(GameMode::survival)) {
        if (GameObject* cam = PlayerCamera.get()) cam->transform().SetLocalEulerAngles(start->transform().localEulerAngles());
    } else if (body) {
        if (auto* look = body->GetComponentInChildren<MouseLook>(true)) look->SetBaseRotation(start->transform().rotation());
    }
}

// Whatever enters switches the other collider on, and leaving does not switch it off again.
void EdgeClimbTriggerActivate::OnTriggerEnter(Collider&) {
    if (Collider* c = triggerToActivate.get()) c->SetEnabled(true);
}

}  // namespace hf
