// The shipped mission screen as a desktop player meets it: the scope through the aim button,
// the HUD's keys and counters, the objectives' coming and going, the pain vignette, the end
// screens' figures and the sign-in card, and the starting purse against the shipped prices.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/input/Bindings.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/ScopeView.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "menus/HudHints.h"
#include "menus/MenuScreens.h"
#include "menus/MissionResult.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Inventory.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "player/CameraFeedback.h"
#include "player/FPSPlayer.h"
#include "tests/menus/MenuFixture.h"

using namespace hf;
using namespace hf::test;

namespace {

// The tests that need a running mission call StartMission first; those that open the menu or the
// tutorial level themselves leave player null. Time moves only as the test steps the world, and 60
// steps make a second, so the step counts in these tests are durations: 30 is half a second.
class HudPlay : public MenuTest {
protected:
    // Campaign level 2 (no tutorial cards), in play, the player beyond harm.
    void StartMission() {
        // Mode and level are chosen before the scene loads, since the load is what starts the
        // mission. SelectedLevel counts from zero, so 1 is the second level.
        DataController::SetLastSelectedGameMode(0);
        ApplicationController::SelectedLevel = 1;
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) << err;
        // The wait ends as soon as play begins and gives up after 400 steps, under seven seconds;
        // the assertion after it tells the two apart.
        for (int k = 0; k < 400 && GameController::gameStatus() != GameStatus::INGAME; ++k) world.Step();
        ASSERT_EQ(GameController::gameStatus(), GameStatus::INGAME);
        player = FPSPlayer::instance();
        ASSERT_NE(player, nullptr);
        // Enemies are live from here on, so a test about damage has to switch this off before it
        // hurts the player.
        player->invulnerable = true;
        Steps(2);
    }
    // A missing object gives an empty Rect instead of a crash, so a wrong path shows up as odd
    // numbers in a comparison. An object that does exist must carry a RectTransform, as that is
    // used unchecked.
    static Rect RectOf(const char* path) {
        GameObject* g = Find(path);
        return g ? g->GetComponent<RectTransform>()->screenRect() : Rect{};
    }
    FPSPlayer* player = nullptr;
};

TEST_F(HudPlay, TheAimButtonOpensTheShippedRiflesScopeAndTheWheelAndButtonStepItsMagnification) {
    StartMission();
    ScopeView* scope = FindObjectOfType<ScopeView>();
    ASSERT_NE(scope, nullptr);
    ScriptedInput& in = Input::scripted();
    // Read before the scope opens, because every later check divides this unscoped field of view.
    // With 60 degrees, 4x should give 15 and 8x should give 7.5.
    const float baseFov = Camera::main()->fieldOfView;
    // Press and release are kept a step apart so that the game sees the button held for one frame,
    // as with a real click.
    in.PressMouseButton(1);
    Steps(1);
    in.ReleaseMouseButton(1);
    Steps(30);  // the scope comes up a quarter second after the press
    ASSERT_TRUE(scope->applied()) << "the shipped rifle looks through its scope";
    EXPECT_EQ(PlayJournal::CountOf("scope_opened"), 1);
    EXPECT_FLOAT_EQ(scope->magnification(), 4.0f);
    EXPECT_NEAR(Camera::main()->fieldOfView, baseFov / 4, 0.5f);
    EXPECT_FALSE(Find("HUD/Canvas/RepairKitBtn")->activeSelf()) << "the HUD under the scope's mask goes";
    EXPECT_FALSE(Find("HUD/Canvas/EnemyCount")->activeSelf());

    struct Step {
        const char* what;
        int wheel;
        bool button;
        float expected;
    };
    // The rows run in order and each starts from the magnification the last one left: 4, 8, 8, 4,
    // 4, 8, 4. The wheel stops at either end, while the button goes round from 8 back to 4. Moving
    // or removing a row changes what the following rows must expect.
    const Step steps[] = {{"wheel up", 1, false, 8}, {"wheel up at the top", 1, false, 8}, {"wheel down", -1, false, 4},
                          {"wheel down at the bottom", -1, false, 4}, {"button", 0, true, 8}, {"button round", 0, true, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.wheel) in.Scroll({0, static_cast<float>(s.wheel)});
        if (s.button) in.Tap("Scope Zoom");
        Steps(2);
        EXPECT_FLOAT_EQ(scope->magnification(), s.expected);
        EXPECT_NEAR(Camera::main()->fieldOfView, baseFov / s.expected, 0.5f);
    }

    // The aim button is a toggle: the same click that opened the scope closes it, whatever
    // magnification was set.
    in.PressMouseButton(1);
    Steps(1);
    in.ReleaseMouseButton(1);
    Steps(3);
    EXPECT_FALSE(scope->applied()) << "a second press leaves the scope";
    EXPECT_TRUE(Find("HUD/Canvas/RepairKitBtn")->activeSelf()) << "the HUD comes back";
    EXPECT_TRUE(Find("HUD/Canvas/EnemyCount")->activeSelf());
}

// Pausing on lost focus is one-way. Getting the focus back does not resume play, and losing it
// again while paused must not toggle the state back to INGAME.
TEST_F(HudPlay, LosingTheFocusPausesPlayUntilThePlayerResumes) {
    StartMission();
    world.SendApplicationFocus(false);
    Steps(1);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
    EXPECT_TRUE(Find("PausePanel/Canvas")->activeInHierarchy());
    world.SendApplicationFocus(true);
    Steps(2);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED) << "back at the window, the pause panel waits";
    // Out of play (the pause itself, the end screens) the focus changes nothing.
    world.SendApplicationFocus(false);
    Steps(1);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
}

TEST_F(HudPlay, CallInButtonsCarryTheirIconCountAndKeyAndTheCountersReadCleanly) {
    StartMission();
    struct Button {
        const char* path;
        const char* key;
    };
    // Each path is the root of a button whose Icon, Key and Count children are looked up by name
    // below, so renaming a child in the scene breaks this test.
    const Button buttons[] = {{"HUD/Canvas/RepairKitBtn", "F2"}, {"HUD/Canvas/AirdropBtn", "F3"},
                              {"HUD/Canvas/InfantryBtn", "F4"}, {"HUD/Canvas/HelicopterBtn", "F5"},
                              {"HUD/Canvas/AirStrikeBtn", "F6"}, {"HUD/Canvas/RocketBtn", "F7"}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.path);
        const std::string p = b.path;
        const Rect button = RectOf(b.path);
        auto* icon = Find((p + "/Icon").c_str())->GetComponent<Image>();
        EXPECT_TRUE(icon->sprite) << "an icon";
        EXPECT_EQ(TextAt((p + "/Key").c_str())->text, b.key);
        // The count is a badge inside the button, not a label floating above it.
        const Rect count = RectOf((p + "/Count").c_str());
        EXPECT_GE(count.x, button.x);
        // The half pixel of slack absorbs rounding from scaling the canvas to the screen.
        EXPECT_LE(count.x + count.width, button.x + button.width + 0.5f);
        EXPECT_LE(count.y + count.height, button.y + button.height + 0.5f);
        // The search finds nothing when the text holds digits alone: "3" passes, "x3" or "3/5"
        // fails. An empty text would pass too.
        EXPECT_EQ(TextAt((p + "/Count").c_str())->text.find_first_not_of("0123456789"), std::string::npos);
    }
    // "5 / 14": the three pieces sit side by side, a few pixels apart.
    const Rect count = RectOf("HUD/Canvas/EnemyCount"), slash = RectOf("HUD/Canvas/EnemySlash"),
               total = RectOf("HUD/Canvas/EnemyTotal");
    // The gap between two neighbours may be anything from -2 to 6 pixels, so a slight overlap is
    // still accepted.
    EXPECT_NEAR(slash.x - (count.x + count.width), 2, 4);
    EXPECT_NEAR(total.x - (slash.x + slash.width), 2, 4);
    // The count is aligned right and the total left, so both hug the slash however many digits
    // they have. With other alignments "5 / 14" would show uneven gaps even though the boxes
    // touch.
    EXPECT_EQ(TextAt("HUD/Canvas/EnemyCount")->alignment, TextAnchor::MiddleRight);
    EXPECT_EQ(TextAt("HUD/Canvas/EnemyTotal")->alignment, TextAnchor::MiddleLeft);
}

TEST_F(HudPlay, TheObjectivesShowAtTheStartGoAfterAFewSecondsAndObjBringsThemBack) {
    StartMission();
    InGameController* hud = InGameController::instance();
    // The tray slides: its panel is on screen when shown and past the left edge when not.
    GameObject* panel = Find("HUD/Canvas/ObjectiveTray/Panel");
    ASSERT_TRUE(panel);
    // Being active is not enough, since the tray may stay active after sliding out. The panel
    // counts as shown only while its right edge is past the screen's left edge: at x -300 with a
    // width of 300 the sum is 0, which is hidden.
    const auto shown = [&] {
        const Rect box = RectOf("HUD/Canvas/ObjectiveTray/Panel");
        return panel->activeInHierarchy() && box.x + box.width > 0;
    };
    const auto slide = [&] { world.Run(30); };  // the slide takes 0.35 s
    slide();
    EXPECT_TRUE(shown()) << "shown as the wave starts";
    const Rect box = RectOf("HUD/Canvas/ObjectiveTray/Panel"), line = RectOf("HUD/Canvas/ObjectiveTray/Panel/Objective0");
    EXPECT_GE(line.x, box.x);
    EXPECT_LT(line.x - box.x, 30) << "the text starts at the box's left edge, not mid-box";
    EXPECT_LE(line.x + line.width, box.x + box.width);
    // The wait is the tray's own display time plus half a second for it to slide out. With a
    // display time of 5 seconds that makes 330 steps.
    world.Run(static_cast<int>(hud->objectiveShowSeconds * 60) + 30);
    EXPECT_FALSE(shown()) << "gone after a few seconds";
    // The flag has to agree with where the panel is, not just the panel with the screen.
    EXPECT_FALSE(hud->ObjTrayStatus);
    Input::scripted().Tap("Objectives");
    Steps(2);
    slide();
    EXPECT_TRUE(shown()) << "its key brings it back";
    world.Run(static_cast<int>(hud->objectiveShowSeconds * 60) + 30);
    EXPECT_FALSE(shown());
}

TEST_F(HudPlay, AHitReddensTheEdgesByItsWeightPointsAtTheShooterAndFades) {
    StartMission();
    PainFade* pain = PainFade::instance();
    ASSERT_NE(pain, nullptr);
    Image* img = pain->painImageComponent.get();
    ASSERT_NE(img, nullptr);
    // The image is a vignette: clear in the middle, red at the edges, never a full-screen fill.
    ASSERT_TRUE(img->sprite && img->sprite->texture);
    const Texture& t = *img->sprite->texture;
    // Pixels are stored row by row with four bytes each, alpha last, so the alpha of (x, y) is at
    // (y * width + x) * 4 + 3. In an image 256 wide, (0, 0) is byte 3 and (0, 1) is byte 1027. The
    // cast widens the product before it can overflow an int.
    const auto alphaAt = [&](int x, int y) { return t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(t.width() / 2, t.height() / 2), 0);
    EXPECT_EQ(alphaAt(t.width() / 2, t.height() / 4), 0) << "the middle of the screen stays clear";
    EXPECT_GT(alphaAt(0, 0), 150);
    EXPECT_LT(alphaAt(0, 0), 230) << "even the corners stay see-through";

    player->invulnerable = false;
    Camera* cam = Camera::main();
    GameObject* shooter = GameObject::Create("Shooter");
    // The shooter stands 50 units along the camera's right axis, which puts it at a bearing of
    // about 90 degrees whichever way the player faces at the start.
    shooter->transform().SetPosition(cam->transform().position() + cam->transform().right() * 50);
    player->ApplyDamage(player->maximumHitPoints * 0.01f, &shooter->transform(), false);
    Steps(1);
    // The alpha is sampled one step after each hit, before the fade has taken much away; a longer
    // wait would compare fading instead of the weight of the hits.
    const float light = img->color.a;
    player->ApplyDamage(player->maximumHitPoints * 0.2f, &shooter->transform(), false);
    Steps(1);
    const float heavy = img->color.a;
    EXPECT_GT(light, 0.2f);
    EXPECT_GT(heavy, light) << "a heavier hit shows stronger";
    EXPECT_LE(heavy, 1.0f);
    EXPECT_TRUE(pain->markerShown());
    // Each of the two hits above must be journalled. These are lower bounds, so a further hit from
    // the running mission does not fail the test.
    EXPECT_GE(PlayJournal::CountOf("hit_vignette"), 2);
    EXPECT_GE(PlayJournal::CountOf("hit_direction_marker"), 2);
    // Right, at the shooter; each hit kicks the view by a random few degrees.
    EXPECT_GT(pain->markerBearing(), 60);
    EXPECT_LT(pain->markerBearing(), 120);
    world.Run(120);
    // The comparison is exact: the fade has to end at zero, as a tiny leftover alpha would keep
    // tinting the screen.
    EXPECT_EQ(img->color.a, 0.0f) << "faded after a moment";
    EXPECT_FALSE(pain->markerShown());
    EXPECT_EQ(Find("HUD/Canvas/DamageIndicator"), nullptr) << "the red bar under the crosshair is gone";
}

TEST_F(HudPlay, TheEndScreensShowTheMissionsFiguresAndHealthZeroAfterTheLastHit) {
    StartMission();
    player->invulnerable = false;
    // The damage exceeds the remaining health by two, so plain subtraction would leave -2. The
    // counter is read without a step in between, so it has to be up to date as soon as the hit is
    // dealt.
    player->ApplyDamage(player->hitPoints + 2, nullptr, false);
    EXPECT_EQ(TextAt("HUD/Canvas/Health/Value")->text, "0/1500") << "not -2/1500";
    // Over three seconds, which leaves time for the game over screen to follow the death.
    world.Run(200);
    GameObject* lost = Find("Overlays/GameOver/Canvas");
    ASSERT_TRUE(lost->activeInHierarchy());
    // The pointer has to be free again, or the buttons on the end screen could not be clicked.
    EXPECT_FALSE(Input::mouseCaptured());
    // No objective lines over the title any more; the figures are filled in.
    EXPECT_EQ(Find("Overlays/GameOver/Canvas/Objective0"), nullptr);
    EXPECT_EQ(TextAt("Overlays/GameOver/Canvas/Panel/Kills/Value")->text, std::to_string(MissionStats::Get().kills));
    EXPECT_EQ(TextAt("Overlays/GameOver/Canvas/Panel/Accuracy/Value")->text.back(), '%');
    // Only the length is checked, five characters as in "01:05", because the mission's duration is
    // not fixed here.
    EXPECT_EQ(TextAt("Overlays/GameOver/Canvas/Panel/Time")->text.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const std::string star = "Overlays/GameOver/Canvas/Panel/Stars/Star" + std::to_string(i);
        // IconStar is the sprite of a star not earned, so on a loss all three must still carry it.
        EXPECT_EQ(Find(star.c_str())->GetComponent<Image>()->sprite, SpriteLibrary::Get("IconStar")) << "no stars for a loss";
    }
}

TEST(MissionResult, StarsForTheWinTheAimAndTheHealthKept) {
    struct Case {
        bool won;
        float accuracy, healthLeft;
        int stars;
    };
    // A loss gives no stars whatever the figures. A win gives one, with one more for accuracy from
    // 0.5 up and one more for health above 0.5. The rows sit on those edges: accuracy 0.5 counts
    // and 0.49 does not, health 0.51 counts and exactly 0.5 does not, so {0.49, 0.5} leaves the
    // win's single star.
    const Case cases[] = {{false, 1, 1, 0}, {true, 0, 0, 1}, {true, 0.5f, 0.2f, 2}, {true, 0.3f, 0.51f, 2},
                          {true, 0.49f, 0.5f, 1}, {true, 0.8f, 0.9f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(MissionResultPanel::StarsFor(c.won, c.accuracy, c.healthLeft), c.stars)
            << c.won << " " << c.accuracy << " " << c.healthLeft;
}

TEST_F(HudPlay, AGuestsWinOffersTheSignInBesideTheResultsASignedInWinLeavesItToTheClaim) {
    StartMission();
    auto* offer = FindObjectOfType<SignInOffer>();
    ASSERT_NE(offer, nullptr);
    GameObject* card = Find("Overlays/GameWin/Canvas/SignInCard");
    // The result says whether the card was put up. The fixture's player has not signed in, so the
    // offer is made.
    EXPECT_TRUE(offer->OfferSignIn());
    EXPECT_TRUE(card->activeSelf());
    // Beside the results: the card and the results' panel do not overlap.
    Find("Overlays/GameWin/Canvas")->SetActive(true);
    // The canvas was just switched on, and a step lets the layout settle before the rectangles are
    // read.
    Steps(1);
    const Rect panel = RectOf("Overlays/GameWin/Canvas/Panel"), c = RectOf("Overlays/GameWin/Canvas/SignInCard");
    EXPECT_GE(c.x, panel.x + panel.width);
    offer->Dismiss();
    EXPECT_FALSE(card->activeSelf());
    // The sign-in is looked up at each call, so the same offer object declines once this is set.
    Prefs::SetInt("Login_Success", 1);
    EXPECT_FALSE(offer->OfferSignIn()) << "a signed-in player gets the claim popup instead";
    EXPECT_FALSE(card->activeSelf());
}

TEST(KeyHints, EachDeviceShowsItsOwnControl) {
    Binding b;
    b.name = "Call Repair Kit";
    b.keys = {KeyCode::F2};
    b.gamepadButtons = {GamepadButton::DpadDown};
    Binding aim;
    aim.name = "Aim";
    aim.mouseButtons = {1};
    aim.gamepadButtons = {GamepadButton::LeftTrigger};
    Binding none;
    none.name = "Help";
    struct Case {
        const Binding* b;
        KeyHint::Device device;
        const char* hint;
    };
    // The aim binding has no key, so the keyboard hint falls back to its mouse button, and button
    // 1 reads "RMB". Touch has no hint even for a bound action, and a binding without controls
    // gives an empty text, not a placeholder.
    const Case cases[] = {{&b, KeyHint::Device::Keyboard, "F2"},     {&b, KeyHint::Device::Pad, "D-PAD DOWN"},
                          {&b, KeyHint::Device::Touch, ""},          {&aim, KeyHint::Device::Keyboard, "RMB"},
                          {&aim, KeyHint::Device::Pad, "LT"},        {&none, KeyHint::Device::Pad, ""}};
    for (const Case& c : cases) EXPECT_EQ(KeyHint::HintFor(*c.b, c.device), c.hint) << c.b->name;
}

TEST_F(HudPlay, TheTutorialsTextsNameTheControlsOfTheDeviceInUse) {
    // The shipped cards' aim text, with the shipped bindings.
    const std::string desktop = DeviceText::Compose("{Aim} opens the scope; {Scope Zoom} sets 8x.", KeyHint::Device::Keyboard);
    EXPECT_EQ(desktop, "RMB opens the scope; Z sets 8x.");
    EXPECT_EQ(DeviceText::Compose("{Aim} opens the scope; {Scope Zoom} sets 8x.", KeyHint::Device::Pad),
              "LT opens the scope; RB sets 8x.");
    EXPECT_EQ(DeviceText::Compose("Press {Call Infantry}.", KeyHint::Device::Keyboard), "Press F4.");
    // The cards themselves change with the device: touch once a finger has touched.
    ApplicationController::SelectedLevel = 0;
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) << err;
    world.Run(300);
    Text* body = TextAt("Tutorial/TutorialGo/AimTutorial/Body");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->gameObject().activeInHierarchy()) << "the first card is up";
    EXPECT_NE(body->text.find("Move the mouse"), std::string::npos) << body->text;
    EXPECT_NE(body->text.find("RMB"), std::string::npos) << body->text;
}

TEST_F(HudPlay, AFreshPurseCannotBuyTheFirstWeaponEvenWithAllItsGoldButTwoMissionsCan) {
    LoadMenu();
    auto* inventory = FindObjectOfType<InventoryController>(true);
    auto* shop = FindObjectOfType<ShopController>(true);
    ASSERT_NE(inventory, nullptr);
    ASSERT_NE(shop, nullptr);
    DataController* data = DataController::instance();
    // The cheapest weapon not owned from the start.
    int firstPrice = 0;
    // Zero stands for "none found yet", so the first priced weapon is taken as it is and later
    // ones only replace it when cheaper.
    for (const auto& item : inventory->InventoryItems)
        if (!item.unlockByDefault && item.price > 0 && (firstPrice == 0 || item.price < firstPrice)) firstPrice = item.price;
    ASSERT_GT(firstPrice, 0);
    // The most coins the whole starting gold buys in the shop, in any mix of packs.
    const int gold = data->golds();
    // best[g] is the most coins that g gold can buy. Amounts are filled in upwards, so best[g -
    // price] may already include the same pack and packs can repeat: at 100 gold for 1000 coins,
    // best[100] is 1000 and best[200] is 2000. Gold too little for a pack stays at 0, so best[150]
    // is 1000 and leftover gold is allowed.
    std::vector<int> best(static_cast<size_t>(gold) + 1, 0);
    for (int g = 1; g <= gold; ++g)
        for (const auto& pack : shop->coinPacks)
            if (pack.goldPrice > 0 && pack.goldPrice <= g)
                best[static_cast<size_t>(g)] = std::max(best[static_cast<size_t>(g)], best[static_cast<size_t>(g - pack.goldPrice)] + pack.coins);
    EXPECT_LT(data->coins() + best[static_cast<size_t>(gold)], firstPrice) << "the shop does not buy the first weapon outright";
    // A won mission pays at least 1000 coins: one is not enough, two are.
    EXPECT_LT(data->coins() + 1000, firstPrice);
    // Together with the check above, this holds the cheapest price between the purse plus 1001 and
    // the purse plus 2000. Changing the starting coins, the mission reward or that price can break
    // either bound.
    EXPECT_GE(data->coins() + 2 * 1000, firstPrice);
}

}  // namespace
