#pragma once
// A player rig built in code on flat ground: body (walker, mouse look) > eyes > camera
// (camera control, weapon manager) > rifle (weapon, muzzle, flash, tracer), on the virtual
// clock with input scripted through the engine's scripted source.
#include <string>
#include <vector>

#include "engine/fx/LineRenderer.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/Damage.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponEffects.h"
#include "engine/kit/WeaponManager.h"
#include "engine/render/Camera.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {

constexpr int kPlayerLayer = 11;

// Takes hits like a soldier's body does.
class Target : public Component, public IHitReceiver {
public:
    std::vector<HitInfo> hits;
    float total = 0;
    void ReceiveHit(const HitInfo& h) override {
        hits.push_back(h);
        total += h.damage;
    }
};

class PlayerTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Input::scripted().ReleaseAll();
        ground = Box("Ground", {0, -0.5f, 0}, {200, 1, 200});
    }

    // Builds the rig with the feet at `at`, facing +Z. Weapons start on the next frame.
    void MakePlayer(const Vector3& at = {0, 0, 0}) {
        body = Object("Player", at);
        body->SetLayer(kPlayerLayer);
        body->SetTag("Player");
        walker = body->AddComponent<PlayerWalker>();
        look = body->AddComponent<MouseLook>();
        GameObject* eyesObj = Object("Eyes", at + Vector3(0, 1.68f, 0), &body->transform());
        walker->eyes = Ref<GameObject>(eyesObj);
        cameraObj = Object("Main Camera", eyesObj->transform().position(), &eyesObj->transform());
        cameraObj->SetTag("MainCamera");
        camera = cameraObj->AddComponent<Camera>();
        control = cameraObj->AddComponent<CameraControl>();
        look->pitchObject = Ref<GameObject>(cameraObj);
        effects = cameraObj->AddComponent<WeaponEffects>();
        rifle = MakeWeapon("Rifle", cameraObj);
        manager = cameraObj->AddComponent<WeaponManager>();
        manager->cameraControl = Ref<CameraControl>(control);
        manager->aimOrigin = Ref<GameObject>(cameraObj);
    }

    Weapon* MakeWeapon(const std::string& name, GameObject* parent) {
        GameObject* g = Object(name, parent->transform().position() + Vector3(0.2f, -0.2f, 0.4f), &parent->transform());
        auto* w = g->AddComponent<Weapon>();
        w->weaponName = name;
        w->baseSpread = 0;  // shots go where the camera looks unless a test asks for spread
        w->moveSpread = 0;
        w->shotSpread = 0;
        w->recoilUp = w->recoilSide = 0;
        GameObject* m = Object("Muzzle", g->transform().position() + Vector3(0, 0, 0.6f), &g->transform());
        w->muzzle = Ref<GameObject>(m);
        GameObject* f = Object("Flash", m->transform().position(), &m->transform());
        w->muzzleFlash = Ref<GameObject>(f);
        GameObject* t = Object("Tracer", {0, 0, 0}, &g->transform());
        w->tracer = Ref<LineRenderer>(t->AddComponent<LineRenderer>());
        w->Awake();  // takes the flash and tracer down now that they exist
        return w;
    }

    Target* TargetAt(const Vector3& pos, const Vector3& size = {1, 2, 1}) {
        BoxCollider* b = Box("Target", pos, size, 13);
        return b->gameObject().AddComponent<Target>();
    }

    ScriptedInput& script() { return Input::scripted(); }
    void Frames(int n) { world->Run(n); }

    BoxCollider* ground = nullptr;
    GameObject* body = nullptr;
    GameObject* cameraObj = nullptr;
    PlayerWalker* walker = nullptr;
    MouseLook* look = nullptr;
    Camera* camera = nullptr;
    CameraControl* control = nullptr;
    WeaponEffects* effects = nullptr;
    WeaponManager* manager = nullptr;
    Weapon* rifle = nullptr;
};

}  // namespace hf::test
