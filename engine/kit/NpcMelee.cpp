/*
 * Runs a melee swing as a small timed state machine. The brain's StartAttack opens the swing and
 * sets the moment of the blow, Update lets it land once through Land and then waits out the
 * recovery, and IsAttacking stays true for the whole span. Land judges the brain's target at that
 * moment and passes a hit to DealBlow, the part a derived class can replace.
 */
#include "engine/kit/NpcMelee.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/data/Registry.h"
#include "engine/kit/Damage.h"

namespace hf {

void NpcMelee::Awake() {
    if (!aSource) aSource = Ref<AudioSource>(GetComponent<AudioSource>());
    if (!_ai) _ai = Ref<NpcAI>(GetComponent<NpcAI>());
}

// A swing cut short here never lands and raises no struck. Without the reset, IsAttacking would
// stay true while Update is not running.
void NpcMelee::OnDisable() { _swinging = false; }

void NpcMelee::StartAttack(NpcAI& ai) {
    if (_swinging) return;
    _ai = Ref<NpcAI>(&ai);
    _swinging = true;
    _landed = false;
    // With strikeTime 0.35 and recoverTime 0.5, a swing begun at 10.0 lands on the first frame at
    // or after 10.35 and ends at or after 10.85. Recovery counts from this planned time, so a late
    // frame does not lengthen it.
    _landAt = Time::time() + strikeTime;
    if (Animator* anim = ai.AnimatorComponent.get(); anim && anim->HasParameter("Strike")) anim->SetTrigger("Strike");
    if (AudioSource* src = aSource.get(); src && strikeSound) src->PlayOneShot(strikeSound, 1.0f);
}

void NpcMelee::Update() {
    if (!_swinging) return;
    const float now = Time::time();
    if (!_landed && now + 1e-6f >= _landAt) {
        _landed = true;
        Land();
    }
    if (_landed && now + 1e-6f >= _landAt + recoverTime) _swinging = false;
}

void NpcMelee::Land() {
    NpcAI* ai = _ai.get();
    GameObject* victim = ai ? ai->target.get() : nullptr;
    bool hit = false;
    if (victim && victim->activeInHierarchy()) {
        // Where the victim is now, not where it was when the swing began: a step back dodges it.
        Vector3 to = ai->BodyCentre(*victim) - transform().position();
        to.y = 0;
        const float dist = to.magnitude();
        Vector3 fwd = transform().forward();
        fwd.y = 0;
        // At under 0.3 m, or when looking straight up or down, the flat angle means little, so the
        // victim counts as ahead. The arc is per side: 70 covers 140 degrees in all.
        const bool ahead = dist < 0.3f || fwd.sqrMagnitude() < 1e-6f || Vector3::Angle(fwd, to) <= arc;
        if (dist <= reach && ahead) {
            DealBlow(*victim, damage);
            hit = true;
        }
    }
    // Raised for a miss too, with false, and also when the target is gone.
    struck.Raise(*this, hit);
}

void NpcMelee::DealBlow(GameObject& victim, float amount) {
    IHitReceiver* receiver = FindHitReceiver(victim);
    if (!receiver) return;
    HitInfo info;
    info.damage = amount;
    Vector3 dir = victim.transform().position() - transform().position();
    info.direction = dir.sqrMagnitude() > 1e-8f ? dir.normalized() : Vector3::zero();
    info.attackerPosition = transform().position();
    info.attacker = Ref<GameObject>(&gameObject());
    receiver->ReceiveHit(info);
}

void RegisterNpcMelee() {
    Registry::Register<NpcMelee>("NpcMelee")
        .Field("reach", &NpcMelee::reach).Range(0, 100)
        .Field("damage", &NpcMelee::damage).Range(0, 1e6)
        .Field("strikeTime", &NpcMelee::strikeTime).Range(0, 60)
        .Field("recoverTime", &NpcMelee::recoverTime).Range(0, 60)
        .Field("arc", &NpcMelee::arc).Range(0, 180)
        .Field("strikeSound", &NpcMelee::strikeSound)
        .Field("aSource", &NpcMelee::aSource);
}

}  // namespace hf
