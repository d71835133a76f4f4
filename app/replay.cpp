#include "app/replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "app/recording.h"
#include "app/replay_file.h"
#include "app/run.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/stop_signals.h"
#include "engine/ui/ui.h"

namespace app {

namespace {

// ParseReplay takes any word as a button name, so an unknown one gets this far and yields a
// default ObjectRef. Names in kPlayerButtons must have a branch here, or their recorded presses
// can't be played back.
engine::ObjectRef ButtonObject(const content::UiHandles& ui, const std::string& name) {
    if (name == "hire") return ui.hireButton;
    if (name == "merge") return ui.mergeButton;
    if (name == "income") return ui.incomeButton;
    if (name == "sell") return ui.sellButton;
    if (name == "settings") return ui.settingsButton;
    return {};
}

// A replay is what a bug report is, so someone else runs it: it may ask for at most this much game time
// at its step, counted in frames (a frame's own dt may be longer; it costs a frame all the same), and
// never for more frames than that time takes at the game's own 60 a second, so a tiny step cannot stretch
// ten game days into years of frames.
constexpr double kMaxReplaySeconds = 10 * 86400.0;
constexpr double kMaxReplayFrames = kMaxReplaySeconds * 60.0;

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
    if (const double most = std::min(kMaxReplaySeconds / double(replay.dt), kMaxReplayFrames);
        double(lastFrame) > most) {
        engine::Log("cannot replay {}: it runs to frame {}, more than ten game days at its step of {} s or at 60 "
                    "frames a second ({:.0f} frames)",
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
        PrintSummary(world.Data(), fmt::format(",\"time\":{:.4f},\"frames\":{},\"refusedPresses\":{}",
                                               world.Scene().Time(), frame, refused));
        result = StoppedExitCode() != 0 ? StoppedExitCode() : refused == 0 ? 0 : 1;
    }
    std::error_code ec;
    if (ownFolder) fs::remove_all(dir, ec);
    return result;
}

}  // namespace app
