// The interface answers the player: grey buttons say why, a tap ripples where it lands and the speed
// meter shows the level, and a pressed sell button leaves while the bills fly to the coin. The whole
// game, headless, checked by what is on the screen.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/input/input_controller.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "tests/content/world/world_from_save.h"
#include "tests/recording_audio.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Feedback : public test_support::WorldFromSave {
protected:
    Feedback() : WorldFromSave("feedback") {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(kDt);
    }
    void Seconds(float s) { Frames(int(s / kDt + 0.5f)); }
    engine::GameObject& Ui(const std::string& name) {
        engine::GameObject* found = test_support::FindNamed(*world->Ui().canvas.Get(), name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // The shown text of a button's child, "" when hidden.
    std::string Shown(engine::GameObject& button, int child) {
        engine::GameObject* o = button.Child(child);
        return o->ActiveInHierarchy() ? o->GetComponent<engine::Text>()->text : "";
    }
    // A tier's overall colour as its workers wear it: the body of the tier's model.
    glm::vec4 WorkerColour(int tier) {
        const auto mesh = world->Scene().GetResources().Load<engine::MeshData>("worker" + std::to_string(tier + 1) + "_body");
        EXPECT_TRUE(mesh && !mesh->vertices.empty());
        return mesh && !mesh->vertices.empty() ? mesh->vertices.front().color : glm::vec4(0.0f);
    }
    void Tap(glm::vec2 pixels) {
        world->Input().SetPointer(true, pixels);
        Frames(1);
        world->Input().SetPointer(false, pixels);
        Frames(1);
    }
};

TEST_F(Feedback, AGreyButtonSaysWhy) {
    struct Case {
        const char* crew;
        const char* hire;        // what shows where the hire price goes
        const char* merge;       // the line under the merge price
        const char* mergePrice;  // what shows where the merge price goes
        int tier;                // the tier "need 3" is about (its dots' colour), and how many of it stand
        int filled;
    };
    const Case cases[] = {
        {"\"worker\":2,\"worker2\":2,\"worker25\":2,\"worker3\":2,\"worker4\":4", "MAX", "need 3", "40", 1, 2},  // twelve, no three
        {"\"worker\":0,\"worker2\":11,\"worker25\":0,\"worker3\":0,\"worker4\":0", "45", "", "40", 0, 0},          // eleven, three of a tier
        {"\"worker\":0,\"worker2\":2,\"worker25\":0,\"worker3\":0,\"worker4\":3", "45", "need 3", "40", 1, 2},     // three at the top tier
        {"\"worker\":2.5,\"worker2\":0,\"worker25\":0,\"worker3\":0,\"worker4\":0", "45", "need 3", "40", 1, 0},   // 2.5 is not three
        {"\"worker\":0,\"worker2\":0,\"worker25\":0,\"worker3\":0,\"worker4\":12", "MAX", "", "MAX", 0, 0},        // twelve at the top
        {"\"worker\":0,\"worker2\":0,\"worker25\":0,\"worker3\":0,\"worker4\":11", "45", "need 3", "40", 1, 0},    // room for a hire
        {"\"worker\":2,\"worker2\":1,\"worker25\":0,\"worker3\":0,\"worker4\":0", "45", "need 3", "40", 1, 1},     // a new game: two of the
                                                                                                             // lowest never become three
        {"\"worker\":0,\"worker2\":1,\"worker25\":2,\"worker3\":2,\"worker4\":0", "45", "need 3", "40", 2, 2},     // the lower of a tie
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crew);
        Start(std::string("{\"totalMoney\":0,\"workerMoney\":45,") + c.crew + "}");
        Frames(2);
        engine::GameObject& hire = *world->Ui().hireButton.Get();
        engine::GameObject& merge = *world->Ui().mergeButton.Get();
        const std::string hireShows = !Shown(hire, 3).empty() ? Shown(hire, 3) : Shown(hire, 2);
        EXPECT_EQ(hireShows, c.hire);
        EXPECT_TRUE(Shown(hire, 2).empty() || Shown(hire, 3).empty()) << "never both";
        EXPECT_EQ(Shown(merge, 3), c.merge);
        const std::string mergeShows = !Shown(merge, 4).empty() ? Shown(merge, 4) : Shown(merge, 2);
        EXPECT_EQ(mergeShows, c.mergePrice);
        EXPECT_TRUE(Shown(merge, 2).empty() || Shown(merge, 4).empty()) << "never both";
        if (Shown(merge, 3).empty()) continue;
        // Which three: as many dots in the tier's colour as it has workers, the rest left empty.
        engine::GameObject& need = *merge.Child(3);
        ASSERT_EQ(need.ChildCount(), 3);
        const glm::vec4 workerColour = WorkerColour(c.tier);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(need.Child(i)->GetComponent<engine::Image>()->color == workerColour, i < c.filled) << "dot " << i;
    }
}

// The goal is on the progress bar: the level, and the bricks laid of the building's total (a count past
// the total reads as the total), following the bricks as they are laid; the income button's small line
// says what a brick earns, and follows a raise.
TEST_F(Feedback, TheGoalIsOnTheBarAndWhatABrickEarnsUnderTheIncomeButton) {
    struct Case {
        int level, bricks;
        float income;
        const char* levelText;
        const char* countText;
        const char* incomeText;
    };
    const Case cases[] = {
        {1, 0, 1.0f, "LEVEL 1", "0 / 405", "1.0$ a brick"},
        {3, 800, 2.3f, "LEVEL 3", "800 / 1632", "2.3$ a brick"},
        {12, 1200, 9.1f, "LEVEL 12", "1200 / 1632", "9.1$ a brick"},  // stage 3 again
        {2, 900, 1.0f, "LEVEL 2", "825 / 825", "1.0$ a brick"},      // laid past the total in one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelText);
        Start(fmt::format("{{\"sellIndex\":{},\"brickPointIndex\":{},\"income\":{},\"tapIndex\":5}}", c.level, c.bricks,
                          c.income));
        Frames(2);
        engine::GameObject& level = Ui("Level");
        engine::GameObject& count = Ui("Count");
        engine::GameObject& line = *world->Ui().incomeButton->Child(3);
        ASSERT_TRUE(level.ActiveInHierarchy() && count.ActiveInHierarchy() && line.ActiveInHierarchy());
        EXPECT_EQ(level.GetComponent<engine::Text>()->text, c.levelText);
        EXPECT_EQ(count.GetComponent<engine::Text>()->text, c.countText);
        EXPECT_EQ(line.GetComponent<engine::Text>()->text, c.incomeText);
        // On the bar, and under the income price.
        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(glm::vec2(count.Position() - Ui("Progress").Position())),
                                                glm::vec2(230.0f, 23.0f))));
    }
    // Laid bricks count up on the bar; a raise shows under the button at once.
    Start("{\"sellIndex\":1,\"brickPointIndex\":10,\"income\":1,\"totalMoney\":100,\"tapIndex\":5}");
    Seconds(12.0f);
    ASSERT_GT(world->Data().brickPointIndex, 10);
    EXPECT_EQ(Ui("Count").GetComponent<engine::Text>()->text, fmt::format("{} / 405", world->Data().brickPointIndex));
    ASSERT_TRUE(world->Ui().incomeButton->GetComponent<engine::Button>()->Click());
    Frames(1);
    EXPECT_EQ(world->Ui().incomeButton->Child(3)->GetComponent<engine::Text>()->text, "1.1$ a brick");
}

TEST_F(Feedback, ATapRipplesWhereItLandsAndTheMeterLightsTheSpeedLevel) {
    Start("{\"tapIndex\":10}");
    Frames(2);
    engine::GameObject& canvas = *world->Ui().canvas.Get();
    auto ripples = [&] {
        std::vector<engine::GameObject*> out;
        for (int i = 0; i < canvas.ChildCount(); ++i)
            if (canvas.Child(i)->GetComponent<engine::Ripple>()) out.push_back(canvas.Child(i));
        return out;
    };
    // 1. One ripple, at the finger (pixels from the top-left; the canvas counts from the bottom).
    world->Input().SetPointer(true, {500, 700});
    Frames(1);
    ASSERT_EQ(ripples().size(), 1u);
    EXPECT_NEAR(ripples()[0]->Position().x, 500.0f, 0.01f);
    EXPECT_NEAR(ripples()[0]->Position().y, 1280.0f - 700.0f, 0.01f);
    world->Input().SetPointer(false, {500, 700});
    Seconds(0.6f);
    EXPECT_TRUE(ripples().empty()) << "gone after its half second";
    // 2. From a drained meter, k quick taps light k bars (the level the crew gets).
    Seconds(3.0f);
    engine::GameObject& meter = Ui("SpeedMeter");
    auto lit = [&] {
        int n = 0;
        for (int i = 0; i < 5; ++i) n += meter.Child(1 + i)->GetComponent<engine::Image>()->color.w > 0.9f ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(meter.ActiveInHierarchy());
    EXPECT_EQ(lit(), 1);
    for (int k = 1; k <= 5; ++k) {
        Tap({200, 600});
        const int level = brick::SpeedLevelOf(brick::GameManager::instance->speedCooldown);
        EXPECT_EQ(level, k);
        EXPECT_EQ(lit(), level);
    }
    // 3. Five seconds without a tap: the reminder takes the meter's place.
    Seconds(5.0f);
    EXPECT_TRUE(Ui("TapToSpeedUp").ActiveInHierarchy());
    EXPECT_FALSE(meter.ActiveInHierarchy());
    Tap({200, 600});
    EXPECT_FALSE(Ui("TapToSpeedUp").ActiveInHierarchy());
    EXPECT_TRUE(meter.ActiveInHierarchy());
}

TEST_F(Feedback, APressedSellButtonStaysLockedWhileTheBillsFlyToTheCoinAndTheNumberStaysPut) {
    Start("{\"sellIndex\":1,\"brickPointIndex\":405,\"totalMoney\":100}");
    Frames(40);  // the button has popped in
    engine::GameObject& sell = *world->Ui().sellButton.Get();
    ASSERT_TRUE(sell.ActiveInHierarchy());
    const glm::vec4 shown = engine::SubtreeRect(sell);
    EXPECT_GT(shown.z * shown.w, 300.0f * 100.0f);
    // The panel's grey buttons say why, from the complete building to the crew's return.
    engine::GameObject& note = Ui("SaleNote");
    const glm::vec4 hire = engine::SubtreeRect(*world->Ui().hireButton.Get());
    EXPECT_TRUE(note.ActiveInHierarchy());
    EXPECT_GE(engine::SubtreeRect(note).y, hire.y + hire.w - 10.0f) << "over the buttons' top edge";
    EXPECT_NE(note.GetComponent<engine::Text>()->text.find("after the sale"), std::string::npos);
    EXPECT_FALSE(world->Ui().hireButton->GetComponent<engine::Button>()->interactable);
    engine::GameObject& coin = Ui("Coin");
    engine::GameObject& number = Ui("TotalMoney");
    // The coin and the number laid out side by side, as the view does with the font.
    engine::Font font;
    ASSERT_TRUE(font.Load(BRICK_TEST_FONT));
    engine::LayoutCanvas(*world->Ui().canvas.Get(), world->Screen(),
                         [&](std::string_view t, float size) { return font.Measure(t, size); });
    ASSERT_TRUE(sell.GetComponent<engine::Button>()->Click());
    // 1. The button stays where it was, whole and locked, until the crew goes back to work (4.7 s).
    // 2. The bills land on the coin, which takes their punch; the number is never scaled or flipped.
    bool coinPunched = false;
    for (int f = 0; f < int(2.75f / kDt); ++f) {
        Frames(1);
        coinPunched = coinPunched || coin.LocalScale() != glm::vec3(1.0f);
        ASSERT_EQ(number.LossyScale(), glm::vec3(1.0f)) << "frame " << f;
        ASSERT_TRUE(sell.ActiveInHierarchy()) << "frame " << f;
        ASSERT_FALSE(sell.GetComponent<engine::Button>()->interactable) << "frame " << f;
        ASSERT_EQ(engine::SubtreeRect(sell), shown) << "frame " << f;
    }
    EXPECT_TRUE(coinPunched);
    int landed = 0;
    engine::GameObject& canvas = *world->Ui().canvas.Get();
    const glm::vec3 coinAt = coin.Position();
    const glm::vec4 text = number.GetComponent<engine::UiRect>()->CanvasRect();
    for (int i = 0; i < canvas.ChildCount(); ++i) {
        engine::GameObject* bills = canvas.Child(i);
        if (bills->Name().rfind("Moneys", 0) != 0) continue;
        for (int b = 0; b < bills->ChildCount(); ++b) {
            engine::GameObject& bill = *bills->Child(b);
            EXPECT_LT(glm::distance(glm::vec2(bill.Position()), glm::vec2(coinAt)), 0.5f);
            const glm::vec4 r = bill.GetComponent<engine::UiRect>()->CanvasRect();
            EXPECT_LE(r.x + r.z, text.x) << "the pile on the coin leaves the number clear";
            ++landed;
        }
    }
    EXPECT_EQ(landed, 7);
    EXPECT_FLOAT_EQ(world->Data().totalMoney, 100.0f + 497.0f);
    // 3. Locked and whole up to 4.7 s, hidden from then on.
    const int hiddenAt = int(4.7f / kDt + 0.5f);
    for (int f = int(2.75f / kDt); f < hiddenAt - 1; ++f) {
        Frames(1);
        ASSERT_TRUE(sell.ActiveInHierarchy()) << "frame " << f;
        ASSERT_EQ(engine::SubtreeRect(sell), shown) << "frame " << f;
        ASSERT_TRUE(note.ActiveInHierarchy()) << "frame " << f;
    }
    Frames(3);
    EXPECT_FALSE(sell.ActiveSelf());
    EXPECT_FALSE(note.ActiveInHierarchy()) << "the buttons are back";
    // 4. The next complete building shows it whole again (once it has popped in), and pressable.
    world->Data().brickPointIndex = 825;
    Frames(40);
    ASSERT_TRUE(sell.ActiveInHierarchy());
    EXPECT_EQ(engine::SubtreeRect(sell), shown);
    EXPECT_TRUE(sell.GetComponent<engine::Button>()->interactable);
}

// The last brick makes a moment: confetti goes off over the finished building, the chime plays once,
// and the SELL button pops in (from nothing, past its size, back) with the reward the sale pays. Once a
// building, also when a restart finds it complete; the next level's reward is its own.
TEST_F(Feedback, AFinishedBuildingBurstsChimesAndPopsTheSellButtonWithItsReward) {
    test_support::RecordingAudioDevice device;
    audio = &device;
    const std::vector<std::string> clips = {"BrickSound", "BuildingJumpSound", "CompleteSound"};
    struct Case {
        int level;
        const char* reward;
    };
    for (const Case c : {Case{1, "+497$"}, Case{5, "+4998$"}, Case{6, "+497$"}}) {
        SCOPED_TRACE(c.level);
        const int stage = brick::StageOfLevel(c.level).value();
        // One brick short, then the last one laid.
        Start(fmt::format("{{\"sellIndex\":{},\"brickPointIndex\":{},\"tapIndex\":5}}", c.level, brick::StageBrickTotal(stage) - 1));
        Frames(2);
        engine::GameObject& sell = *world->Ui().sellButton.Get();
        EXPECT_FALSE(sell.ActiveInHierarchy());
        const size_t heard = device.plays.size();
        world->Data().brickPointIndex += 1;
        float smallest = 1e9f, biggest = 0.0f;
        for (int f = 0; f < 30; ++f) {
            Frames(1);
            const glm::vec4 r = engine::SubtreeRect(sell);
            smallest = std::min(smallest, r.z);
            biggest = std::max(biggest, r.z);
        }
        EXPECT_LT(smallest, 0.3f * 360.0f) << "it pops in from small";
        EXPECT_GT(biggest, 1.05f * 360.0f) << "past its size";
        EXPECT_NEAR(engine::SubtreeRect(sell).z, 360.0f, 0.5f) << "and settles at it";
        EXPECT_EQ(Ui("Reward").GetComponent<engine::Text>()->text, c.reward);
        EXPECT_EQ(device.Names(world->Scene().GetResources(), clips, heard), std::vector<std::string>{"CompleteSound"});
        // The burst, over the roof of the finished building.
        engine::GameObject* building = world->Scene().FindAny(fmt::format("Building{}", stage));
        int bursts = 0;
        world->Scene().ForEachObject([&](engine::GameObject& o) {
            if (const auto* fx = o.GetComponent<engine::ParticleEffect>(); fx && fx->style == "confetti" && o.ActiveInHierarchy()) {
                ++bursts;
                EXPECT_GT(o.Position().y, building->Position().y + 2.0f);
                EXPECT_LT(glm::distance(glm::vec2(o.Position().x, o.Position().z),
                                        glm::vec2(building->Position().x, building->Position().z)), 6.0f);
            }
        });
        EXPECT_EQ(bursts, 1);
        // Standing complete, nothing more: no second chime.
        Seconds(3.0f);
        EXPECT_EQ(device.plays.size(), heard + 1);
    }
    // A restart that finds the building complete celebrates it once.
    world->Leave();
    Start("{\"sellIndex\":2,\"brickPointIndex\":825,\"tapIndex\":5}");
    const size_t heard = device.plays.size();
    Seconds(2.0f);
    EXPECT_EQ(device.Names(world->Scene().GetResources(), clips, heard), std::vector<std::string>{"CompleteSound"});
    EXPECT_EQ(Ui("Reward").GetComponent<engine::Text>()->text, "+994$");
    world.reset();
    audio = nullptr;
}

// Each purchase rings as it is paid: a hire, a raise of the income, the press of a merge; the merge
// pops a second later, when the three have become one under the burst.
TEST_F(Feedback, EachPurchaseRingsAndAMergePopsWhenItsThreeBecomeOne) {
    test_support::RecordingAudioDevice device;
    audio = &device;
    const std::vector<std::string> clips = {"PurchaseSound", "MergeSound", "CompleteSound", "CashSound",
                                            "ButtonSound", "RefusedSound"};
    Start("{\"totalMoney\":1000,\"worker\":0,\"worker2\":2,\"tapIndex\":5}");
    Frames(2);
    const content::UiHandles& ui = world->Ui();
    // The crew's own sounds (bricks) are left out of what is listened for.
    auto heard = [&](size_t from) {
        std::vector<std::string> out;
        for (const std::string& n : device.Names(world->Scene().GetResources(), clips, from))
            if (n != "?") out.push_back(n);
        return out;
    };
    size_t from = device.plays.size();
    ASSERT_TRUE(ui.hireButton->GetComponent<engine::Button>()->Click());
    Frames(1);
    EXPECT_EQ(heard(from), std::vector<std::string>{"PurchaseSound"});
    from = device.plays.size();
    ASSERT_TRUE(ui.incomeButton->GetComponent<engine::Button>()->Click());
    Frames(1);
    EXPECT_EQ(heard(from), std::vector<std::string>{"PurchaseSound"});
    from = device.plays.size();
    ASSERT_TRUE(ui.mergeButton->GetComponent<engine::Button>()->Click());
    Frames(1);
    EXPECT_EQ(heard(from), std::vector<std::string>{"PurchaseSound"});
    Seconds(0.9f);
    EXPECT_EQ(heard(from), std::vector<std::string>{"PurchaseSound"}) << "the pop waits for the three to be one";
    Seconds(0.2f);
    EXPECT_EQ(heard(from), (std::vector<std::string>{"PurchaseSound", "MergeSound"}));
    world.reset();
    audio = nullptr;
}

// The sold building swells to its start + 1.5 and bounces back without ever shrinking far below its
// size or turning inside out; the next stage's foundation and scaffolding are not drawn while the
// building is still in the air, then rise out of the ground. For the hut (level 1) and for a repeat of
// the top stage (level 10, stage 5 again), whose building has made the trip before.
TEST_F(Feedback, TheSoldBuildingBouncesWithoutFlickerAndTheNextSiteWaitsForItToLand) {
    for (const int level : {1, 10}) {
        SCOPED_TRACE(level);
        const int stage = brick::StageOfLevel(level).value();
        const int next = brick::StageOfLevel(level + 1).value();
        Start(fmt::format("{{\"sellIndex\":{},\"brickPointIndex\":{}}}", level, brick::StageBrickTotal(stage)));
        Frames(2);
        brick::GameManager& gm = *brick::GameManager::instance;
        engine::GameObject* building = world->Scene().FindAny(fmt::format("Building{}", stage));
        ASSERT_NE(building, nullptr);
        engine::GameObject& nextSite = *gm.BuildingElements(next).Get();
        const glm::vec3 start = building->LossyScale();
        ASSERT_TRUE(world->Ui().sellButton->GetComponent<engine::Button>()->Click());
        float biggest = 0.0f, smallest = 1e9f;
        bool sawInTheAir = false, sawRising = false;
        int shownWhole = -1;
        for (int f = 0; f < int(7.0f / kDt); ++f) {
            Frames(1);
            const float t = float(f + 1) * kDt;
            // While it rides the truck: its size against the size it had.
            if (building->ActiveInHierarchy() && building->Parent()) {
                const glm::vec3 s = building->LossyScale() / start;
                biggest = std::max({biggest, s.x, s.y, s.z});
                smallest = std::min({smallest, s.x, s.y, s.z});
                const engine::GameObject& load = *building->Parent()->Child(1);
                const bool inTheAir = building->Position().y > load.Position().y + 0.05f;
                if (inTheAir && nextSite.ActiveInHierarchy()) {
                    sawInTheAir = true;
                    for (int c = 2; c <= 3; ++c)
                        ASSERT_EQ(nextSite.Child(c)->LossyScale(), glm::vec3(0.0f)) << "t " << t << " child " << c;
                }
            }
            if (!nextSite.ActiveInHierarchy()) continue;
            const float h = nextSite.Child(3)->LossyScale().y;
            sawRising = sawRising || (h > 0.05f && h < 0.9f);
            if (shownWhole < 0 && nextSite.Child(2)->LossyScale() == glm::vec3(1.0f) &&
                nextSite.Child(3)->LossyScale() == glm::vec3(1.0f))
                shownWhole = f;
        }
        EXPECT_GT(biggest, 2.35f) << "the swing reaches about start + 1.5";
        EXPECT_LT(biggest, 2.55f);
        EXPECT_GE(smallest, 0.8f) << "never shrinks far below its size, never inverts";
        EXPECT_TRUE(sawInTheAir) << "the next site was switched on while the building flew";
        EXPECT_TRUE(sawRising) << "it rises, it does not pop";
        // Whole again about half a second after the landing (t = 5.0 s).
        ASSERT_GE(shownWhole, 0);
        EXPECT_NEAR(float(shownWhole) * kDt, 5.5f, 0.15f);
    }
}

}  // namespace
