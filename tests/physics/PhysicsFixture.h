/*
 * Gives each physics test a fresh world and short calls that put colliders and bodies into it. The
 * builders return raw pointers to components on newly created objects, which a test can adjust
 * before it steps the simulation. Stepping is either direct, through the fixture's fixed-length
 * loop, or frame by frame through the world itself.
 */
#pragma once
// Small scene builders shared by the physics tests.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf::test {

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<World>(); }
    void TearDown() override { world.reset(); }

    template <typename C = BoxCollider>
    C* Static(const std::string& name, const Vector3& pos, int layer = 0) {
        GameObject* g = GameObject::Create(name);
        g->transform().SetPosition(pos);
        g->SetLayer(layer);
        return g->AddComponent<C>();
    }
    BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size, int layer = 0) {
        BoxCollider* b = Static<BoxCollider>(name, pos, layer);
        b->size = size;
        return b;
    }
    // A dynamic body with one collider on its own object.
    template <typename C = BoxCollider>
    Rigidbody* Body(const std::string& name, const Vector3& pos, C** collider = nullptr) {
        GameObject* g = GameObject::Create(name);
        g->transform().SetPosition(pos);
        // The collider goes on before the body. Only the body is returned, so a test that also
        // needs the collider passes `collider`.
        C* c = g->AddComponent<C>();
        if (collider) *collider = c;
        return g->AddComponent<Rigidbody>();
    }
    // Fixed steps of the given length, outside the frame loop.
    void Simulate(int steps, float dt = 0.02f) {
        for (int i = 0; i < steps; ++i) Physics::Simulate(dt);
    }

    std::unique_ptr<World> world;
};

// The tolerance bounds the straight-line distance, inclusive, not each axis.
inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

}  // namespace hf::test
