// The headless player against a small stand-in for the upgrade panel that keeps the real panel's rules
// (buttons interactable only while their purchase is allowed, evaluated once a frame).
#include <vector>

#include "game/autoplay/autoplayer.h"
#include "game/input/camera_movement.h"
#include "game/input/input_controller.h"
#include "game/input/interface_hit.h"
#include "tests/game/input/input_world.h"

namespace {

using brick::AutoPlayer;
using input_test::InputWorld;
using input_test::kDt;

// Money flows in while the building goes up; after `buildSeconds` it is complete and the sell button
// shows. Every press checks, at the moment it lands, that its purchase is really allowed.
struct StandInPanel : engine::Cloneable<StandInPanel> {
    engine::ObjectRef hire, merge, income, sell;
    float money = 0, earnPerSecond = 30, hirePrice = 20, mergePrice = 40, incomePrice = 20, buildSeconds = 20;
    int crew = 3;
    bool complete = false;
    double shownAt = -1;
    std::vector<double> sellDelays;
    std::vector<AutoPlayer::Action> pressed;
    std::vector<uint64_t> pressFrames;
    int refused = 0, outOfOrder = 0;
    float lowestMoney = 0;

    bool Allowed(AutoPlayer::Action a) const {
        switch (a) {
            case AutoPlayer::Action::Sell: return complete;
            case AutoPlayer::Action::Hire: return !complete && money >= hirePrice && crew < 12;
            case AutoPlayer::Action::Merge: return !complete && money >= mergePrice && crew >= 3;
            case AutoPlayer::Action::Income: return !complete && money >= incomePrice;
        }
        return false;
    }
    engine::Button& ButtonOf(AutoPlayer::Action a) const {
        const engine::ObjectRef& r = a == AutoPlayer::Action::Sell   ? sell
                                     : a == AutoPlayer::Action::Hire ? hire
                                     : a == AutoPlayer::Action::Merge ? merge
                                                                      : income;
        return *r->GetComponent<engine::Button>();
    }
    void Pressed(AutoPlayer::Action a) {
        if (!Allowed(a)) ++refused;
        // An attentive press takes the first offered button in the player's order.
        for (int b = 0; b < int(a); ++b) {
            const auto before = AutoPlayer::Action(b);
            if (ButtonOf(before).interactable && ButtonOf(before).IsActiveAndEnabled()) ++outOfOrder;
        }
        pressed.push_back(a);
        pressFrames.push_back(GetScene().FrameCount());
    }
    void OnCreate() override {
        ButtonOf(AutoPlayer::Action::Hire).onClick = [this] {
            Pressed(AutoPlayer::Action::Hire);
            money -= hirePrice;
            hirePrice += 25;
            ++crew;
        };
        ButtonOf(AutoPlayer::Action::Merge).onClick = [this] {
            Pressed(AutoPlayer::Action::Merge);
            money -= mergePrice;
            mergePrice += 25;
            crew -= 2;
        };
        ButtonOf(AutoPlayer::Action::Income).onClick = [this] {
            Pressed(AutoPlayer::Action::Income);
            money -= incomePrice;
            incomePrice += 25;
            earnPerSecond += 3;
        };
        ButtonOf(AutoPlayer::Action::Sell).onClick = [this] {
            Pressed(AutoPlayer::Action::Sell);
            sellDelays.push_back(Time() - shownAt);
            complete = false;
            money += 100;
            buildSeconds = float(Time()) + 20;
            sell->SetActive(false);
        };
        sell->SetActive(false);
    }
    void OnFrame() override {
        lowestMoney = std::min(lowestMoney, money);
        if (!complete) money += earnPerSecond * DeltaTime();
        if (!complete && Time() >= buildSeconds) {
            complete = true;
            shownAt = Time();
            sell->SetActive(true);
        }
        for (int a = 0; a < AutoPlayer::kActions; ++a)
            ButtonOf(AutoPlayer::Action(a)).interactable = Allowed(AutoPlayer::Action(a));
    }
};

// Counts the taps this frame's behaviours see, and where they land.
struct TapWatcher : engine::Cloneable<TapWatcher> {
    int taps = 0, onInterface = 0;
    void OnFrame() override {
        auto* input = GetScene().GetSystem<engine::Input>();
        if (!input->PointerDown()) return;
        ++taps;
        if (brick::PointerOverInterface(GetScene(), input->PointerPosition(), input->Viewport())) ++onInterface;
    }
};

struct PlayWorld : InputWorld {
    StandInPanel* panel = nullptr;
    TapWatcher* watcher = nullptr;
    brick::AutoPlayerButtons buttons;

    explicit PlayWorld(float startMoney = 0) {
        // A top bar over the upper half too, so the best tap spots are taken and the player must look.
        auto& bar = scene.CreateObject("TopBar", canvas);
        bar.SetPosition({360.0f, 1000.0f, 0.0f});
        auto& barRect = bar.AddComponent<engine::UiRect>();
        barRect.size = {720.0f, 560.0f};
        barRect.raycastTarget = true;

        engine::GameObject* objects[4];
        const char* names[] = {"SellButton", "HireButton", "MergeButton", "IncomeButton"};
        for (int i = 0; i < 4; ++i) {
            objects[i] = &scene.CreateObject(names[i], this->InputWorld::panel);
            objects[i]->SetPosition({90.0f + 180.0f * float(i), 150.0f, 0.0f});
            auto& r = objects[i]->AddComponent<engine::UiRect>();
            r.size = {160.0f, 120.0f};
            r.raycastTarget = true;
            objects[i]->AddComponent<engine::Button>();
        }
        buttons = {objects[1], objects[2], objects[3], objects[0]};

        panel = &scene.CreateObject("Panel logic").AddComponent<StandInPanel>();
        panel->sell = objects[0];
        panel->hire = objects[1];
        panel->merge = objects[2];
        panel->income = objects[3];
        panel->money = startMoney;
        watcher = &scene.CreateObject("TapWatcher").AddComponent<TapWatcher>();
        auto& mover = scene.CreateObject("CameraRig").AddComponent<brick::CameraMovement>();
        mover.cam = camera;
        mover.target = target;
        auto& taps = scene.CreateObject("InputController").AddComponent<brick::InputController>();
        taps.manager = gm;
        taps.tapToSpeedUp = &scene.CreateObject("TapToSpeedUp", canvas);
        taps.tapTapTap = &scene.CreateObject("TapTapTap", canvas);
        scene.Load();
    }
    void Play(AutoPlayer& player, double seconds) {
        const int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            player.Step(kDt);
            scene.Frame(kDt);
        }
    }
};

TEST(AutoPlayer, TapsAtTheAskedRateAwayFromTheInterface) {
    struct Case {
        float rate;
        int taps;  // in 10 s at 60 frames a second
    };
    const Case cases[] = {{1, 10}, {3, 30}, {7.5f, 75}, {30, 300}, {100, 300} /* down and up take two frames */,
                          {0, 0}};
    for (const Case& c : cases) {
        PlayWorld w;
        const glm::vec3 cameraAt = w.camera->Position();
        brick::AutoPlayerOptions o;
        o.tapsPerSecond = c.rate;
        AutoPlayer player(w.scene, w.buttons, o);
        w.Play(player, 10.0);
        EXPECT_NEAR(w.watcher->taps, c.taps, 1) << "rate " << c.rate;
        EXPECT_EQ(player.Taps(), w.watcher->taps);
        EXPECT_EQ(w.data.tapIndex, w.watcher->taps) << "every tap reaches the tap counter";
        EXPECT_EQ(w.watcher->onInterface, 0);
        EXPECT_EQ(w.camera->Position(), cameraAt) << "taps never turn the view";
    }
}

TEST(AutoPlayer, PressesOnlyOfferedButtonsOneAtATimeInItsOrder) {
    PlayWorld w(500);  // everything affordable from the first frame
    brick::AutoPlayerOptions o;
    AutoPlayer player(w.scene, w.buttons, o);
    // Before the first frame the panel has not set its buttons: nothing is pressed.
    player.Step(kDt);
    EXPECT_TRUE(w.panel->pressed.empty());
    w.scene.Frame(kDt);
    w.Play(player, 90.0);

    EXPECT_EQ(w.panel->refused, 0);
    EXPECT_EQ(w.panel->outOfOrder, 0);
    EXPECT_GE(w.panel->lowestMoney, 0.0f);
    ASSERT_FALSE(w.panel->pressed.empty());
    EXPECT_EQ(w.panel->pressed.front(), AutoPlayer::Action::Hire);
    for (size_t i = 1; i < w.panel->pressFrames.size(); ++i)
        EXPECT_GE(w.panel->pressFrames[i] - w.panel->pressFrames[i - 1], 15u) << "one press per reaction time";
    // Each buys something in 90 s, and every completed building is sold within a reaction time.
    for (int a = 0; a < AutoPlayer::kActions; ++a) EXPECT_GT(player.Presses(AutoPlayer::Action(a)), 0) << a;
    ASSERT_GE(w.panel->sellDelays.size(), 3u);
    for (double d : w.panel->sellDelays) EXPECT_LE(d, 0.25 + 2 * kDt);
    int recorded[AutoPlayer::kActions] = {};
    for (auto a : w.panel->pressed) ++recorded[int(a)];
    for (int a = 0; a < AutoPlayer::kActions; ++a) EXPECT_EQ(recorded[a], player.Presses(AutoPlayer::Action(a)));
}

struct MonkeyRun {
    int taps, drags, presses[AutoPlayer::kActions];
    glm::vec3 cameraAt;
    float money;
    bool operator==(const MonkeyRun& o) const {
        return taps == o.taps && drags == o.drags && std::equal(presses, presses + 4, o.presses) &&
               cameraAt == o.cameraAt && money == o.money;
    }
};

MonkeyRun RunMonkey(uint64_t seed, double seconds) {
    PlayWorld w;
    const glm::vec3 cameraStart = w.camera->Position();
    brick::AutoPlayerOptions o;
    o.monkey = true;
    o.seed = seed;
    AutoPlayer player(w.scene, w.buttons, o);
    w.Play(player, seconds);
    EXPECT_EQ(w.panel->refused, 0) << "seed " << seed;
    EXPECT_GE(w.panel->lowestMoney, 0.0f);
    EXPECT_GT(player.Taps(), 0);
    EXPECT_GT(player.Drags(), 0);
    EXPECT_GT(w.watcher->onInterface, 0) << "the monkey taps the panel too";
    EXPECT_NE(w.camera->Position(), cameraStart) << "its drags turn the view";
    EXPECT_NEAR(glm::distance(w.camera->Position(), w.target->Position()), 40.0f, 1e-3f);
    EXPECT_GT(player.Presses(AutoPlayer::Action::Sell), 0);
    MonkeyRun r{player.Taps(), player.Drags(), {}, w.camera->Position(), w.panel->money};
    for (int a = 0; a < AutoPlayer::kActions; ++a) r.presses[a] = player.Presses(AutoPlayer::Action(a));
    return r;
}

TEST(AutoPlayer, MonkeyModeIsWildButSeeded) {
    const MonkeyRun a = RunMonkey(7, 120.0);
    EXPECT_TRUE(a == RunMonkey(7, 120.0)) << "the same seed plays the same game";
    EXPECT_FALSE(a == RunMonkey(8, 120.0));
}

}  // namespace
