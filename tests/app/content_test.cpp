/*
 * Loads the build-settings scenes and the files in the content templates folder through the
 * engine's own loaders, then drives one template's animator through several states. The fixture
 * sets the shared state those loads depend on before each test: registered components, the content
 * root and an emptied prefab cache. Instantiated objects are then advanced by stepping the
 * fixture's World.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Collider.h"

using namespace hf;

namespace {
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        Prefabs::ClearCache();
    }
    // The root is static state, so it is reset to keep a later test from inheriting this one.
    void TearDown() override { Content::SetRoot({}); }
    World world;
};
}  // namespace

// Every shipped scene and template loads: a renamed field or component shows up here.
TEST_F(ContentTest, EveryBuildSceneAndTemplateLoadsCleanly) {
    for (int i = 0; i < SceneManager::sceneCountInBuildSettings(); ++i) {
        std::string err;
        EXPECT_NE(SceneManager::LoadSceneNow(i, LoadSceneMode::Single, &err), nullptr) << "scene " << i << ": " << err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Content::Path("templates"))) {
        std::string name = entry.path().stem().string(), err;
        Prefab p = Prefabs::Load(name, &err);
        ASSERT_TRUE(p) << err;
        // Starts capturing after the load and afresh for each template, so an error line is
        // counted against the template being instantiated.
        LogCapture log;
        EXPECT_NE(Instantiate(p), nullptr) << name;
        for (auto& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << name << ": " << l.text;
    }
}

TEST_F(ContentTest, SoldierModelFollowsItsAnimState) {
    std::string err;
    Prefab p = Prefabs::Load("Soldier", &err);
    ASSERT_TRUE(p) << err;
    GameObject* soldier = Instantiate(p, Vector3{0, 0, 10}, Quaternion::identity());
    ASSERT_NE(soldier, nullptr);
    auto* animator = soldier->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    Transform* leg = soldier->transform().Find("Body/LeftLeg");
    ASSERT_NE(leg, nullptr);
    EXPECT_NE(soldier->transform().Find("Body/Torso/Head/Head Mesh")->gameObject().GetComponent<SphereCollider>(), nullptr);

    struct Step {
        int animState;
        const char* state;
    };
    for (Step s : {Step{1, "OnFoot"}, Step{4, "Ride"}, Step{5, "GetOff"}, Step{-1, "Dead"}}) {
        animator->SetInteger("AnimState", s.animState);
        world.Run(30);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, s.state) << "AnimState " << s.animState;
    }
    // Walking swings the legs: the pose changes between frames.
    animator->SetInteger("AnimState", 1);
    // The loop above leaves the animator in Dead, so OnFoot is entered directly instead of relying
    // on a transition out of that state.
    animator->Play("OnFoot");
    world.Run(5);
    Quaternion a = leg->localRotation();
    world.Run(10);
    EXPECT_GT(Quaternion::Angle(a, leg->localRotation()), 1.0f);
}
