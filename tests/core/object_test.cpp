#include <gtest/gtest.h>

#include "engine/core/World.h"

using namespace hf;

TEST(Smoke, Builds) {
    World w;
    GameObject* g = GameObject::Create("a");
    EXPECT_TRUE(g->activeInHierarchy());
}
