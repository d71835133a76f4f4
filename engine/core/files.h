#pragma once
// Files of the persistent data folder: capped reads of regular files, crash-safe writes, copies kept
// aside that never replace anything, and the lock that gives a folder to one running program. The
// POSIX calls stay in files.cpp (the same calls build for the web, whose libc has them).
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace engine {

// The outcome of a file operation: the errno of the step that failed, 0 on success.
struct FileResult {
    int error = 0;
    bool Ok() const { return error == 0; }
    explicit operator bool() const { return Ok(); }
};
// The error of a file of ours that found something other than a regular file at its path (a folder,
// a symbolic link, a FIFO, a device). errno values are all above 0.
inline constexpr int kNotRegularFile = -1;
// The system's text for an errno ("No space left on device"), and "not a regular file" for the above.
std::string FileErrorText(int error);

// No text file of ours comes near this; a bigger one is not ours (or never ends).
inline constexpr size_t kMaxTextFileBytes = size_t(64) << 20;

enum class ReadStatus {
    Ok,          // `text` holds the whole file
    Missing,     // nothing at the path
    NotRegular,  // a folder, a FIFO, a device: never read, so nothing can block or run on for ever
    TooLarge,    // more than the cap
    Failed,      // there but unreadable (no permission, an I/O error): `error` says why
};
struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    int error = 0;
    std::string text;
};
// Reads a regular file of at most maxBytes whole. Never blocks on a FIFO or a device.
ReadResult ReadTextFile(const std::string& path, size_t maxBytes);
// The same, for callers that only need the text: nullopt unless the read was Ok.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes = kMaxTextFileBytes);

// Replaces the file at `path` so that it always holds either the old or the new content, whole,
// whatever happens meanwhile (a kill, a power loss, a second program writing the same file).
// Writes through a temporary of its own beside the target; see files.cpp for the steps.
FileResult WriteFileAtomic(const std::string& path, const std::string& content);
// Removes the temporaries that WriteFileAtomic(path, ...) left behind when it was killed. Only safe
// while no one else writes that path: call it holding the folder's lock.
void RemoveLeftoverTemporaries(const std::string& path);

// Moves `path` to the first free name of `path + suffix + ".1"`, ".2", ...; an existing file is never
// replaced. On success `kept` is the new name.
FileResult KeepAside(const std::string& path, const std::string& suffix, std::string& kept);

// Opens a file that is written in place (a report, a recording) as carefully as the save is written:
// made if missing, never through a symbolic link, never waiting on a FIFO or a device, and only a
// regular file is kept open (anything else gives kNotRegularFile). Emptied first. Null with the errno
// in `error` when it can't be had.
std::FILE* OpenFileForWriting(const std::string& path, int& error);
// Appends `text` in one write to the file at `path`, opened as above. A file that would grow past
// `maxBytes` is first moved to `path + ".1"` (replacing the one there) and begun anew, so the two keep
// at most about twice maxBytes.
FileResult AppendToLog(const std::string& path, const std::string& text, size_t maxBytes);

bool FileExists(const std::string& path);
bool MakeDirectories(const std::string& path);
char PathSeparator();

// Runs after every completed WriteFileAtomic and KeepAside with the path that now holds the content.
// A platform whose files live in memory (the browser) pushes them to lasting storage from here; where
// files are on disk nothing is set.
void SetAfterWriteHook(std::function<void(const std::string& path)> hook);

// Holds a folder for this process: an advisory lock on a lock file in it, which the system drops
// when the holder ends in any way (exit, crash, kill), so a stale lock never keeps a folder.
class FolderLock {
public:
    enum class State {
        Held,
        Busy,        // another running program holds it
        NotRegular,  // something other than a file is at the lock's path (a folder, a link): never used
        Failed,      // no lock could be taken (an odd file system, the lock file unreachable): `Error()` says why
    };
    FolderLock() = default;
    // Tries once and never waits. The lock file is opened as OpenFileForWriting opens a file.
    FolderLock(const std::string& folder, const std::string& fileName);
    ~FolderLock();
    FolderLock(FolderLock&& o) noexcept;
    FolderLock& operator=(FolderLock&& o) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State GetState() const { return state_; }
    int Error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
    int error_ = 0;
};

}  // namespace engine
