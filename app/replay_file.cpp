// The replay file's text: reading it and writing its lines (the format is in replay_file.h). Apart from
// the runs, so the reader can be fuzzed on its own.
#include "app/replay_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <fmt/core.h>

namespace app {

namespace {

constexpr const char* kMagic = "brickcrew-replay";
constexpr int kVersion = 1;

const char* KindName(ReplayEvent::Kind k) {
    switch (k) {
        case ReplayEvent::Kind::Down: return "down";
        case ReplayEvent::Kind::Move: return "move";
        case ReplayEvent::Kind::Up: return "up";
        case ReplayEvent::Kind::Hover: return "hover";
        case ReplayEvent::Kind::Press: return "press";
        case ReplayEvent::Kind::FrameTime: return "dt";
    }
    return "?";
}

// Shortest text that reads back to the same float.
std::string Num(float v) { return fmt::format("{}", v); }

bool ReadFloat(std::istringstream& in, float& v) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    v = std::strtof(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// A count (seed, frame, version): digits only, no sign, within 64 bits. (A stream would read "-1" as the
// largest count.)
bool ParseCount(const std::string& word, uint64_t& v) {
    if (word.empty()) return false;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    return ec == std::errc() && end == word.data() + word.size();
}

bool ReadCount(std::istringstream& in, uint64_t& v) {
    std::string word;
    return in >> word && ParseCount(word, v);
}

// The save file's text as the one line of the "save" item: line breaks become spaces (JSON takes them
// as the same), and the ends are trimmed. Reading and writing both apply it, so it holds its shape.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string FormatReplayEvent(const ReplayEvent& e) {
    switch (e.kind) {
        case ReplayEvent::Kind::Press: return fmt::format("{} press {}", e.frame, e.button);
        case ReplayEvent::Kind::FrameTime: return fmt::format("{} dt {}", e.frame, Num(e.dt));
        default: return fmt::format("{} {} {} {}", e.frame, KindName(e.kind), Num(e.pixels.x), Num(e.pixels.y));
    }
}

std::string FormatReplayHeader(const Replay& r) {
    std::string out = fmt::format("{} {}\nseed {}\ndt {}\nviewport {} {}\n", kMagic, kVersion, r.seed, Num(r.dt),
                                  Num(r.viewport.x), Num(r.viewport.y));
    if (r.save) out += fmt::format("save {}\n", OneLine(*r.save));
    return out;
}

std::string FormatReplay(const Replay& r) {
    std::string out = FormatReplayHeader(r);
    for (const ReplayEvent& e : r.events) out += FormatReplayEvent(e) + '\n';
    if (r.frames) out += fmt::format("end {}\n", *r.frames);
    return out;
}

bool ParseReplay(const std::string& whole, Replay& replay, std::string& error) {
    replay = Replay{};
    // 1. Whole lines only: a last line without its line break was cut short by a kill mid-write.
    const size_t lastBreak = whole.rfind('\n');
    std::istringstream lines(lastBreak == std::string::npos ? std::string() : whole.substr(0, lastBreak + 1));
    std::string line;
    int number = 0;
    bool sawMagic = false;
    auto fail = [&](const char* why) {
        error = fmt::format("line {}: {}: {}", number, why, line.substr(0, 80));
        return false;
    };
    // 2. Line by line: the first names the format, then header items and events in frame order.
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (!sawMagic) {
            uint64_t version = 0;
            if (first != kMagic || !ReadCount(in, version)) return fail("not a replay file");
            if (version != kVersion) return fail("unknown replay version");
            sawMagic = true;
            continue;
        }
        if (first == "seed") {
            if (!ReadCount(in, replay.seed)) return fail("bad seed");
        } else if (first == "dt") {
            if (!ReadFloat(in, replay.dt) || replay.dt <= 0) return fail("bad dt");
        } else if (first == "viewport") {
            if (!ReadFloat(in, replay.viewport.x) || !ReadFloat(in, replay.viewport.y) || replay.viewport.x <= 0 ||
                replay.viewport.y <= 0)
                return fail("bad viewport");
        } else if (first == "save") {
            // The rest of the line after the word; nothing at all is an empty file.
            replay.save = OneLine(line.substr(line.find("save") + 4));
        } else if (first == "end") {
            uint64_t frames = 0;
            if (!ReadCount(in, frames)) return fail("bad end");
            replay.frames = frames;
        } else {
            ReplayEvent e;
            if (!ParseCount(first, e.frame)) return fail("unknown line");
            if (!replay.events.empty() && e.frame < replay.events.back().frame) return fail("events out of order");
            std::string kind;
            in >> kind;
            if (kind == "press") {
                if (!(in >> e.button)) return fail("press without a button");
                e.kind = ReplayEvent::Kind::Press;
            } else if (kind == "dt") {
                if (!ReadFloat(in, e.dt) || e.dt <= 0) return fail("bad frame time");
                e.kind = ReplayEvent::Kind::FrameTime;
            } else {
                if (kind == "down") e.kind = ReplayEvent::Kind::Down;
                else if (kind == "move") e.kind = ReplayEvent::Kind::Move;
                else if (kind == "up") e.kind = ReplayEvent::Kind::Up;
                else if (kind == "hover") e.kind = ReplayEvent::Kind::Hover;
                else return fail("unknown event");
                if (!ReadFloat(in, e.pixels.x) || !ReadFloat(in, e.pixels.y)) return fail("bad pointer position");
            }
            replay.events.push_back(std::move(e));
        }
    }
    if (!sawMagic) {
        error = "empty replay file";
        return false;
    }
    return true;
}

}  // namespace app
