/*
 * Extends the player rig with input, vitals, two silent audio sources and two pain clips, then
 * runs three frames so that a test starts with a player that has already been updated.
 */
#pragma once
// The kit's player rig with the game's input mapping and vitals on the body.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "player/FPSPlayer.h"
#include "player/InputControl.h"
#include "tests/kit/PlayerRig.h"

namespace hf::test {

class VitalsTest : public PlayerTest {
protected:
    void SetUp() override {
        RegisterPlayerComponents();
        PlayerTest::SetUp();
        MakePlayer();
        input = body->AddComponent<InputControl>();
        player = body->AddComponent<FPSPlayer>();
        body->AddComponent<AudioSource>()->playOnAwake = false;
        body->AddComponent<AudioSource>()->playOnAwake = false;
        // Each clip has 441 mono samples at 44100 Hz, so it lasts 0.01 s.
        player->painLittle = AudioClip::FromSamples("little", std::vector<float>(441, 0.1f), 1, 44100);
        player->painBig = AudioClip::FromSamples("big", std::vector<float>(441, 0.1f), 1, 44100);
        Frames(3);
    }
    InputControl* input = nullptr;
    FPSPlayer* player = nullptr;
};

}  // namespace hf::test
