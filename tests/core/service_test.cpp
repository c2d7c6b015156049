// World services: one per type and world, found by type, gone with their world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"

using namespace hf;

namespace {

std::vector<std::string> g_teardown;

struct Counter {
    int value = 0;
};
struct Label {
    std::string text;
};
// Looks up the other services while it goes, as a service detaching from its peers would.
struct Watcher {
    World* world = nullptr;
    ~Watcher() {
        g_teardown.push_back(std::string("watcher sees counter: ") + (world->FindService<Counter>() ? "yes" : "no") +
                             ", label: " + (world->FindService<Label>() ? "yes" : "no"));
    }
};

TEST(WorldServices, OnePerTypeAndWorldMadeOnFirstUseAndGoneWithTheWorld) {
    {
        World a;
        EXPECT_EQ(a.FindService<Counter>(), nullptr) << "finding does not make";
        a.Service<Counter>().value = 3;
        a.Service<Label>().text = "a";
        EXPECT_EQ(&a.Service<Counter>(), a.FindService<Counter>());
        EXPECT_EQ(a.FindService<Counter>()->value, 3);
        EXPECT_EQ(a.FindService<Label>()->text, "a") << "types do not share a slot";
        {
            World b;  // nested, as tests make their own
            EXPECT_EQ(b.FindService<Counter>(), nullptr) << "a world sees only its own services";
            b.Service<Counter>().value = 9;
            EXPECT_EQ(a.FindService<Counter>()->value, 3);
        }
        EXPECT_EQ(a.FindService<Counter>()->value, 3);
    }
    World c;
    EXPECT_EQ(c.FindService<Counter>(), nullptr) << "a new world starts without services";
}

TEST(WorldServices, TeardownRunsInCreationOrderAndAGoneServiceIsNotFound) {
    g_teardown.clear();
    {
        World w;
        w.Service<Counter>();
        w.Service<Watcher>().world = &w;
        w.Service<Label>();
    }
    ASSERT_EQ(g_teardown.size(), 1u);
    EXPECT_EQ(g_teardown[0], "watcher sees counter: no, label: yes");
}

}  // namespace
