#include "engine/core/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace engine {

namespace {

std::function<void(const std::string&)>& AfterWrite() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
void Written(const std::string& path) {
    if (AfterWrite()) AfterWrite()(path);
}

// Kept-aside names tried before giving up; no real folder gets near it.
constexpr int kMaxKeptAside = 10000;
// The temporaries' names: "<target>.tmp.<process>.<serial>". The process id keeps two programs apart,
// the serial two writes of one program; a name left by a dead process is skipped, never reused.
constexpr const char* kTemporaryMark = ".tmp";

std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    return path + kTemporaryMark + "." + std::to_string(::getpid()) + "." + std::to_string(serial++);
}

FileResult WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return {errno};
        }
        if (w == 0) return {EIO};  // nothing taken and no reason given: don't spin
        done += size_t(w);
    }
    return {};
}

std::string FolderOf(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

// Renames without replacing anything at `to`; returns the errno (EEXIST when `to` is taken), 0 on success.
int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;  // EINVAL: a file system without the flag
#endif
    // Without the flag: look first. A writer could slip in between; the folder's lock keeps them out.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Opens one of our files in place with `flags` (O_WRONLY, O_RDWR, O_RDONLY and O_APPEND): see
// OpenFileForWriting. The descriptor, or -1 with the errno (or kNotRegularFile) in `error`.
int OpenRegularFile(const std::string& path, int flags, int& error) {
    // 1. Without following a link, and without waiting: a FIFO or a device would otherwise block the
    //    open until someone reads it.
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        // A link (ELOOP), a folder (EISDIR), a FIFO nobody reads (ENXIO): said as what is in the way.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) error = kNotRegularFile;
        return -1;
    }
    // 2. Only a regular file is kept; it is written as usual from here on.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        error = known ? kNotRegularFile : errno;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void SetAfterWriteHook(std::function<void(const std::string& path)> hook) { AfterWrite() = std::move(hook); }

std::string FileErrorText(int error) { return error == kNotRegularFile ? "not a regular file" : std::strerror(error); }

ReadResult ReadTextFile(const std::string& path, size_t maxBytes) {
    ReadResult r;
    // 1. Open without waiting: a FIFO would otherwise block until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        r.error = errno;
        r.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
        return r;
    }
    // 2. Only a regular file, and only one within the cap.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = ReadStatus::NotRegular;
    } else if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) {
        r.status = ReadStatus::TooLarge;
    } else {
        // 3. To the end, but never past the cap: a file may grow meanwhile or report no size (/proc).
        r.status = ReadStatus::Ok;
        r.text.reserve(size_t(st.st_size));
        char buf[16384];
        for (;;) {
            const size_t want = std::min(sizeof buf, maxBytes + 1 - r.text.size());
            const ssize_t n = ::read(fd, buf, want);
            if (n < 0) {
                if (errno == EINTR) continue;
                r.status = ReadStatus::Failed;
                r.error = errno;
                break;
            }
            if (n == 0) break;
            r.text.append(buf, size_t(n));
            if (r.text.size() > maxBytes) {
                r.status = ReadStatus::TooLarge;
                break;
            }
        }
    }
    ::close(fd);
    if (r.status != ReadStatus::Ok) r.text.clear();
    return r;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
    ReadResult r = ReadTextFile(path, maxBytes);
    if (r.status != ReadStatus::Ok) return std::nullopt;
    return std::move(r.text);
}

FileResult WriteFileAtomic(const std::string& path, const std::string& content) {
    // 1. A new temporary beside the target, made exclusively and never through a symbolic link, so no
    //    other writer shares it and no planted link sends the text elsewhere.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = TemporaryName(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return {errno};
    }
    if (fd < 0) return {EEXIST};
    // 2. The whole text.
    FileResult r = WriteAll(fd, content);
    // 3. On the disk before it replaces anything.
    if (r && ::fsync(fd) != 0) r.error = errno;
    if (::close(fd) != 0 && r) r.error = errno;
    // 4. Renamed over the target: one atomic step on POSIX file systems.
    if (r && ::rename(tmp.c_str(), path.c_str()) != 0) r.error = errno;
    if (!r) {
        ::unlink(tmp.c_str());
        return r;
    }
    // 5. The folder flushed, so the rename itself survives a power loss.
    const int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    Written(path);
    return r;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(path).filename().string() + kTemporaryMark;
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "<target>.tmp" (older versions) and "<target>.tmp.<...>"; never a folder.
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.size() != prefix.size() && name[prefix.size()] != '.') continue;
        std::error_code sec;
        if (it->symlink_status(sec).type() == fs::file_type::directory) continue;
        ::unlink(it->path().c_str());
    }
}

FileResult KeepAside(const std::string& path, const std::string& suffix, std::string& kept) {
    for (int n = 1; n <= kMaxKeptAside; ++n) {
        const std::string to = path + suffix + "." + std::to_string(n);
        const int e = RenameNoReplace(path, to);
        if (e == 0) {
            kept = to;
            Written(to);
            return {};
        }
        if (e != EEXIST) return {e};
    }
    return {EEXIST};
}

std::FILE* OpenFileForWriting(const std::string& path, int& error) {
    const int fd = OpenRegularFile(path, O_WRONLY, error);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, 0) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        error = errno;
        ::close(fd);
    }
    return f;
}

FileResult AppendToLog(const std::string& path, const std::string& text, size_t maxBytes) {
    int error = 0;
    int fd = OpenRegularFile(path, O_WRONLY | O_APPEND, error);
    if (fd < 0) return {error};
    // 1. Full: the file becomes the older one and a new one begins. rename replaces whatever is at the
    //    older name, a link too, without following it.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) + text.size() > maxBytes) {
        ::close(fd);
        if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return {errno};
        fd = OpenRegularFile(path, O_WRONLY | O_APPEND, error);
        if (fd < 0) return {error};
    }
    // 2. The text in one write, so a kill leaves whole lines.
    FileResult r = WriteAll(fd, text);
    if (::close(fd) != 0 && r) r.error = errno;
    return r;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool MakeDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

char PathSeparator() { return '/'; }

FolderLock::FolderLock(const std::string& folder, const std::string& fileName) {
    const std::string path = folder + PathSeparator() + fileName;
    // 1. The lock file, made if missing; reading is enough to lock it. A folder or a link in its place
    //    would let a second copy run beside this one (neither can be locked as the file is): refused.
    fd_ = OpenRegularFile(path, O_RDWR, error_);
    if (fd_ < 0 && (error_ == EACCES || error_ == EROFS)) fd_ = OpenRegularFile(path, O_RDONLY, error_);
    if (fd_ < 0) {
        if (error_ == kNotRegularFile) state_ = State::NotRegular;
        return;
    }
    // 2. Exclusive, without waiting. The lock belongs to this open file, so it ends with the process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
    }
    error_ = errno;
    state_ = error_ == EWOULDBLOCK ? State::Busy : State::Failed;
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& o) noexcept : fd_(o.fd_), state_(o.state_), error_(o.error_) {
    o.fd_ = -1;
    o.state_ = State::Failed;
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        state_ = o.state_;
        error_ = o.error_;
        o.fd_ = -1;
        o.state_ = State::Failed;
    }
    return *this;
}

}  // namespace engine
