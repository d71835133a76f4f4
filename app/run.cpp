#include "app/run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "content/world/game_world.h"
#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/platform/user_folder.h"
#include "game/state/game_data.h"
#include "game/state/save_manager.h"
#include "game/state/session_manager.h"

namespace app {

namespace {

// The files the game keeps in its data folder. What they leave beside them is named after them: the
// kept-aside copies ("GameData.txt.corrupt.1"), the temporaries of a write ("session.json.tmp.<...>"),
// the older analytics ("analytics.jsonl.1").
constexpr const char* kFolderFiles[] = {"GameData.txt", "session.json", "settings.json", "analytics.jsonl",
                                        kLockFileName};

// The data folder's own file that `name` is (or leaves beside it), or null.
const char* FolderFileNamed(const std::string& name) {
    for (const char* own : kFolderFiles) {
        const size_t n = std::char_traits<char>::length(own);
        if (name.compare(0, n, own) == 0 && (name.size() == n || name[n] == '.')) return own;
    }
    return nullptr;
}

// Which of the data folder's own files `path` is once its links are resolved, or the same file under
// another name (a hard link); null when it is none of them.
const char* FolderFileAt(const std::string& path, const std::string& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec, fec;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(dataDir, fec), fec);
    if (!ec && !fec && file.parent_path() == folder)
        if (const char* own = FolderFileNamed(file.filename().string())) return own;
    if (!fs::exists(file, ec)) return nullptr;
    for (fs::directory_iterator it(folder, fec), end; !fec && it != end; it.increment(fec)) {
        const char* own = FolderFileNamed(it->path().filename().string());
        if (own && fs::equivalent(it->path(), file, ec)) return own;
    }
    return nullptr;
}

}  // namespace

std::string CheckOptions(const Options& o) {
    // 1. --seconds: a finite game time, 0 or more (nan or inf would run for ever).
    if (!std::isfinite(o.seconds) || (o.seconds < 0 && o.seconds != -1))
        return fmt::format("--seconds {}: give a finite number of seconds, 0 or more", o.seconds);
    // 2. --dt: the scene steps in 32-bit floats, so the frame time must stay above 0 and finite as one
    //    (1e-50 would become 0, and a run of 0 s frames never ends).
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (!(o.dt > 0 && o.dt <= kFloatMax && float(o.dt) > 0.0f))
        return fmt::format("--dt {}: give a frame time above 0 s that a 32-bit float can hold", o.dt);
    // 3. Together: a count of frames that a run can make (2^53, where a double still counts whole frames).
    //    A screenshot in the window steps at 1/60 s whatever --dt says.
    const double seconds = o.seconds < 0 ? 60.0 : o.seconds;
    const double step = !o.headless && !o.screenshotPath.empty() ? 1.0 / 60.0 : double(float(o.dt));
    if (seconds / step > 9007199254740992.0)
        return fmt::format("--seconds {} at --dt {}: more frames than a run can count", o.seconds, o.dt);
    // 4. A replay saves as it plays: it never plays in a folder that holds a player's save.
    if (!o.replayPath.empty() && !o.dataDir.empty() && SaveFileExists(o.dataDir))
        return fmt::format("--data-dir {} holds a save; a replay plays in a folder without one, or in a "
                           "temporary folder of its own when --data-dir is left out", o.dataDir);
    // 5. The headless player's tap rate.
    if (!std::isfinite(o.tapsPerSecond) || o.tapsPerSecond < 0 || o.tapsPerSecond > kFloatMax)
        return fmt::format("--taps-per-second {}: give a finite rate, 0 or more", o.tapsPerSecond);
    // 6. Time away and breaks: finite, and a session a count of frames too.
    if (!std::isfinite(o.away)) return fmt::format("--away {}: give a finite number of seconds", o.away);
    if (!o.breaks.empty()) {
        if (o.breaks.size() != 2 || !std::isfinite(o.breaks[0]) || !std::isfinite(o.breaks[1]) ||
            !(o.breaks[0] > 0) || !(o.breaks[1] >= 0) || o.breaks[0] / step > 9007199254740992.0)
            return "--breaks takes PLAY,AWAY: seconds of play above 0, seconds away of 0 or more";
        if (!o.recordPath.empty()) return "a run with breaks is several runs: it cannot be recorded as one replay";
    }
    // 7. What a run writes on its own never goes over one of the data folder's files: a report opened
    //    over the save would empty it before the game reads it. A replay without --data-dir plays in a
    //    folder of its own and writes none of these.
    if (o.replayPath.empty() || !o.dataDir.empty()) {
        const std::pair<const char*, const std::string*> outputs[] = {
            {"--report", &o.reportPath}, {"--record", &o.recordPath}, {"--screenshot", &o.screenshotPath}};
        std::string dataDir;
        for (const auto& [option, path] : outputs) {
            if (path->empty()) continue;
            if (dataDir.empty()) dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
            if (const char* own = FolderFileAt(*path, dataDir))
                return fmt::format("{} {}: that is the data folder's {}; write it somewhere else", option, *path,
                                   own);
        }
    }
    return {};
}

std::string DefaultDataDir() {
    std::string p = engine::UserDataFolder("BrickCrew", "BrickCrew");
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p.empty() ? std::string(".") : p;
}

double LastLeave(const std::string& dataDir, double otherwise) {
    // Read quietly: the game itself reports a damaged file when it starts.
    const auto text = engine::ReadWholeFile(dataDir + engine::PathSeparator() + "session.json", size_t(64) << 10);
    const auto session = text ? brick::SessionManager::Parse(*text) : std::nullopt;
    return session ? session->leftAt : otherwise;
}

engine::FileWriter& SaveWriter() {
    // The platform's thread for the saves, for every world this process runs.
    static engine::FileWriter writer;
    return writer;
}

content::WorldOptions WorldOptionsFrom(const Options& o) {
    content::WorldOptions wo;
    wo.saveWriter = &SaveWriter();
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    wo.seed = o.seed;
    wo.assumedAwaySeconds = o.away;  // --away on a folder no game has left: a leave that long ago
    engine::MakeDirectories(wo.dataDir);
    return wo;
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

void PrintSummary(const brick::GameData& record, const std::string& members) {
    std::string line = brick::SaveManager::Serialize(record);
    line.pop_back();  // the closing brace: the run's members go inside the object
    fmt::print("{}{}}}\n", line, members);
    std::fflush(stdout);
}

}  // namespace app
