#include "app/replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "app/headless.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/stop_signals.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace app {

namespace {

// The whole seconds of a game time, held within 64 bits: a replay's frame may be 1e38 s long.
int64_t WholeSeconds(double time) { return int64_t(std::floor(std::clamp(time, -9.0e18, 9.0e18))); }

// The headless player's actions by their index, as the file names them.
constexpr const char* kPlayerButtons[brick::AutoPlayer::kActions] = {"sell", "hire", "merge", "income"};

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

// A replay is what a bug report is, so someone else runs it: it may ask for at most this much game time
// at its step, counted in frames (a frame's own dt may be longer; it costs a frame all the same).
constexpr double kMaxReplaySeconds = 10 * 86400.0;

// A replay's own folder under the temporary folder: "brickcrew-replay-<process>-XXXXXX", held by its
// lock while the replay runs.
constexpr const char* kReplayFolderPrefix = "brickcrew-replay-";

// Whether a folder of a replay of our own was left by one that was killed: its lock is free, and the
// process named in it is gone. Older versions named no process and took no lock; theirs are left once
// nothing has been written in them for an hour (a running replay saves many times a second).
bool LeftByAKilledReplay(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const std::string rest = name.substr(std::char_traits<char>::length(kReplayFolderPrefix));
    const size_t dash = rest.find('-');
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + (dash == std::string::npos ? 0 : dash), pid);
    if (dash != std::string::npos && ec == std::errc() && end == rest.data() + dash && pid > 0) {
        if (::kill(pid, 0) == 0 || errno == EPERM) return false;
    } else {
        std::error_code tec;
        const auto written = fs::last_write_time(folder, tec);
        if (tec || fs::file_time_type::clock::now() - written < std::chrono::hours(1)) return false;
    }
    return engine::FolderLock(folder.string(), kLockFileName).GetState() == engine::FolderLock::State::Held;
}

// Removes what killed replays left in the temporary folder.
void RemoveKilledReplayFolders(const std::filesystem::path& temp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kReplayFolderPrefix, 0) != 0 || !LeftByAKilledReplay(it->path(), name)) continue;
        std::error_code rec;
        fs::remove_all(it->path(), rec);
    }
}

}  // namespace

// ---------------------------------------------------------------- recording

ReplayRecorder::ReplayRecorder(const std::string& path, const Replay& header) : headerDt_(header.dt) {
    int error = 0;
    file_ = engine::OpenFileForWriting(path, error);
    if (!file_) {
        engine::Log("cannot write the replay {}: {}", path, engine::FileErrorText(error));
        return;
    }
    // Lines are gathered here and handed over whole; the stream's own 4 KB blocks would cut one.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pending_ = FormatReplayHeader(header);
    Flush();
}

ReplayRecorder::~ReplayRecorder() {
    if (!file_) return;
    Flush();
    std::fclose(file_);
}

void ReplayRecorder::Write(const ReplayEvent& e) {
    if (!file_) return;
    pending_ += FormatReplayEvent(e);
    pending_ += '\n';
}

void ReplayRecorder::Flush() {
    if (!file_ || pending_.empty()) return;
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size() && !writeFailed_) {
        engine::Log("could not write the replay: the file ends early");
        writeFailed_ = true;
    }
    pending_.clear();
}

void ReplayRecorder::AfterFrame(double gameTime) {
    const int64_t second = WholeSeconds(gameTime);
    if (second <= flushedSecond_) return;
    flushedSecond_ = second;
    Flush();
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
    pending_ += fmt::format("end {}\n", frames);
    Flush();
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
    const int64_t second = WholeSeconds(world.Scene().Time());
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
    if (recorder_) recorder_->AfterFrame(world.Scene().Time());
    if (checksums_) checksums_->AfterFrame(world);
}

void HeadlessTrace::Finish(uint64_t frames) {
    if (recorder_) recorder_->Finish(frames);
}

std::optional<std::string> SaveFileText(const std::string& dataDir) {
    return engine::ReadWholeFile(dataDir + engine::PathSeparator() + "GameData.txt");
}

bool SaveFileExists(const std::string& dataDir) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(dataDir + engine::PathSeparator() + "GameData.txt", ec);
    // A folder that can't be looked into may hold one.
    return ec ? ec != std::errc::no_such_file_or_directory : std::filesystem::exists(status);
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
    const uint64_t frames = replay.frames.value_or(replay.events.empty() ? 0 : replay.events.back().frame + 1);
    const uint64_t lastFrame = std::max(frames, replay.events.empty() ? 0 : replay.events.back().frame + 1);
    if (const double most = kMaxReplaySeconds / double(replay.dt); double(lastFrame) > most) {
        engine::Log("cannot replay {}: it runs to frame {}, more than ten game days at its step of {} s ({:.0f} "
                    "frames)",
                    o.replayPath, lastFrame, replay.dt, std::floor(most));
        return 2;
    }
    // 2. The data folder as the run found it, holding the replay's starting save: a new temporary folder
    //    of the replay's own, held by its lock, or the given one, which CheckOptions has found without a
    //    save (a replay saves as it plays, so it never plays in a folder with a player's progress). What
    //    killed replays left there goes first.
    const bool ownFolder = o.dataDir.empty();
    std::string dir = o.dataDir;
    engine::FolderLock ownLock;
    if (ownFolder) {
        RemoveKilledReplayFolders(fs::temp_directory_path());
        std::string pattern =
            (fs::temp_directory_path() / fmt::format("{}{}-XXXXXX", kReplayFolderPrefix, ::getpid())).string();
        if (!::mkdtemp(pattern.data())) {
            engine::Log("cannot replay {}: no temporary folder ({})", o.replayPath, std::strerror(errno));
            return 1;
        }
        dir = pattern;
        ownLock = engine::FolderLock(dir, kLockFileName);
    }
    engine::MakeDirectories(dir);
    if (replay.save && !engine::WriteFileAtomic(dir + engine::PathSeparator() + "GameData.txt", *replay.save)) {
        engine::Log("cannot replay {}: cannot write its save into {}", o.replayPath, dir);
        std::error_code ec;
        if (ownFolder) fs::remove_all(dir, ec);
        return 1;
    }
    content::WorldOptions wo;
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = dir;
    wo.seed = replay.seed;
    wo.saveWriter = &SaveWriter();
    wo.foldSaves = false;
    wo.drawn = false;
    int result = 0;
    {
        content::GameWorld world(wo);
        engine::Input& input = world.Input();
        input.SetViewport(replay.viewport);
        ChecksumPrinter checksums(stdout);
        // 3. The frames, each with its events: the pointer, then the presses in order.
        bool held = false;
        glm::vec2 pointer{0.0f};
        size_t next = 0;
        std::vector<const ReplayEvent*> presses;
        int refused = 0;
        uint64_t frame = 0;
        for (; frame < frames && engine::StopRequested() == 0; ++frame) {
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
        if (next < replay.events.size() && engine::StopRequested() == 0) engine::Log("replay: {} events after the end were not played", replay.events.size() - next);
        world.Leave();
        std::string record = brick::SaveManager::Serialize(world.Data());
        record.pop_back();  // the closing brace: the summary adds its own members
        fmt::print("{},\"time\":{:.4f},\"frames\":{},\"refusedPresses\":{}}}\n", record, world.Scene().Time(), frame,
                   refused);
        std::fflush(stdout);
        result = StoppedExitCode() != 0 ? StoppedExitCode() : refused == 0 ? 0 : 1;
    }
    std::error_code ec;
    if (ownFolder) fs::remove_all(dir, ec);
    return result;
}

}  // namespace app
