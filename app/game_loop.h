#pragma once
// One frame of the game, the same on every platform. The desktop window calls Step in its loop, the
// browser once per animation frame and the headless run once per fixed step. Each back end first polls
// its events and pointer and reads its own clock (only the platform reads a clock); everything after
// that happens in Step, in this order:
//   1. platform events: leaving or going to the background saves (and writes "session.json"), coming
//      back to the front pays the time away, losing focus pauses (and so does being out of sight,
//      FrameInput::visible), back closes the settings card or the "While you were away" card, or asks
//      "Leave the game?" (and back again stays);
//   2. the screen (where the game's view sits in the drawable, its safe area), then the pointer: to the
//      leave card or the settings card while one is open, else to the game and its buttons, in pixels
//      of the game's view; LEAVE on the leave card saves and leaves;
//   3. the headless player (--autoplay), which then owns the pointer;
//   4. the game frame, between the beforeFrame and afterFrame hooks;
//   5. its picture, with the open card over it (not headless).
#include <cstdint>
#include <functional>
#include <memory>

#include <glm/glm.hpp>

#include "app/options.h"
#include "app/settings.h"
#include "engine/core/ref.h"
#include "engine/platform/window.h"

namespace engine {
class AudioDevice;
struct AudioClip;
class Button;
class Renderer;
}  // namespace engine
namespace brick {
class SceneView;
}  // namespace brick
namespace content {
class GameWorld;
}
namespace brick {
class AutoPlayer;
}

namespace app {

class LeavePanel;
class SettingsPanel;

struct FrameInput {
    float dt = 0.0f;  // game seconds this frame runs
    engine::PlatformEvents events;
    // The primary pointer as the back end polled it, in drawable pixels. Null in the headless run, whose
    // player (or nobody) feeds engine::Input itself.
    const engine::PointerState* pointer = nullptr;
    glm::ivec2 drawable{0};  // the drawable size in pixels; 0 keeps the world's screen (headless)
    glm::vec4 safeArea{0.0f};  // the platform's safe-area insets, drawable pixels: left, top, right, bottom
    // The least drawable pixels a canvas pixel may take (engine::FitScreen); 0: the canvas keeps its
    // reference size. A browser sets it from the screen's pixel density.
    float leastCanvasScale = 0.0f;
    // False while nothing of the game can be seen (a hidden or minimised window, a background tab):
    // the events are handled, and no frame runs and nothing is drawn.
    bool visible = true;
};

struct FrameResult {
    bool quit = false;  // the player left (quit, back); the game is saved, stop calling Step
    bool ran = false;   // false while paused: no frame ran and nothing was drawn
    // With LoopConfig::clock: the scene's frame and recording its draws, in ms.
    double gameMs = 0.0, drawMs = 0.0;
};

struct LoopConfig {
    brick::SceneView* view = nullptr;     // null: nothing is drawn (headless)
    engine::Renderer* renderer = nullptr;  // the view's renderer, for the settings card
    // With a view: the device the player's sound settings (settings.json in the data folder) go to.
    engine::AudioDevice* audio = nullptr;
    std::string dataDir;
    bool pauseWhenUnfocused = true;  // a screenshot run keeps going without focus
    bool backLeaves = true;          // false: back only closes the cards (a page is not left by a key);
                                     // true: back asks "Leave the game?"
    std::function<double()> clock;   // seconds; only to measure the frame's parts
};

class GameLoop {
public:
    GameLoop(content::GameWorld& world, const Options& options, LoopConfig config = {});
    ~GameLoop();
    GameLoop(const GameLoop&) = delete;
    GameLoop& operator=(const GameLoop&) = delete;

    FrameResult Step(const FrameInput& in);
    // Saves as leaving does (once more, unless a sale holds saves back).
    void Leave();

    // Run by Step right before and after the game frame, with the number of the frame (from 0).
    std::function<void(uint64_t frame)> beforeFrame, afterFrame;

    content::GameWorld& World() { return world_; }
    const brick::AutoPlayer* Player() const { return player_.get(); }
    uint64_t Frames() const { return frames_; }
    bool Paused() const { return paused_; }
    bool SettingsOpen() const;
    bool LeaveOpen() const;

private:
    // True when the player chose to leave.
    bool Pointer(const engine::PointerState& pointer);
    // The player's sound settings on the device. The music's clip is asked for only while the player
    // wants the music: a browser fetches it then, and the loop starts in the frame it arrives (Step).
    void ApplySound();
    // The player's vibration setting on the scene's haptics.
    void ApplyHaptics();

    content::GameWorld& world_;
    LoopConfig config_;
    std::unique_ptr<brick::AutoPlayer> player_;
    std::unique_ptr<SettingsPanel> panel_;
    std::unique_ptr<LeavePanel> leave_;
    Settings settings_;
    engine::Ref<engine::Button> pressed_;
    uint64_t frames_ = 0;
    bool paused_ = false;
    bool musicDue_ = false;  // wanted, and its clip not here yet
};

}  // namespace app
