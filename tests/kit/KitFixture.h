/*
 * Each test gets a fresh World of its own, made after the component types are registered and
 * destroyed when the test ends. The helpers put objects into it and advance it by whole frames, so
 * timings count frames and not real time. Object hands no world to Create, so build nothing before
 * SetUp has run.
 */
#pragma once
// A world on the virtual clock (60 frames a second) with the kit registered.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/kit/Kit.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf::test {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterNavComponents();
        RegisterFxComponents();
        RegisterKitComponents();
        world = std::make_unique<World>();
    }
    void TearDown() override { world.reset(); }

    GameObject* Object(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* g = GameObject::Create(name, parent);
        g->transform().SetPosition(pos);
        return g;
    }
    BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size, int layer = 0) {
        GameObject* g = Object(name, pos);
        g->SetLayer(layer);
        auto* b = g->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    // Runs the loop for this many seconds of game time.
    void RunFor(float seconds) { world->Run(static_cast<int>(seconds * 60.0f + 0.5f)); }

    std::unique_ptr<World> world;
};

// The limit itself passes: an offset of (3, 4, 0) is 5 long, so it passes at tol 5 and fails at
// 4.9, where both points are printed.
inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

}  // namespace hf::test
