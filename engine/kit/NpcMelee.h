#pragma once
// A close-quarters attack for an NPC brain: a blow that lands strikeTime seconds after the
// swing starts (the wind-up the victim can see coming), on the brain's target if it is still
// within reach and in front, then a recovery before the next swing. The swing sets the
// animator trigger "Strike" on the brain's animator and plays strikeSound.
//
// The blow reaches the target through the kit's hit receivers; a game may override DealBlow to
// hurt its own kind of victim.
//
// Units: metres, seconds, degrees.
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/kit/NpcAI.h"

namespace hf {

class AudioClip;
class AudioSource;

class NpcMelee : public Component, public INpcWeapon {
public:
    float reach = 1.8f;         // from the attacker's feet to the target's body, flat
    float damage = 10;          // per blow
    float strikeTime = 0.35f;   // s from the start of the swing to the blow
    float recoverTime = 0.5f;   // s after the blow before the next swing
    float arc = 70.0f;          // degrees either side of straight ahead that the blow covers
    std::shared_ptr<AudioClip> strikeSound;
    Ref<AudioSource> aSource;   // on this object when not set

    // (the attacker, whether the blow landed on its target)
    Event<NpcMelee&, bool> struck;

    // INpcWeapon
    float AttackRange() const override { return reach; }
    bool IsAttacking() const override { return _swinging; }
    void StartAttack(NpcAI& ai) override;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

protected:
    // Hurts the victim of a blow that landed.
    virtual void DealBlow(GameObject& victim, float amount);
    NpcAI* brain() const { return _ai.get(); }

private:
    void Land();

    Ref<NpcAI> _ai;
    bool _swinging = false;
    bool _landed = false;
    float _landAt = 0;
};

void RegisterNpcMelee();

}  // namespace hf
