#pragma once
// Replays: a run's input written down frame by frame, so any run (a soak failure, a player's bug) can be
// played again exactly, and a per-second checksum of the game state to show that it was.
//
// File format (text, one item a line, every line ending in a line break; '#' starts a comment line;
// numbers are written so that they read back to the same 32-bit float; a last line without its line
// break was cut short when the recording was killed, and is left out):
//
//   brickcrew-replay 1                 first line: the format and its version
//   seed 7                             the seed of the scene's random source (WorldOptions::seed)
//   dt 0.0333333351                    the fixed frame time in seconds
//   viewport 720 1280                  the screen in pixels (engine::Input::SetViewport)
//   save {"totalMoney":30,...}         the save file the run started from, on one line (its line breaks
//                                      as spaces, no spaces around it); no such line: a fresh game (no
//                                      save file, the authored initial values)
//   <frame> down <x> <y>               the primary pointer went down at window pixels (x, y)
//   <frame> move <x> <y>               held, and moved there (drags)
//   <frame> up <x> <y>                 released there
//   <frame> hover <x> <y>              not held, moved there
//   <frame> press <name>               an interface button was pressed and acted: hire, merge, income,
//                                      sell or settings (engine::Button::Click())
//   <frame> dt <seconds>               this frame's time, where it differs from the header's dt
//   end <frames>                       the number of frames the run made; missing when the run was cut
//                                      short (a crash): the replay then stops after the last event
//
// A recording writes whole lines and hands them to the file once a game second, so a killed run leaves
// a replay of all but its last second.
//
// <frame> counts from 0: events of frame n are fed right before the scene's (n+1)-th Frame(dt), the
// pointer first, then the presses in their written order. The pointer state fed to engine::Input stays
// as the last event left it, and is fed at every frame like a back end does. Events are in frame order.
//
// Checksums: after each frame that completes a whole second of game time, one line
//   checksum <second> <16 hex digits>
// hashing the game record (as the save file writes it), every worker's position (rounded to 1e-4) and
// carried brick count, tier by tier in child order, and the laid bricks' positions on the building site.
//
// A replay runs the game's content from the asset folder it is given: a replay recorded with other
// content, or another build of the game's rules, shows where they differ as the first checksum that does.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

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

struct ReplayEvent {
    enum class Kind { Down, Move, Up, Hover, Press, FrameTime };
    uint64_t frame = 0;
    Kind kind = Kind::Down;
    glm::vec2 pixels{0.0f};  // pointer events
    std::string button;      // Press
    float dt = 0.0f;         // FrameTime
};

struct Replay {
    uint64_t seed = 1;
    float dt = 1.0f / 60.0f;
    glm::vec2 viewport{720.0f, 1280.0f};
    std::optional<std::string> save;  // the starting save file; none: a fresh game
    std::vector<ReplayEvent> events;
    std::optional<uint64_t> frames;  // from the "end" line
};

// Text to replay and back. A damaged file gives false and the first bad line in `error`. The text of a
// parsed replay (header, events, end) parses back to the same replay.
bool ParseReplay(const std::string& text, Replay& replay, std::string& error);
std::string FormatReplayHeader(const Replay& replay);  // the lines up to the events
std::string FormatReplayEvent(const ReplayEvent& event);  // one line, without its line break
std::string FormatReplay(const Replay& replay);          // the whole file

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

// The save file in a data folder, if there is one.
std::optional<std::string> SaveFileText(const std::string& dataDir);
// Whether the folder holds a save file (of any kind, readable or not, a link too).
bool SaveFileExists(const std::string& dataDir);

// --replay FILE: plays the file back headless and prints the checksums, then the run's summary line.
// Returns 0, or 1 when the file cannot be read or a recorded press was refused (the run went elsewhere).
// It plays in a temporary folder of its own, removed at the end, or in --data-dir, which must hold no
// save (CheckOptions).
int RunReplay(const Options& options);

}  // namespace app
