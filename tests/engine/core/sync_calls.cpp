// The file system's flushing and renaming calls, interposed for the tests: the engine is linked
// statically into the test, so its fsync and rename come here first, and go on to the C library's.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/core/file_trouble.h"

namespace {

struct Interposed {
    bool recording = false;
    std::vector<std::string> calls;
    std::string failing;  // fsync of a file whose name starts with this fails with EIO
};
Interposed& State() {
    static Interposed s;
    return s;
}

std::string PathOf(int fd) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("?");
}

template <typename Fn>
Fn Next(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    Fn fn;
    static_assert(sizeof fn == sizeof found);
    std::memcpy(&fn, &found, sizeof fn);
    return fn;
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    Interposed& s = State();
    if (s.recording || !s.failing.empty()) {
        const std::string path = PathOf(fd);
        if (s.recording) s.calls.push_back("fsync " + path);
        if (!s.failing.empty() && std::filesystem::path(path).filename().string().rfind(s.failing, 0) == 0) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    Interposed& s = State();
    if (s.recording) s.calls.push_back(std::string("rename ") + from + " " + to);
    return real(from, to);
}

namespace testing_files {

SyncCalls::SyncCalls() {
    State().calls.clear();
    State().recording = true;
}
SyncCalls::~SyncCalls() { State().recording = false; }
std::vector<std::string> SyncCalls::Calls() const { return State().calls; }

SyncFails::SyncFails(const std::string& namePrefix) { State().failing = namePrefix; }
SyncFails::~SyncFails() { State().failing.clear(); }

}  // namespace testing_files
