#include "app/replay.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include <fmt/core.h>

#include "app/headless.h"
#include "content/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/input/autoplayer.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace app {

namespace {

constexpr const char* kMagic = "brickcrew-replay";
constexpr int kVersion = 1;

// The headless player's actions by their index, as the file names them.
constexpr const char* kPlayerButtons[brick::AutoPlayer::kActions] = {"sell", "hire", "merge", "income"};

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

// FNV-1a, 64 bits, fed whole values byte by byte in a fixed (little-endian) order.
struct Hash {
    uint64_t h = 14695981039346656037ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void Int(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            const unsigned char b = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
            Bytes(&b, 1);
        }
    }
    void Position(glm::vec3 p) {
        for (int i = 0; i < 3; ++i) Int(std::llround(double(p[i]) * 1e4));
    }
};

engine::ObjectRef ButtonObject(const content::UiHandles& ui, const std::string& name) {
    if (name == "hire") return ui.hireButton;
    if (name == "merge") return ui.mergeButton;
    if (name == "income") return ui.incomeButton;
    if (name == "sell") return ui.sellButton;
    if (name == "settings") return ui.settingsButton;
    return {};
}

}  // namespace

// ---------------------------------------------------------------- the file

std::string FormatReplayEvent(const ReplayEvent& e) {
    switch (e.kind) {
        case ReplayEvent::Kind::Press: return fmt::format("{} press {}", e.frame, e.button);
        case ReplayEvent::Kind::FrameTime: return fmt::format("{} dt {}", e.frame, Num(e.dt));
        default: return fmt::format("{} {} {} {}", e.frame, KindName(e.kind), Num(e.pixels.x), Num(e.pixels.y));
    }
}

bool ParseReplay(const std::string& text, Replay& replay, std::string& error) {
    replay = Replay{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sawMagic = false;
    auto fail = [&](const char* why) {
        error = fmt::format("line {}: {}: {}", number, why, line.substr(0, 80));
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (!sawMagic) {
            int version = 0;
            if (first != kMagic || !(in >> version)) return fail("not a replay file");
            if (version != kVersion) return fail("unknown replay version");
            sawMagic = true;
            continue;
        }
        if (first == "seed") {
            if (!(in >> replay.seed)) return fail("bad seed");
        } else if (first == "dt") {
            if (!ReadFloat(in, replay.dt) || replay.dt <= 0) return fail("bad dt");
        } else if (first == "viewport") {
            if (!ReadFloat(in, replay.viewport.x) || !ReadFloat(in, replay.viewport.y)) return fail("bad viewport");
        } else if (first == "save") {
            const size_t at = line.find("save") + 4;
            replay.save = at < line.size() ? line.substr(line.find_first_not_of(' ', at)) : std::string();
        } else if (first == "end") {
            uint64_t frames = 0;
            if (!(in >> frames)) return fail("bad end");
            replay.frames = frames;
        } else {
            ReplayEvent e;
            char* end = nullptr;
            e.frame = std::strtoull(first.c_str(), &end, 10);
            if (first.empty() || !end || *end != '\0') return fail("unknown line");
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

ReplayRecorder::ReplayRecorder(const std::string& path, const Replay& header) : headerDt_(header.dt) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        engine::Log("cannot write the replay {}", path);
        return;
    }
    fmt::print(file_, "{} {}\nseed {}\ndt {}\nviewport {} {}\n", kMagic, kVersion, header.seed, Num(header.dt),
               Num(header.viewport.x), Num(header.viewport.y));
    if (header.save) fmt::print(file_, "save {}\n", *header.save);
}

ReplayRecorder::~ReplayRecorder() {
    if (file_) std::fclose(file_);
}

void ReplayRecorder::Write(const ReplayEvent& e) {
    if (file_) fmt::print(file_, "{}\n", FormatReplayEvent(e));
}

void ReplayRecorder::Pointer(uint64_t frame, const engine::Input& input) {
    const bool held = input.PointerHeld();
    const glm::vec2 at = input.PointerPosition();
    if (held == held_ && at == pointer_) return;
    ReplayEvent e;
    e.frame = frame;
    e.pixels = at;
    e.kind = held != held_ ? (held ? ReplayEvent::Kind::Down : ReplayEvent::Kind::Up)
                           : (held ? ReplayEvent::Kind::Move : ReplayEvent::Kind::Hover);
    held_ = held;
    pointer_ = at;
    Write(e);
}

void ReplayRecorder::Press(uint64_t frame, const std::string& button) {
    ReplayEvent e;
    e.frame = frame;
    e.kind = ReplayEvent::Kind::Press;
    e.button = button;
    Write(e);
}

void ReplayRecorder::FrameTime(uint64_t frame, float dt) {
    if (dt == headerDt_) return;
    ReplayEvent e;
    e.frame = frame;
    e.kind = ReplayEvent::Kind::FrameTime;
    e.dt = dt;
    Write(e);
}

void ReplayRecorder::PlayerPresses(uint64_t frame, const brick::AutoPlayer& player) {
    for (int a = 0; a < brick::AutoPlayer::kActions; ++a) {
        const int now = player.Presses(brick::AutoPlayer::Action(a));
        for (; presses_[a] < now; ++presses_[a]) Press(frame, kPlayerButtons[a]);
    }
}

void ReplayRecorder::Finish(uint64_t frames) {
    if (!file_) return;
    fmt::print(file_, "end {}\n", frames);
    std::fflush(file_);
}

// ---------------------------------------------------------------- checksums

uint64_t StateChecksum(content::GameWorld& world) {
    Hash h;
    // 1. The record, as the save file writes it.
    const std::string record = brick::SaveManager::Serialize(world.Data());
    h.Bytes(record.data(), record.size());
    const brick::GameManager* gm = brick::GameManager::instance;
    if (!gm) return h.h;
    // 2. The crew, tier by tier in child order: where each stands and what it carries.
    for (const engine::ObjectRef* parent : {&gm->workersParent, &gm->workers2Parent, &gm->workers25Parent,
                                            &gm->workers3Parent, &gm->workers4Parent}) {
        const engine::GameObject* p = parent->Get();
        h.Int(p ? p->ChildCount() : -1);
        for (int i = 0; p && i < p->ChildCount(); ++i) {
            engine::GameObject* worker = p->Child(i);
            h.Position(worker->Position());
            const auto* w = worker->GetComponent<brick::WorkerManager>();
            h.Int(w ? int64_t(w->carryingBricks.size()) : -1);
        }
    }
    // 3. The bricks laid on the active building site.
    if (const engine::GameObject* site = gm->buildingManager.Get()) {
        h.Int(site->ChildCount());
        for (int i = 0; i < site->ChildCount(); ++i) h.Position(site->Child(i)->Position());
    }
    return h.h;
}

void ChecksumPrinter::AfterFrame(content::GameWorld& world) {
    // The same rule for a recording and its replay: the first frame at or past each whole second.
    const auto second = int64_t(std::floor(world.Scene().Time()));
    if (second <= printed_) return;
    printed_ = second;
    fmt::print(out_, "checksum {} {:016x}\n", second, StateChecksum(world));
}

// ---------------------------------------------------------------- headless runs

HeadlessTrace::HeadlessTrace(const Options& o, const std::optional<std::string>& startSave, float dt,
                             const engine::Input& input) {
    if (!o.recordPath.empty()) {
        Replay header;
        header.seed = o.seed;
        header.dt = dt;
        header.viewport = input.Viewport();
        header.save = startSave;
        recorder_.emplace(o.recordPath, header);
    }
    if (o.checksums) checksums_.emplace(stdout);
}

void HeadlessTrace::BeforeFrame(uint64_t frame, content::GameWorld& world, const brick::AutoPlayer* player) {
    if (!recorder_) return;
    recorder_->Pointer(frame, world.Input());
    if (player) recorder_->PlayerPresses(frame, *player);
}

void HeadlessTrace::AfterFrame(content::GameWorld& world) {
    if (checksums_) checksums_->AfterFrame(world);
}

void HeadlessTrace::Finish(uint64_t frames) {
    if (recorder_) recorder_->Finish(frames);
}

std::optional<std::string> SaveFileText(const std::string& dataDir) {
    return engine::ReadWholeFile(dataDir + engine::PathSeparator() + "GameData.txt");
}

int RunReplay(const Options& o) {
    namespace fs = std::filesystem;
    // 1. The file.
    const std::optional<std::string> text = engine::ReadWholeFile(o.replayPath);
    Replay replay;
    std::string error;
    if (!text || !ParseReplay(*text, replay, error)) {
        engine::Log("cannot replay {}: {}", o.replayPath, text ? error : std::string("cannot read it"));
        return 1;
    }
    // 2. The data folder as the run found it: the given folder (its save is replaced), or a fresh one.
    const bool ownFolder = o.dataDir.empty();
    const std::string dir =
        ownFolder ? (fs::temp_directory_path() / fmt::format("brickcrew-replay-{}", ::getpid())).string() : o.dataDir;
    std::error_code ec;
    if (ownFolder) fs::remove_all(dir, ec);
    engine::MakeDirectories(dir);
    const std::string savePath = dir + engine::PathSeparator() + "GameData.txt";
    if (replay.save)
        engine::WriteFileAtomic(savePath, *replay.save);
    else
        fs::remove(savePath, ec);
    content::WorldOptions wo;
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = dir;
    wo.seed = replay.seed;
    int result = 0;
    {
        content::GameWorld world(wo);
        engine::Input& input = world.Input();
        input.SetViewport(replay.viewport);
        ChecksumPrinter checksums(stdout);
        // 3. The frames, each with its events: the pointer, then the presses in order.
        const uint64_t frames =
            replay.frames.value_or(replay.events.empty() ? 0 : replay.events.back().frame + 1);
        bool held = false;
        glm::vec2 pointer{0.0f};
        size_t next = 0;
        std::vector<const ReplayEvent*> presses;
        int refused = 0;
        for (uint64_t frame = 0; frame < frames; ++frame) {
            float dt = replay.dt;
            presses.clear();
            for (; next < replay.events.size() && replay.events[next].frame == frame; ++next) {
                const ReplayEvent& e = replay.events[next];
                switch (e.kind) {
                    case ReplayEvent::Kind::Press: presses.push_back(&e); break;
                    case ReplayEvent::Kind::FrameTime: dt = e.dt; break;
                    default:
                        held = e.kind == ReplayEvent::Kind::Down || e.kind == ReplayEvent::Kind::Move;
                        pointer = e.pixels;
                }
            }
            input.SetPointer(held, pointer);
            for (const ReplayEvent* e : presses) {
                engine::GameObject* object = ButtonObject(world.Ui(), e->button).Get();
                auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
                if (!button || !button->Click()) {
                    // Once is enough to say the run left the recorded one.
                    if (refused++ == 0) engine::Log("replay: frame {}: the {} press was refused", frame, e->button);
                }
            }
            world.Frame(dt);
            checksums.AfterFrame(world);
        }
        if (next < replay.events.size()) engine::Log("replay: {} events after the end were not played", replay.events.size() - next);
        world.Leave();
        std::string record = brick::SaveManager::Serialize(world.Data());
        record.pop_back();  // the closing brace: the summary adds its own members
        fmt::print("{},\"time\":{:.4f},\"frames\":{},\"refusedPresses\":{}}}\n", record, world.Scene().Time(), frames,
                   refused);
        std::fflush(stdout);
        result = refused == 0 ? 0 : 1;
    }
    if (ownFolder) fs::remove_all(dir, ec);
    return result;
}

}  // namespace app
