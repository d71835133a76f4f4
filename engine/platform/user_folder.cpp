#include "engine/platform/user_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include "engine/platform/window.h"
#else
#include <sys/stat.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

std::string UserDataFolder(const std::string& org, const std::string& app) { return Window::PrefPath(org, app); }

#else

namespace {

// The value of an environment variable, or "" when it is unset.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string UserDataFolder(const std::string& org, const std::string& app) {
    // 1. The base folder of the XDG rules, and what comes after it.
    std::string base = Environment("XDG_DATA_HOME");
    std::string after = "/";
    if (base.empty()) {
        base = Environment("HOME");
        after = "/.local/share/";
    }
    if (base.empty()) {
        Log("[platform] no per-user folder: neither XDG_DATA_HOME nor HOME is set");
        return {};
    }
    // 2. One separator between the base and the rest, where the base ends with one already.
    if (base.back() == '/') after.erase(0, 1);
    std::string path = base + after + (org.empty() ? std::string() : org + "/") + app + "/";
    // 3. Each folder along the way, made private to the user where it is missing.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string folder = path.substr(0, i);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            Log("[platform] cannot make the per-user folder {}: {}", folder, std::strerror(errno));
            return {};
        }
    }
    return path;
}

#endif

}  // namespace engine
