// The per-user folder is found from the environment without SDL, and it is the folder SDL names for the
// same environment, made with the same permissions: saves kept where SDL put them are found.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/user_folder.h"
#include "tests/scratch_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets the two variables for the test's life and puts back what they were.
class Environment {
public:
    Environment(std::optional<std::string> xdg, std::optional<std::string> home)
        : xdg_(Get("XDG_DATA_HOME")), home_(Get("HOME")) {
        Set("XDG_DATA_HOME", xdg);
        Set("HOME", home);
    }
    ~Environment() {
        Set("XDG_DATA_HOME", xdg_);
        Set("HOME", home_);
    }

private:
    static std::optional<std::string> Get(const char* name) {
        const char* v = ::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    std::optional<std::string> xdg_, home_;
};

// Every folder under `root` with its permission bits, in order.
std::vector<std::pair<std::string, unsigned>> Folders(const fs::path& root) {
    std::vector<std::pair<std::string, unsigned>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.emplace_back(fs::relative(e.path(), root).string(), unsigned(st.st_mode & 07777));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(UserFolder, IsTheFolderSdlNamesAndMakesItAlike) {
    test_support::ScratchDir scratch("user_folder");
    const std::string root = scratch.String();
    const struct {
        const char* name;
        std::optional<std::string> xdg, home;
        const char *org, *app;
        const char* file = nullptr;  // a file put where a folder goes, under the scratch folder
    } cases[] = {
        {"XDG_DATA_HOME, none of it made yet", root + "/x/share", root + "/h", "BrickCrew", "BrickCrew"},
        {"XDG_DATA_HOME ending with a separator", root + "/x/share/", root + "/h", "BrickCrew", "BrickCrew"},
        {"HOME only", std::nullopt, root + "/h", "BrickCrew", "BrickCrew"},
        {"HOME ending with a separator", std::nullopt, root + "/h/", "BrickCrew", "BrickCrew"},
        {"no organisation", root + "/x", root + "/h", "", "Solo"},
        {"neither", std::nullopt, std::nullopt, "BrickCrew", "BrickCrew"},
        {"a file where a folder goes", std::nullopt, root + "/h", "BrickCrew", "BrickCrew", "h/.local"},
    };
    SetLogSink([](const std::string&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Environment env(c.xdg, c.home);
        const auto fresh = [&] {
            scratch.Reset();
            if (!c.file) return;
            fs::create_directories((scratch / c.file).parent_path());
            std::ofstream(scratch / c.file) << "not a folder";
        };
        fresh();
        const std::string ours = UserDataFolder(c.org, c.app);
        const auto madeByUs = Folders(scratch.Path());
        fresh();
        char* sdl = SDL_GetPrefPath(c.org, c.app);
        const std::string theirs = sdl ? sdl : "";
        SDL_free(sdl);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(madeByUs, Folders(scratch.Path()));
        if (!ours.empty()) {
            EXPECT_TRUE(fs::is_directory(ours)) << ours;
        }
    }
    SetLogSink(nullptr);
}

// An empty variable counts as unset (SDL reads before the start of an empty one).
TEST(UserFolder, AnEmptyVariableCountsAsUnset) {
    test_support::ScratchDir scratch("user_folder_empty");
    const Environment env("", scratch.String());
    EXPECT_EQ(UserDataFolder("BrickCrew", "BrickCrew"), scratch.String() + "/.local/share/BrickCrew/BrickCrew/");
    std::vector<std::string> lines;
    static std::vector<std::string>* sink = &lines;
    SetLogSink([](const std::string& l) { sink->push_back(l); });
    const Environment none("", "");
    EXPECT_EQ(UserDataFolder("BrickCrew", "BrickCrew"), "");
    SetLogSink(nullptr);
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace engine
