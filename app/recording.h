#pragma once
// What --record FILE and --checksums add to a run: the replay file written while the run goes
// (replay_file.h has its format), and the state checksum once a game second.
//
// Checksums: after each frame that completes a whole second of game time, one line
//   checksum <second> <16 hex digits>
// hashing the game record (as the save file writes it), every worker's position (rounded to 1e-4) and
// carried brick count, tier by tier in child order, and the laid bricks' positions on the building site.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/replay_file.h"

namespace engine {
class Input;
}
namespace content {
class GameWorld;
}
namespace brick {
class AutoPlayer;
}

namespace app {

struct Options;

// Writes a replay file while the run goes. Feed it after the back end (or the headless player) has set
// this frame's pointer and made its presses, before the frame runs.
class ReplayRecorder {
public:
    ReplayRecorder(const std::string& path, const Replay& header);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;
    bool Ok() const { return file_ != nullptr; }

    // The pointer as engine::Input holds it for this frame: writes an event when it changed.
    void Pointer(uint64_t frame, const engine::Input& input);
    void Press(uint64_t frame, const std::string& button);
    void FrameTime(uint64_t frame, float dt);
    // The presses the headless player made in its last Step (those that acted), by name.
    void PlayerPresses(uint64_t frame, const brick::AutoPlayer& player);
    // After each frame: once a game second, the lines so far go to the file, so a run that is killed
    // leaves a replay up to its last second or so.
    void AfterFrame(double gameTime);
    // The "end" line; the file is complete.
    void Finish(uint64_t frames);

private:
    void Write(const ReplayEvent& event);
    void Flush();
    FILE* file_ = nullptr;
    std::string pending_;  // whole lines not yet written
    int64_t flushedSecond_ = 0;
    bool writeFailed_ = false;
    float headerDt_ = 0;
    bool held_ = false;
    glm::vec2 pointer_{0.0f};
    int presses_[4] = {0, 0, 0, 0};
};

// The state checksum of the running game (see the format above).
uint64_t StateChecksum(content::GameWorld& world);

// Prints a checksum line to `out` after every frame that completes a whole game second.
class ChecksumPrinter {
public:
    explicit ChecksumPrinter(FILE* out) : out_(out) {}
    void AfterFrame(content::GameWorld& world);

private:
    FILE* out_;
    int64_t printed_ = 0;
};

// What --record FILE and --checksums add to a headless run; does nothing without them. The driver calls
// BeforeFrame after the player's Step and AfterFrame after the frame.
class HeadlessTrace {
public:
    // `startSave`: the save file as it was before the world was built (SaveFileText).
    HeadlessTrace(const Options& options, const std::optional<std::string>& startSave, float dt,
                  const engine::Input& input);
    void BeforeFrame(uint64_t frame, content::GameWorld& world, const brick::AutoPlayer* player);
    void AfterFrame(content::GameWorld& world);
    void Finish(uint64_t frames);

private:
    std::optional<ReplayRecorder> recorder_;
    std::optional<ChecksumPrinter> checksums_;
};

}  // namespace app
