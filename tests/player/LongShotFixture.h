/*
 * Gives each long-range shooting test its own world, one prepared bullet profile and a hidden
 * bullet object, then lets the test fire and step frames until a condition holds. SetUp runs the
 * profile through ActivateBullet before a test can fire it, and Fire passes on that same shared
 * profile, so changes a test makes to it apply to the next shot. The raw object pointers are for
 * use only while the world exists, which TearDown ends.
 */
#pragma once
// A world on the virtual clock with a ballistics system, a fire transform at the origin
// looking along +z and helpers to put walls and targets downrange.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/BulletProfile.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "player/LongShotRegistration.h"
#include "player/SniperAndBallisticsSystem.h"

namespace hf::test {

class LongShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterLongShotComponents();
        // The frame time is read only here, so a derived fixture that wants another rate sets it
        // before calling this SetUp.
        world = std::make_unique<World>(std::make_unique<VirtualClock>(frameTime));
        Time::Reset();
        Random::InitState(11);
        fire = GameObject::Create("Fire");
        muzzle = GameObject::Create("Muzzle");
        // The muzzle sits off the fire transform: recorded paths start at the fire transform,
        // while a replayed bullet leaves from the muzzle.
        muzzle->transform().SetPosition({0.2f, -0.1f, 0.5f});
        bullet = GameObject::Create("Bullet");
        bullet->SetActive(false);
        GameObject* s = GameObject::Create("Ballistics");
        // The object stays inactive until its fields are set, because the zero distance list is
        // checked when it becomes active.
        s->SetActive(false);
        system = s->AddComponent<SniperAndBallisticsSystem>();
        system->m_zeroDistances = {0, 100, 300};
        system->m_fireTransform = Ref<GameObject>(fire);
        s->SetActive(true);
        profile = std::make_shared<BulletProfile>();
        system->ActivateBullet(*profile);
    }
    void TearDown() override {
        world.reset();
        Time::Reset();
    }

    BoxCollider* Wall(float z, const Vector3& size = {20, 20, 1}) {
        GameObject* g = GameObject::Create("Wall");
        // z is the near face, so the centre moves back by half the depth: Wall(250) is centred at
        // 250.5.
        g->transform().SetPosition({0, 0, z + size.z * 0.5f});
        auto* b = g->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    // A 1 m box whose near face is at distance z, marked as a bullet-time target.
    BulletTimeTarget* Target(float z, bool active = true) {
        BoxCollider* b = Wall(z, {1, 1, 1});
        b->gameObject().SetName("Target");
        auto* t = b->gameObject().AddComponent<BulletTimeTarget>();
        t->SetActivation(active);
        return t;
    }
    void Fire(bool withBullet = true) {
        system->FireBallisticsBullet(profile, &muzzle->transform(), withBullet ? &bullet->transform() : nullptr);
    }
    void Frames(int n) { world->Run(n); }
    ScriptedInput& input() { return Input::scripted(); }
    // Runs frames until done() or the limit; returns whether done() became true.
    template <typename F>
    bool RunUntil(F done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            world->Step();
        }
        return done();
    }

    double frameTime = 1.0 / 60.0;
    std::unique_ptr<World> world;
    GameObject* fire = nullptr;
    GameObject* muzzle = nullptr;
    GameObject* bullet = nullptr;
    SniperAndBallisticsSystem* system = nullptr;
    std::shared_ptr<BulletProfile> profile;
};

inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

}  // namespace hf::test
