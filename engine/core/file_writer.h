#pragma once
// Writes whole files off the frame thread. The frame hands over a file's complete content and goes on;
// a thread of the writer's own runs the write (by default WriteFileAtomic, with all its crash-safe
// steps). One write runs at a time, and per path only the newest content waits: a newer one replaces a
// waiting older one, never the one being written, so the file ends with the newest content whatever
// the pace. The outcomes come back to the frame thread when it asks (TakeFinished), in the order the
// writes finished. Where there are no threads (a web build without pthreads) Submit writes at once.
// The content may also be handed over as the means to make it, which the writer's thread runs just
// before writing (an autosave's text): the frame then only copies what the text is made from.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class FileWriter {
public:
    // Writes `content` to `path`; returns the errno of the failing step, 0 on success.
    using WriteFn = std::function<int(const std::string& path, const std::string& content)>;
    struct Outcome {
        std::string path;
        int error = 0;
    };

    explicit FileWriter(WriteFn write = AtomicWrite);
    // Waits for every write handed over, then stops the thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Submit(const std::string& path, std::string content);
    // The same, with the content made on the writer's thread; `make` must read nothing the frame changes.
    void Submit(const std::string& path, std::function<std::string()> make);
    // Blocks until nothing is waiting or being written (leaving the game waits for its last save).
    void Flush();
    // True while a write waits or runs.
    bool Busy() const;
    // The outcomes of the writes finished since the last call; superseded contents have none.
    std::vector<Outcome> TakeFinished();

    static int AtomicWrite(const std::string& path, const std::string& content);

private:
    struct Job {
        std::string path;
        std::string content;
        std::function<std::string()> make;  // when set, makes the content in place of `content`
    };
    void Enqueue(const std::string& path, std::string content, std::function<std::string()> make);
    void Run();

    WriteFn write_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;   // the thread: work or the stop
    std::condition_variable idle_;   // Flush: the last job done
    std::deque<Job> waiting_;        // at most one per path
    bool writing_ = false;
    bool stopping_ = false;
    std::vector<Outcome> finished_;
    std::thread thread_;             // started last, once everything it reads is made
};

}  // namespace engine
