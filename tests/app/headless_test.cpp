// The executable, as a person or a script runs it headless.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "game/state/building_stage.h"
#include "tests/app/child_process.h"

namespace {

namespace fs = std::filesystem;

std::string RunGame(const std::string& args) {
    const std::string cmd = std::string(BRICKCREW_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

fs::path FreshDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("brick_app_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(d);
    return d;
}

TEST(Headless, WritesTheSaveAtStartAutosavesAndPrintsTheSummary) {
    const fs::path d = FreshDir("summary");
    const std::string out = RunGame("--headless --seconds 25 --data-dir " + d.string());
    const auto j = nlohmann::json::parse(out);
    for (const char* k : {"totalMoney", "workerMoney", "workerLevel", "mergeMoney", "mergeLevel", "income",
                          "incomeMoney", "incomeLevel", "worker", "worker2", "worker25", "worker3", "worker4",
                          "brickPointIndex", "sellIndex", "tapIndex", "time"})
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_NEAR(j["time"].get<double>(), 25.0, 1e-3);
    // The first start, 10 s, 20 s and leaving.
    EXPECT_EQ(j["saves"].get<int>(), 4);
    std::ifstream f(d / "GameData.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    const auto saved = nlohmann::json::parse(ss.str());
    EXPECT_EQ(saved.size(), 16u);
    EXPECT_EQ(saved["totalMoney"], j["totalMoney"]);
    fs::remove_all(d);
}

std::string FileText(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Headless, AwayPaysTheBreakOnceAndTheSummarySaysSo) {
    const fs::path d = FreshDir("away");
    RunGame("--headless --seconds 60 --data-dir " + d.string());
    const auto session = nlohmann::json::parse(FileText(d / "session.json"));
    const double rate = session["bricksPerSecond"].get<double>();
    ASSERT_GT(rate, 0.3);
    const auto before = nlohmann::json::parse(FileText(d / "GameData.txt"));
    const auto j = nlohmann::json::parse(RunGame("--headless --seconds 0 --away 240 --data-dir " + d.string()));
    const int bricks = int(std::floor(float(rate) * 240.0 * (1 + 1e-7)));
    ASSERT_LT(before["brickPointIndex"].get<int>() + bricks, 405);  // the first building does not cap it
    EXPECT_EQ(j["awaySeconds"].get<double>(), 240.0);
    EXPECT_EQ(j["offlineBricks"].get<int>(), bricks);
    EXPECT_NEAR(j["offlineMoney"].get<double>(), bricks * before["income"].get<double>(), 0.05);
    EXPECT_EQ(j["brickPointIndex"].get<int>(), before["brickPointIndex"].get<int>() + bricks);
    // Started again with no time away: nothing more.
    const auto again = nlohmann::json::parse(RunGame("--headless --seconds 0 --data-dir " + d.string()));
    EXPECT_EQ(again["offlineBricks"].get<int>(), 0);
    EXPECT_EQ(again["totalMoney"], j["totalMoney"]);
    // A session whose income is near the float's limit pays at the save's income, and the summary stays
    // a line of JSON.
    auto boosted = nlohmann::json::parse(FileText(d / "session.json"));
    ASSERT_FALSE(boosted["paid"].get<bool>());
    boosted["income"] = 3.0e38;
    boosted["bricksPerSecond"] = 0.5;
    std::ofstream(d / "session.json") << boosted.dump();
    const std::string line = RunGame("--headless --seconds 0 --away 240 --data-dir " + d.string());
    const auto rich = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(rich.is_discarded()) << line;
    EXPECT_GT(rich["offlineBricks"].get<int>(), 0);
    EXPECT_NEAR(rich["offlineMoney"].get<double>(),
                rich["offlineBricks"].get<double>() * again["income"].get<double>(), 0.05);
    fs::remove_all(d);
}

// The balancing report: its header line and its rows of cells.
struct Report {
    std::string header;
    std::vector<std::vector<std::string>> rows;
};

Report ReadReport(const fs::path& p) {
    Report r;
    std::ifstream f(p);
    std::getline(f, r.header);
    for (std::string line; std::getline(f, line);) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        for (std::string c; std::getline(ls, c, ',');) cells.push_back(c);
        r.rows.push_back(cells);
    }
    return r;
}

TEST(Headless, ADayWithBreaksGoesOnInOneReport) {
    const fs::path d = FreshDir("breaks");
    const auto j = nlohmann::json::parse(RunGame("--headless --autoplay --seconds 120 --breaks 60,3600 --data-dir " +
                                                 d.string() + " --report " + (d / "day.csv").string()));
    EXPECT_EQ(j["sessions"].get<int>(), 2);
    EXPECT_NEAR(j["time"].get<double>(), 120.0, 1e-3);
    EXPECT_EQ(j["awaySeconds"].get<double>(), 3600.0);
    const int offline = j["offlineBricks"].get<int>();
    EXPECT_GT(offline, 0);
    const Report report = ReadReport(d / "day.csv");
    EXPECT_EQ(report.header, "time,money,income,worker,worker2,worker25,worker3,worker4,bricksLaid,level,meter,clock,"
                             "offlineBricks,offlineMoney");
    const auto& rows = report.rows;
    ASSERT_EQ(rows.size(), 120u);
    // Second 60 is the end of the first session; second 61 comes an hour later, with the break paid.
    EXPECT_EQ(rows[59][0], "60");
    EXPECT_EQ(rows[59][11], "60");
    EXPECT_EQ(rows[59][12], "0");
    EXPECT_EQ(rows[60][0], "61");
    EXPECT_EQ(rows[60][11], "3661");
    EXPECT_EQ(rows[60][12], std::to_string(offline));
    EXPECT_GE(std::stoi(rows[60][8]), std::stoi(rows[59][8]) + offline);
    fs::remove_all(d);
}

// The report's bricksLaid counts every brick of the run: a sale adds the sold building's bricks to it,
// so it never drops, and at the end it is the sold buildings' totals and the bricks of the one standing.
TEST(Headless, TheReportCountsTheBricksOfSoldBuildings) {
    const fs::path d = FreshDir("report_sales");
    const auto j = nlohmann::json::parse(RunGame("--headless --autoplay --seconds 600 --data-dir " + d.string() +
                                                 " --report " + (d / "run.csv").string()));
    const int64_t sold = j["levelsSold"].get<int64_t>(), last = j["sellIndex"].get<int64_t>();
    ASSERT_GE(sold, 2) << "the run should pass more than one sale";
    const Report report = ReadReport(d / "run.csv");
    ASSERT_EQ(report.rows.size(), 600u);
    constexpr size_t kBricksLaid = 8, kLevel = 9;
    int64_t before = 0;
    for (const auto& row : report.rows) {
        const int64_t laid = std::stoll(row[kBricksLaid]);
        ASSERT_GE(laid, before) << "second " << row[0] << ", level " << row[kLevel];
        before = laid;
    }
    int64_t expected = j["brickPointIndex"].get<int64_t>();
    for (int64_t level = last - sold; level < last; ++level)
        expected += brick::StageBrickTotal(*brick::StageOfLevel(int32_t(level)));
    EXPECT_EQ(before, expected) << sold << " buildings sold";
    fs::remove_all(d);
}

// The exit code and everything printed (stdout and stderr together).
struct Exit {
    int code = -1;
    std::string output;
};

Exit RunGameFully(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " timeout 60 " + std::string(BRICKCREW_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Exit e;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) e.output.append(buf, n);
    const int status = pclose(p);
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return e;
}

// Values a run can't use are refused before anything starts: one line naming the option, exit code 2,
// no save written. Before, nan or inf seconds and a frame time that rounds to 0 ran for ever, and 0,
// negative or nan frame times silently ran at 1/60 s; a seed of -1 or past 64 bits ran with some other
// seed; and what the option parser refused came with a second line.
TEST(Headless, RefusesOptionValuesItCannotRunWith) {
    const fs::path d = FreshDir("refused");
    const struct {
        const char* args;
        const char* names;
    } cases[] = {
        {"--seconds nan", "--seconds"},        {"--seconds inf", "--seconds"},
        {"--seconds -5", "--seconds"},         {"--seconds 1e300", "--seconds"},
        {"--dt 0", "--dt"},                    {"--dt -0.5", "--dt"},
        {"--dt nan", "--dt"},                  {"--dt 1e-50", "--dt"},
        {"--dt 1e39", "--dt"},                 {"--dt abc", "--dt"},
        {"--taps-per-second inf", "--taps-per-second"},
        {"--away nan", "--away"},              {"--breaks inf,0", "--breaks"},
        {"--breaks 0,10", "--breaks"},         {"--breaks 60,10 --record r.replay", "breaks"},
        {"--seed -1", "--seed"},               {"--seed 18446744073709551616", "--seed"},
        {"--seed 1.5", "--seed"},              {"--seed ''", "--seed"},
        {"--window 5x5", "--window"},          {"--no-such-option", "--no-such-option"},
    };
    for (const auto& c : cases) {
        const Exit e = RunGameFully(std::string("--headless ") + c.args + " --data-dir " + d.string());
        EXPECT_EQ(e.code, 2) << c.args;
        EXPECT_NE(e.output.find(c.names), std::string::npos) << c.args << ": " << e.output;
        EXPECT_EQ(std::count(e.output.begin(), e.output.end(), '\n'), 1) << c.args << ": " << e.output;
        EXPECT_EQ(e.output.find("totalMoney"), std::string::npos) << c.args;
    }
    EXPECT_FALSE(fs::exists(d / "GameData.txt"));
    // Huge but usable: ten frames of 1e17 s return at once.
    const Exit huge = RunGameFully("--headless --autoplay --dt 1e17 --seconds 1e18 --data-dir " + d.string());
    EXPECT_EQ(huge.code, 0) << huge.output;
    EXPECT_NE(huge.output.find("\"frames\":10,"), std::string::npos) << huge.output;
    // The whole range of seeds runs.
    for (const char* seed : {"0", "18446744073709551615"}) {
        const Exit e = RunGameFully(std::string("--headless --seconds 0 --seed ") + seed + " --data-dir " + d.string());
        EXPECT_EQ(e.code, 0) << seed << ": " << e.output;
    }
    fs::remove_all(d);
}

// A report, recording or screenshot aimed at one of the data folder's own files, however the path
// reaches it, is refused before anything is opened: before, --report D/GameData.txt emptied the save
// and took a level-3 game back to level 1.
TEST(Headless, RefusesToWriteOverTheDataFoldersOwnFiles) {
    const fs::path root = FreshDir("own_files"), d = root / "data";
    fs::create_directories(d);
    fs::create_directory_symlink(d, root / "linked");
    const std::string save = "{\"totalMoney\":500,\"sellIndex\":3,\"brickPointIndex\":40}";
    const std::string session = "{\"leftAt\":1700000000}";
    std::ofstream(d / "GameData.txt") << save;
    std::ofstream(d / "session.json") << session;
    std::ofstream(d / "GameData.txt.corrupt.1") << "kept";
    fs::create_symlink(d / "GameData.txt", root / "to_the_save");
    fs::create_hard_link(d / "GameData.txt", root / "hard_link");
    const struct {
        std::string args;
        const char* names;
    } cases[] = {
        {"--report " + (d / "GameData.txt").string(), "GameData.txt"},
        {"--report " + (root / "linked" / "GameData.txt").string(), "GameData.txt"},
        {"--report " + (root / "to_the_save").string(), "GameData.txt"},
        {"--report " + (root / "hard_link").string(), "GameData.txt"},
        {"--report " + (d / ".." / "data" / "session.json").string(), "session.json"},
        {"--report " + (d / "settings.json").string(), "settings.json"},
        {"--report " + (d / "analytics.jsonl").string(), "analytics.jsonl"},
        {"--report " + (d / "analytics.jsonl.1").string(), "analytics.jsonl"},
        {"--report " + (d / "brickcrew.lock").string(), "brickcrew.lock"},
        {"--report " + (d / "GameData.txt.corrupt.1").string(), "GameData.txt"},
        {"--record " + (d / "GameData.txt").string(), "GameData.txt"},
        {"--record " + (root / "linked" / "session.json").string(), "session.json"},
        {"--screenshot " + (d / "GameData.txt").string(), "GameData.txt"},
    };
    for (const auto& c : cases) {
        const Exit e = RunGameFully("--headless --autoplay --seconds 20 --data-dir " + d.string() + " " + c.args);
        EXPECT_EQ(e.code, 2) << c.args << ": " << e.output;
        EXPECT_EQ(std::count(e.output.begin(), e.output.end(), '\n'), 1) << c.args << ": " << e.output;
        EXPECT_NE(e.output.find(c.names), std::string::npos) << c.args << ": " << e.output;
        ASSERT_EQ(FileText(d / "GameData.txt"), save) << c.args;
        ASSERT_EQ(FileText(d / "session.json"), session) << c.args;
        ASSERT_EQ(FileText(d / "GameData.txt.corrupt.1"), "kept") << c.args;
    }
    // The same folder through its link takes a report beside the save, and the game goes on from it.
    const Exit e = RunGameFully("--headless --autoplay --seconds 1 --data-dir " + (root / "linked").string() +
                                " --report " + (d / "GameData.csv").string());
    EXPECT_EQ(e.code, 0) << e.output;
    EXPECT_NE(e.output.find("\"sellIndex\":3"), std::string::npos) << e.output;
    EXPECT_EQ(FileText(d / "GameData.csv").rfind("time,money,", 0), 0u);
    fs::remove_all(root);
}

// levelsSold counts the buildings sold in this run, from the level the save holds, at any level.
TEST(Headless, LevelsSoldCountsFromTheLoadedLevel) {
    const struct {
        const char* save;
        int64_t sellIndex, levelsSold;
    } cases[] = {
        {"{\"sellIndex\":5,\"brickPointIndex\":5671}", 6, 1},
        {"{\"sellIndex\":-2147483648}", -2147483648, 0},                       // no building: nothing sells
        {"{\"sellIndex\":2147483647,\"brickPointIndex\":4093}", 2147483647, 0},  // sold, the count stays
    };
    for (const auto& c : cases) {
        const fs::path d = FreshDir("levels");
        fs::create_directories(d);
        std::ofstream(d / "GameData.txt") << c.save;
        const auto j = nlohmann::json::parse(RunGame("--headless --autoplay --seconds 20 --data-dir " + d.string()));
        EXPECT_EQ(j["sellIndex"].get<int64_t>(), c.sellIndex) << c.save;
        EXPECT_EQ(j["levelsSold"].get<int64_t>(), c.levelsSold) << c.save;
        fs::remove_all(d);
    }
}

// With no display at all the game says so and stops, instead of playing unseen on an invisible driver.
TEST(Headless, WithoutADisplayTheWindowedGameSaysSoAndExits) {
    const fs::path d = FreshDir("nodisplay");
    const Exit e = RunGameFully("--data-dir " + d.string(),
                                "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER");
    EXPECT_NE(e.code, 0);
    EXPECT_NE(e.code, 124) << "still running after a minute";
    EXPECT_NE(e.output.find("no display: run with --headless, or set DISPLAY"), std::string::npos) << e.output;
    fs::remove_all(d);
}

// Headless there is no window and no sound, so neither library is loaded: with what they pull in
// they were most of a headless start.
TEST(Headless, LoadsNoWindowOrSoundLibrary) {
    const fs::path d = FreshDir("libraries");
    const Exit e = RunGameFully("--headless --seconds 0.1 --data-dir " + d.string(), "LD_DEBUG=files");
    EXPECT_EQ(e.code, 0) << e.output;
    // The loader's own lines, without which the check below would pass for nothing.
    EXPECT_NE(e.output.find("libstdc++"), std::string::npos) << e.output;
    EXPECT_EQ(e.output.find("libSDL2"), std::string::npos) << e.output;
    fs::remove_all(d);
}

// Nor is either loaded to find the per-user data folder when no --data-dir is given: the folder is
// found from the environment, the same one the window's build of the game uses.
TEST(Headless, FindsThePerUserFolderWithoutLoadingTheWindowLibrary) {
    const fs::path home = FreshDir("home");
    const struct {
        std::string env;
        fs::path folder;
    } cases[] = {
        {"XDG_DATA_HOME=" + (home / "data").string(), home / "data" / "BrickCrew" / "BrickCrew"},
        {"env -u XDG_DATA_HOME HOME=" + home.string(), home / ".local" / "share" / "BrickCrew" / "BrickCrew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        fs::remove_all(home);
        fs::create_directories(home);
        const Exit e = RunGameFully("--headless --seconds 0.1", c.env + " LD_DEBUG=files");
        EXPECT_EQ(e.code, 0) << e.output;
        EXPECT_NE(e.output.find("libstdc++"), std::string::npos) << e.output;
        EXPECT_EQ(e.output.find("libSDL2"), std::string::npos) << e.output;
        EXPECT_TRUE(fs::is_regular_file(c.folder / "GameData.txt")) << c.folder;
    }
    fs::remove_all(home);
}

TEST(Headless, HelpNamesTheOptions) {
    const std::string out = RunGame("--help");
    for (const char* opt : {"--headless", "--seconds", "--dt", "--data-dir", "--seed", "--away", "--breaks"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

TEST(Headless, ASecondCopyOnAHeldFolderSaysSoAndLeavesItAlone) {
    const fs::path d = FreshDir("busy");
    fs::create_directories(d);
    const engine::FolderLock running(d.string(), "brickcrew.lock");  // as a running game holds it
    ASSERT_EQ(running.GetState(), engine::FolderLock::State::Held);
    const Exit e = RunGameFully("--headless --seconds 20 --data-dir " + d.string());
    EXPECT_EQ(e.code, 3);
    EXPECT_NE(e.output.find("is in use by another Brick Crew"), std::string::npos) << e.output;
    EXPECT_EQ(std::count(e.output.begin(), e.output.end(), '\n'), 1) << e.output;  // that line and no summary
    EXPECT_FALSE(fs::exists(d / "GameData.txt"));
    fs::remove_all(d);
}

// What is not a regular file where the game writes its analytics or its folder's lock is never
// written through, waited on or taken for the lock: the analytics are dropped with one line (not one a
// report), and the folder is refused with one line as a taken one is. Before, a FIFO there hung the
// start for ever, a link's target was appended to, and a folder or link at the lock let two copies run.
TEST(Headless, NothingButAFileIsWrittenOrLockedInTheDataFolder) {
    const struct {
        const char* name;
        const char* thing;  // "folder", "fifo", "link" (to a file outside), "dangling"
        int code;
    } cases[] = {
        {"analytics.jsonl", "fifo", 0},   {"analytics.jsonl", "link", 0},   {"analytics.jsonl", "folder", 0},
        {"brickcrew.lock", "folder", 3},  {"brickcrew.lock", "link", 3},    {"brickcrew.lock", "dangling", 3},
        {"brickcrew.lock", "fifo", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as a " + c.thing);
        const fs::path d = FreshDir("in_the_way"), outside = FreshDir("outside");
        fs::create_directories(d);
        fs::create_directories(outside);
        std::ofstream(outside / "target") << "untouched";
        const fs::path at = d / c.name;
        const std::string thing = c.thing;
        if (thing == "folder") fs::create_directory(at);
        if (thing == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        if (thing == "link") fs::create_symlink(outside / "target", at);
        if (thing == "dangling") fs::create_symlink(outside / "nothing", at);
        // A sale in the run: three reports (the level started, finished, the next started).
        std::ofstream(d / "GameData.txt") << "{\"sellIndex\":5,\"brickPointIndex\":5671}";
        const Exit e = RunGameFully("--headless --autoplay --seconds 20 --data-dir " + d.string());
        EXPECT_EQ(e.code, c.code) << e.output;
        const size_t lines = size_t(std::count(e.output.begin(), e.output.end(), '\n'));
        if (c.code == 3) {
            EXPECT_EQ(lines, 1u) << e.output;
            EXPECT_NE(e.output.find(c.name), std::string::npos) << e.output;
            EXPECT_EQ(e.output.find("totalMoney"), std::string::npos) << e.output;
        } else {
            EXPECT_EQ(lines, 2u) << e.output;  // the trouble once, and the summary
            EXPECT_NE(e.output.find("analytics: cannot write"), std::string::npos) << e.output;
            EXPECT_NE(e.output.find("\"levelsSold\":1"), std::string::npos) << e.output;
        }
        EXPECT_EQ(FileText(outside / "target"), "untouched");
        EXPECT_FALSE(fs::exists(outside / "nothing"));
        EXPECT_EQ(fs::symlink_status(at).type(), thing == "folder"  ? fs::file_type::directory
                                                 : thing == "fifo" ? fs::file_type::fifo
                                                                   : fs::file_type::symlink);
        fs::remove_all(d);
        fs::remove_all(outside);
    }
    // The report and the recording are opened the same way: the run goes on without them.
    for (const char* option : {"--report", "--record"})
        for (const char* thing : {"fifo", "link"}) {
            SCOPED_TRACE(std::string(option) + " at a " + thing);
            const fs::path d = FreshDir("out_in_the_way"), outside = FreshDir("outside");
            fs::create_directories(outside);
            std::ofstream(outside / "target") << "untouched";
            const fs::path at = outside / "out";
            if (std::string(thing) == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
            else fs::create_symlink(outside / "target", at);
            const Exit e = RunGameFully("--headless --autoplay --seconds 3 --data-dir " + d.string() + " " + option +
                                        " " + at.string());
            EXPECT_EQ(e.code, 0) << e.output;
            EXPECT_NE(e.output.find(": not a regular file"), std::string::npos) << e.output;
            EXPECT_EQ(FileText(outside / "target"), "untouched");
            fs::remove_all(d);
            fs::remove_all(outside);
        }
}

// Every request to stop that a program can catch ends a headless run as its end does: the game leaves
// (saved, and the leave written to session.json) and prints its summary, and the exit code says which
// signal cut it short. Before, SIGTERM, SIGINT and SIGHUP ended it where it stood, without the leave, and
// so did SIGPIPE (the output's reader gone: a window run piped into `head` died at its next log line).
TEST(Headless, ASignalToStopLeavesAsTheEndOfTheRunDoes) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path d = FreshDir("signal");
        fs::create_directories(d);
        const fs::path out = d / "out.txt";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test_support::DefaultSignals();
            std::freopen(out.c_str(), "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(BRICKCREW_EXE, BRICKCREW_EXE, "--headless", "--autoplay", "--seconds", "1000000", "--data-dir",
                  d.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Stopped once it plays: its first save is written at the start.
        for (int i = 0; i < 3000 && !fs::exists(d / "GameData.txt"); ++i) usleep(2000);
        usleep(100000);
        ASSERT_EQ(kill(pid, sig), 0);
        const std::optional<int> ended = test_support::WaitForExit(pid, 60);
        if (!ended) {
            test_support::EndChild(pid);
            FAIL() << "still running a minute after the signal";
        }
        const int status = *ended;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        const auto summary = nlohmann::json::parse(FileText(out), nullptr, false);
        ASSERT_TRUE(summary.is_object()) << FileText(out);
        EXPECT_GT(summary.value("frames", 0), 0);
        // The leave: its save holds the game as it stopped (with the money of the payouts on their way),
        // and the session file is written.
        const auto saved = nlohmann::json::parse(FileText(d / "GameData.txt"), nullptr, false);
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved["tapIndex"], summary["tapIndex"]);
        EXPECT_EQ(saved["brickPointIndex"], summary["brickPointIndex"]);
        EXPECT_GE(saved["totalMoney"].get<double>(), summary["totalMoney"].get<double>());
        EXPECT_TRUE(fs::exists(d / "session.json"));
        fs::remove_all(d);
    }
}

// Under a file-size limit a write past it fails as on a full disk, and the game says so and plays on;
// before, the limit's signal ended it at its first save with no word (exit 153).
TEST(Headless, AFileSizeLimitIsTroubleSavingNotAnEnd) {
    const fs::path d = FreshDir("fsize");
    const Exit e = RunGameFully("--headless --seconds 25 --data-dir " + d.string(), "ulimit -f 0;");
    EXPECT_EQ(e.code, 0) << e.output;
    EXPECT_NE(e.output.find("cannot save"), std::string::npos) << e.output;
    EXPECT_NE(e.output.find("File too large"), std::string::npos) << e.output;
    const auto j = nlohmann::json::parse(e.output.substr(e.output.rfind('\n', e.output.size() - 2) + 1), nullptr, false);
    ASSERT_TRUE(j.is_object()) << e.output;
    EXPECT_EQ(j["saves"].get<int>(), 0);
    EXPECT_NEAR(j["time"].get<double>(), 25.0, 1e-3);
    fs::remove_all(d);
}

TEST(Headless, ASaveThatCantBeReadIsKeptAndTheRunSavesNothing) {
    const fs::path d = FreshDir("unreadable");
    fs::create_directories(d);
    fs::create_symlink("GameData.txt", d / "GameData.txt");  // opens fail (a loop), whoever runs the game
    const Exit e = RunGameFully("--headless --seconds 25 --data-dir " + d.string());
    EXPECT_EQ(e.code, 0);
    const size_t said = e.output.find("can't be read");
    ASSERT_NE(said, std::string::npos) << e.output;
    const auto j = nlohmann::json::parse(e.output.substr(e.output.find('\n', said) + 1));  // the summary
    EXPECT_EQ(j["saves"].get<int>(), 0);
    EXPECT_TRUE(fs::is_symlink(d / "GameData.txt"));
    fs::remove_all(d);
}

}  // namespace
