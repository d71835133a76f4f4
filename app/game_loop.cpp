#include "app/game_loop.h"

#include "app/leave_panel.h"
#include "app/save_notice.h"
#include "app/settings_panel.h"
#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/render/renderer.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/progression/action_feedback_controller.h"
#include "game/progression/offline_manager.h"
#include "game/state/save_manager.h"
#include "game/view/scene_view.h"

namespace app {

namespace {

// The interface button under a window point, if any: the topmost hit or one of its ancestors. Only the
// topmost hit counts, so a card over the game (the "While you were away" card) keeps presses off the
// buttons under it.
engine::Button* ButtonAt(content::GameWorld& world, glm::vec2 pixels, glm::vec2 viewport) {
    engine::GameObject* canvasObject = world.Ui().canvas.Get();
    auto* canvas = canvasObject ? canvasObject->GetComponent<engine::Canvas>() : nullptr;
    if (!canvas) return nullptr;
    const glm::vec2 at = engine::PointerToCanvas(pixels, viewport, canvas->size);
    const std::vector<engine::GameObject*> hits = engine::RaycastUi(world.Scene(), at);
    if (hits.empty()) return nullptr;
    // The topmost hit may be a child of the button, such as its label, so the walk goes up the
    // parents until one carries a Button.
    for (engine::GameObject* o = hits.front(); o; o = o->Parent())
        if (auto* b = o->GetComponent<engine::Button>()) return b;
    return nullptr;
}

}  // namespace

GameLoop::GameLoop(content::GameWorld& world, const Options& o, LoopConfig config)
    : world_(world), config_(std::move(config)), leave_(std::make_unique<LeavePanel>()) {
    if (o.autoplay) {
        const content::UiHandles& ui = world.Ui();
        brick::AutoPlayerOptions po;
        po.tapsPerSecond = float(o.tapsPerSecond);
        po.seed = o.seed;
        po.monkey = o.monkey;
        player_ = std::make_unique<brick::AutoPlayer>(
            world.Scene(), brick::AutoPlayerButtons{ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton}, po);
    }
    if (config_.view) {
        panel_ = std::make_unique<SettingsPanel>();
        engine::PublisherSdk::Get().onShowSettings = [this] { panel_->open = true; };
        settings_ = LoadSettings(config_.dataDir);
        ApplySound();
        ApplyHaptics();
    }
}

GameLoop::~GameLoop() {
    // Only a loop with a settings card has set the callback, so one without a view leaves it
    // alone.
    if (panel_) engine::PublisherSdk::Get().onShowSettings = nullptr;
}

bool GameLoop::SettingsOpen() const { return panel_ && panel_->open; }

void GameLoop::ApplyHaptics() {
    if (auto* h = world_.Scene().GetSystem<engine::HapticsSystem>()) h->enabled = settings_.hapticsOn;
}

void GameLoop::ApplySound() {
    if (!config_.audio) return;
    const bool wanted = settings_.soundOn && settings_.musicOn;
    const std::shared_ptr<engine::AudioClip> music = wanted ? world_.Music(true) : nullptr;
    musicDue_ = wanted && !music;
    ApplySettings(settings_, *config_.audio, music);
}

bool GameLoop::LeaveOpen() const { return leave_->open; }

void GameLoop::Leave() { world_.Leave(); }

bool GameLoop::Pointer(const engine::PointerState& pointer) {
    engine::Input& input = world_.Input();
    const engine::ScreenLayout& screen = world_.Screen();
    // The game sees pixels of its own view (a column of a landscape window).
    const glm::vec2 at = pointer.position - glm::vec2(float(screen.view.x), float(screen.view.y));
    const glm::vec2 viewport = input.Viewport();
    if (leave_->open) {
        const bool leaving = leave_->Pointer(pointer, screen) == LeavePanel::Choice::Leave;
        input.SetPointer(false, at);
        pressed_ = nullptr;
        return leaving;
    }
    if (panel_ && panel_->open) {
        const SettingsPanel::Press press =
            config_.renderer ? panel_->Pointer(pointer, *config_.renderer, settings_) : SettingsPanel::Press::None;
        if (press == SettingsPanel::Press::Changed && config_.audio) {
            ApplySound();
            ApplyHaptics();
            SaveSettings(config_.dataDir, settings_);
        }
        // Heard after the change, so the sound switched on answers and switched off stays silent.
        if (press == SettingsPanel::Press::Changed || press == SettingsPanel::Press::Closed)
            if (engine::GameObject* fo = world_.Scene().FindAny("Feedback"))
                if (auto* heard = fo->GetComponent<brick::ActionFeedbackController>()) heard->HearPress();
        input.SetPointer(false, at);
        pressed_ = nullptr;
        return false;
    }
    // A press and release inside one poll still reaches the game as a tap.
    input.SetPointer(pointer.held || pointer.down, at);
    if (pointer.down) {
        engine::Button* b = ButtonAt(world_, at, viewport);
        pressed_ = b;
        if (b) b->pressTime = float(world_.Scene().Time());
    }
    if (pointer.up) {
        engine::Button* b = ButtonAt(world_, at, viewport);
        if (b && b == pressed_.Get()) b->Click();
        pressed_ = nullptr;
    }
    return false;
}

FrameResult GameLoop::Step(const FrameInput& in) {
    FrameResult result;
    // 1. Events.
    const engine::PlatformEvents& ev = in.events;
    if (ev.quit) {
        Leave();
        result.quit = true;
        return result;
    }
    if (ev.enteredBackground) Leave();
    if (ev.enteredForeground) world_.Return();
    if (ev.focusLost && config_.pauseWhenUnfocused) paused_ = true;
    if (ev.focusGained) paused_ = false;
    if (ev.backPressed) {
        // Back closes what is open, else asks before leaving (and back again stays).
        if (panel_ && panel_->open)
            panel_->open = false;
        else if (world_.Offline().CardOpen())
            world_.Offline().Collect();
        else if (config_.backLeaves)
            leave_->open = !leave_->open;
    }
    if (paused_ || !in.visible) return result;
    // 2. The screen, then the pointer.
    if (in.drawable.x > 0 && in.drawable.y > 0) {
        const glm::vec4& s = in.safeArea;
        const engine::ScreenLayout screen =
            engine::FitScreen(in.drawable, {s.x, s.y, s.z, s.w}, engine::kWidestGameAspect, in.leastCanvasScale);
        if (!(screen == world_.Screen())) world_.SetScreen(screen);
    }
    if (in.pointer && Pointer(*in.pointer)) {
        Leave();
        result.quit = true;
        return result;
    }
    // The music the player asked for, in the frame its clip has arrived.
    if (musicDue_ && world_.Music(false)) ApplySound();
    // 3.-4. The player, then the frame; only the scene's frame is timed.
    if (player_) player_->Step(in.dt);
    if (beforeFrame) beforeFrame(frames_);
    const double t0 = config_.clock ? config_.clock() : 0.0;
    world_.Frame(in.dt);
    if (afterFrame) afterFrame(frames_);
    ++frames_;
    result.ran = true;
    const double t1 = config_.clock ? config_.clock() : 0.0;
    result.gameMs = (t1 - t0) * 1000.0;
    // 5. The picture.
    if (config_.view) {
        config_.view->Draw(world_.Screen(), [this](engine::Renderer& r) {
            const engine::ScreenLayout& s = world_.Screen();
            DrawSaveNotice(r, SaveNoticeText(world_.Scene().Time()), s.canvasSize.y - (s.safeArea.y + s.safeArea.w));
            if (panel_->open) panel_->Draw(r, settings_);
            if (leave_->open) leave_->Draw(r);
        });
        if (config_.clock) result.drawMs = (config_.clock() - t1) * 1000.0;
    }
    return result;
}

}  // namespace app
