#pragma once
// The game as one object: the scene with its systems, the authored record, and the scene built from the
// content files. The executable, the tests and the benchmarks all start the game through this.
#include <memory>
#include <set>
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "game/state/game_data.h"

namespace engine {
class NavSystem;
class PhysicsSystem;
class Input;
class AudioSystem;
class AudioDevice;
struct AudioClip;
class FileWriter;
class Haptics;
class HapticsSystem;
class WallClock;
}  // namespace engine

namespace brick {
class OfflineManager;
}

namespace content {

struct WorldOptions {
    std::string assetDir = BRICK_DEFAULT_ASSET_DIR;  // initial_values.json, layout.json, blueprints/, audio/
    std::string dataDir;                            // the persistent data folder
    uint64_t seed = 1;
    engine::AudioDevice* audio = nullptr;           // null: a silent device
    engine::Haptics* haptics = nullptr;              // the device's buzz; null: none
    // The platform's calendar clock, for offline earnings ("session.json"); null: none, and no session
    // file is read or written. Must outlive the world.
    engine::WallClock* clock = nullptr;
    bool showAwayCard = false;  // the "While you were away" card: only where a player sees the game
    // Where no game has left the data folder, a start stands for a leave this many seconds ago (--away).
    double assumedAwaySeconds = 0;
    // False where nothing is ever drawn (headless): the meshes and pictures are not made at all. The
    // scene and everything the game plays with are the same either way.
    bool drawn = true;
    // The platform's writer thread for the saves; null: each save is written at once. Must outlive
    // the world. foldSaves: see brick::SaveManager::SetWriter (off for fixed-step runs).
    engine::FileWriter* saveWriter = nullptr;
    bool foldSaves = true;
};

// The interface objects a player (or the headless player) presses.
struct UiHandles {
    engine::ObjectRef canvas, hireButton, mergeButton, incomeButton, sellButton, settingsButton;
    engine::ObjectRef camera;
};

class GameWorld {
public:
    explicit GameWorld(const WorldOptions& options);
    ~GameWorld();

    engine::Scene& Scene() { return *scene_; }
    brick::GameData& Data() { return data_; }
    engine::Input& Input() { return *input_; }
    const UiHandles& Ui() const { return ui_; }
    // Runs one frame of dt seconds.
    void Frame(float dt);
    // The screen the game is shown on: lays the interface out for it and tells the input how big the
    // game's view is. A new world is laid out for 720 x 1280 with no insets.
    void SetScreen(const engine::ScreenLayout& screen);
    const engine::ScreenLayout& Screen() const { return screen_; }
    // Leaving the game or going to the background: one more save (unless a sale holds saves back) and
    // "session.json" for the offline earnings. Callable at any moment, also more than once.
    void Leave();
    // Back in front after going to the background, without a restart: pays the time away.
    void Return();
    // Offline earnings (always there; it does nothing without a clock).
    brick::OfflineManager& Offline();
    // The background music's clip, which a browser leaves out of its first download: the music is off
    // until the player asks for it. Null until it is here; `fetch` asks for it (after a failed
    // fetch, once more). Where the files are on disk it is loaded with the other clips.
    std::shared_ptr<engine::AudioClip> Music(bool fetch);

    static bool LoadInitialValues(const std::string& path, brick::GameData& data);

private:
    void Build();
    void BuildOffline();
    // The clip `name` of the assets' audio folder once its file is here (loaded once, registered).
    std::shared_ptr<engine::AudioClip> LateClip(const std::string& name, bool fetch);
    WorldOptions options_;
    brick::GameData data_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::NavSystem> nav_;
    std::unique_ptr<engine::PhysicsSystem> physics_;
    std::unique_ptr<engine::Input> input_;
    std::unique_ptr<engine::AudioDevice> silent_;
    std::unique_ptr<engine::AudioSystem> audio_;
    std::unique_ptr<engine::HapticsSystem> haptics_;
    UiHandles ui_;
    engine::Ref<brick::OfflineManager> offline_;
    engine::ScreenLayout screen_;
    std::set<std::string> lateClipsRead_;  // read once, even when the file was bad
};

}  // namespace content
