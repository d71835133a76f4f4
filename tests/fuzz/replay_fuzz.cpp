// Fuzz target for reading a replay file (app/replay_file.h). Built like the save target: with libFuzzer
// (BRICK_FUZZ=ON) to search, and as a plain program that replays the kept corpus, which ./test runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/replay_file.h"

namespace {

bool Same(const app::ReplayEvent& a, const app::ReplayEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.pixels == b.pixels && a.button == b.button && a.dt == b.dt;
}

bool Same(const app::Replay& a, const app::Replay& b) {
    if (a.seed != b.seed || a.dt != b.dt || a.viewport != b.viewport || a.save != b.save || a.frames != b.frames ||
        a.events.size() != b.events.size())
        return false;
    for (size_t i = 0; i < a.events.size(); ++i)
        if (!Same(a.events[i], b.events[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    app::Replay replay;
    std::string error;
    if (!app::ParseReplay(text, replay, error)) {
        // A refusal always says why.
        if (error.empty()) std::abort();
        return 0;
    }
    // What was read can be played: a usable frame time and screen, events in frame order.
    if (!(replay.dt > 0) || !(replay.viewport.x > 0) || !(replay.viewport.y > 0)) std::abort();
    for (size_t i = 1; i < replay.events.size(); ++i)
        if (replay.events[i].frame < replay.events[i - 1].frame) std::abort();
    // And written out again it reads back to the same replay, and to the same text.
    const std::string once = app::FormatReplay(replay);
    app::Replay again;
    if (!app::ParseReplay(once, again, error) || !Same(replay, again)) std::abort();
    if (app::FormatReplay(again) != once) std::abort();
    return 0;
}
