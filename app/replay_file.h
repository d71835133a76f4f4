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
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace app {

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

}  // namespace app
