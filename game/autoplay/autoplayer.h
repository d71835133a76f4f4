#pragma once
// The headless player: plays the game through the same doors as a person, for runs without a window and
// for soak tests. It is a plain helper, not a scene behaviour: the driver calls Step(dt) right before
// every scene.Frame(dt), which is where a window back end feeds its events. So it sees the buttons as the
// last frame left them, exactly like a person looking at the screen, and its pointer is what this
// frame's behaviours read.
//
// It owns the scene's engine::Input pointer while it runs (it sets it at every step); do not let another
// back end feed the same Input.
//
// Attentive mode (the default):
//  - Taps at `tapsPerSecond` (pointer down one step, up the next) at a screen point away from the
//    interface, so taps speed the crew up and never land on the panel or turn the camera.
//  - Presses at most one button per `reactionSeconds`, through engine::Button::Click() (which refuses a
//    button that is not interactable or not shown), trying them in this order:
//      1. sell, whenever it is shown: nothing else moves until the building is sold;
//      2. hire: more hands lay more bricks in parallel, the biggest gain in a fresh game;
//      3. merge: pays off once the crew nears the hiring limit, and frees places to hire again;
//      4. income: the smallest step (+0.1 a brick), bought with what the others leave.
//    One press and then a wait for the panel to re-evaluate: pressing two buttons on one frame's stale
//    states could spend the same money twice.
//  - Presses nothing before the scene's first frame, when the panel has not yet set its buttons.
//
// Monkey mode (for soak tests): taps anywhere (the panel included), drags of random length and speed,
// long holds, presses of any of the four buttons at random moments (a sale or a merge under way
// included). Its own seeded random source, so the game's random numbers stay the game's.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/random.h"
#include "engine/core/scene.h"

namespace engine {
class Input;
}

namespace brick {

// The interface objects the player presses (each carries an engine::Button).
struct AutoPlayerButtons {
    engine::ObjectRef hire, merge, income, sell;
};

struct AutoPlayerOptions {
    float tapsPerSecond = 3.0f;    // attentive taps; monkey taps average this rate too. 0: no taps
    float reactionSeconds = 0.25f;  // attentive: least time between two presses
    bool monkey = false;
    uint64_t seed = 1;  // monkey mode's random source
};

class AutoPlayer {
public:
    enum class Action { Sell, Hire, Merge, Income };
    static constexpr int kActions = 4;

    AutoPlayer(engine::Scene& scene, const AutoPlayerButtons& buttons, const AutoPlayerOptions& options = {});

    // Feeds this frame's pointer and makes at most one press. Call right before scene.Frame(dt).
    void Step(float dt);

    // What it did: taps (pointer presses that were not drags), drags, and presses that acted.
    int Taps() const { return taps_; }
    int Drags() const { return drags_; }
    int Presses(Action action) const { return presses_[int(action)]; }

private:
    void StepAttentive(engine::Input& input, float dt);
    void StepMonkey(engine::Input& input, float dt);
    bool Press(Action action);
    bool FindTapPoint(const engine::Input& input, glm::vec2& pixels) const;

    engine::Scene& scene_;
    AutoPlayerButtons buttons_;
    AutoPlayerOptions options_;
    engine::Random random_;

    // The pointer as fed last step.
    bool down_ = false;
    glm::vec2 pointer_{0.0f};

    double tapClock_ = 0;  // attentive: time since the last tap was due
    double sinceLastPress_ = 0;
    bool noTapPointLogged_ = false;

    // Monkey: the gesture under way.
    enum class Gesture { None, Tap, Drag } gesture_ = Gesture::None;
    double gestureLeft_ = 0;      // seconds until a drag lets go
    glm::vec2 dragVelocity_{0.0f};  // viewport widths/heights per second

    int taps_ = 0, drags_ = 0;
    int presses_[kActions] = {0, 0, 0, 0};
};

}  // namespace brick
