#include "game/autoplay/autoplayer.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/input/interface_hit.h"

namespace brick {

namespace {

// Places to tap as fractions of the screen (x from the left, y from the top), best first: the middle of
// the view above the panel, then spots further out.
constexpr glm::vec2 kTapSpots[] = {
    {0.5f, 0.35f}, {0.5f, 0.25f}, {0.3f, 0.4f}, {0.7f, 0.4f}, {0.5f, 0.5f},
    {0.2f, 0.2f},  {0.8f, 0.2f},  {0.5f, 0.6f}, {0.2f, 0.6f}, {0.8f, 0.6f},
};

constexpr AutoPlayer::Action kAttentiveOrder[] = {
    AutoPlayer::Action::Sell, AutoPlayer::Action::Hire, AutoPlayer::Action::Merge, AutoPlayer::Action::Income};

}  // namespace

AutoPlayer::AutoPlayer(engine::Scene& scene, const AutoPlayerButtons& buttons, const AutoPlayerOptions& options)
    : scene_(scene), buttons_(buttons), options_(options), random_(options.seed),
      sinceLastPress_(options.reactionSeconds) {}

bool AutoPlayer::Press(Action action) {
    engine::ObjectRef ref;
    switch (action) {
        case Action::Sell: ref = buttons_.sell; break;
        case Action::Hire: ref = buttons_.hire; break;
        case Action::Merge: ref = buttons_.merge; break;
        case Action::Income: ref = buttons_.income; break;
    }
    engine::GameObject* object = ref.Get();
    engine::Button* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!button || !button->Click()) return false;
    ++presses_[int(action)];
    return true;
}

bool AutoPlayer::FindTapPoint(const engine::Input& input, glm::vec2& pixels) const {
    const glm::vec2 viewport = input.Viewport();
    for (glm::vec2 spot : kTapSpots) {
        const glm::vec2 p = spot * viewport;
        if (!PointerOverInterface(scene_, p, viewport)) {
            pixels = p;
            return true;
        }
    }
    return false;
}

void AutoPlayer::Step(float dt) {
    engine::Input* input = scene_.GetSystem<engine::Input>();
    if (!input) return;
    if (options_.monkey)
        StepMonkey(*input, dt);
    else
        StepAttentive(*input, dt);
    // Fed at every step, so "went down" and "went up" last exactly one frame.
    input->SetPointer(down_, pointer_);
}

void AutoPlayer::StepAttentive(engine::Input& input, float dt) {
    // 1. Taps: down for one step, up the next, one every 1/rate seconds.
    tapClock_ += double(dt);
    if (down_) {
        down_ = false;
    } else if (options_.tapsPerSecond > 0.0f) {
        const double period = 1.0 / double(options_.tapsPerSecond);
        if (tapClock_ >= period) {
            // A rate above half the frame rate simply taps every other step.
            tapClock_ -= period;
            if (FindTapPoint(input, pointer_)) {
                down_ = true;
                ++taps_;
            } else if (!noTapPointLogged_) {
                engine::Log("autoplayer: the interface covers every tap spot; not tapping");
                noTapPointLogged_ = true;
            }
        }
    }
    // 2. One press per reaction time, the first button in the order that takes it; none before the panel
    //    has set its buttons in a first frame.
    sinceLastPress_ += double(dt);
    if (scene_.FrameCount() == 0 || sinceLastPress_ < double(options_.reactionSeconds)) return;
    for (Action action : kAttentiveOrder) {
        if (Press(action)) {
            sinceLastPress_ = 0;
            break;
        }
    }
}

void AutoPlayer::StepMonkey(engine::Input& input, float dt) {
    const glm::vec2 viewport = input.Viewport();
    auto chance = [&](float perSecond) { return random_.Range(0.0f, 1.0f) < perSecond * dt; };
    // 1. The gesture under way: a tap lets go after one step, a drag moves until its time is up.
    if (gesture_ == Gesture::Tap) {
        down_ = false;
        gesture_ = Gesture::None;
    } else if (gesture_ == Gesture::Drag) {
        gestureLeft_ -= double(dt);
        pointer_ += dragVelocity_ * viewport * dt;
        // A little past the screen's edge is as odd as fingers get.
        pointer_ = glm::clamp(pointer_, -0.05f * viewport, 1.05f * viewport);
        if (gestureLeft_ <= 0) {
            down_ = false;
            gesture_ = Gesture::None;
        }
    } else if (options_.tapsPerSecond > 0.0f && chance(options_.tapsPerSecond)) {
        // 2. A new tap anywhere, the panel included.
        pointer_ = glm::vec2(random_.Range(0.0f, 1.0f), random_.Range(0.0f, 1.0f)) * viewport;
        down_ = true;
        gesture_ = Gesture::Tap;
        ++taps_;
    } else if (chance(0.5f)) {
        // 3. A new drag: a short flick, a long sweep or a still hold.
        pointer_ = glm::vec2(random_.Range(0.0f, 1.0f), random_.Range(0.0f, 1.0f)) * viewport;
        gestureLeft_ = double(random_.Range(0.05f, 2.0f));
        dragVelocity_ = random_.Range(0, 4) == 0 ? glm::vec2(0.0f)
                                                 : glm::vec2(random_.Range(-1.5f, 1.5f), random_.Range(-0.3f, 0.3f));
        down_ = true;
        gesture_ = Gesture::Drag;
        ++drags_;
    }
    // 4. A press of any button at any moment after the first frame; Click() still refuses what a person
    //    could not press.
    if (scene_.FrameCount() > 0 && chance(2.0f)) Press(Action(random_.Range(0, kActions)));
}

}  // namespace brick
