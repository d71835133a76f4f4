#include "engine/core/file_writer.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "engine/core/files.h"

namespace engine {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define BRICK_FILE_WRITER_THREAD 0
#else
#define BRICK_FILE_WRITER_THREAD 1
#endif

int FileWriter::AtomicWrite(const std::string& path, const std::string& content) {
    return WriteFileAtomic(path, content).error;
}

FileWriter::FileWriter(WriteFn write) : write_(std::move(write)) {
#if BRICK_FILE_WRITER_THREAD
    thread_ = std::thread([this] { Run(); });
#endif
}

FileWriter::~FileWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileWriter::Submit(const std::string& path, std::string content) { Enqueue(path, std::move(content), {}); }

void FileWriter::Submit(const std::string& path, std::function<std::string()> make) {
    Enqueue(path, {}, std::move(make));
}

void FileWriter::Enqueue(const std::string& path, std::string content, std::function<std::string()> make) {
#if BRICK_FILE_WRITER_THREAD
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The newest content of a path replaces the one still waiting, in its place in the line.
        auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& j) { return j.path == path; });
        if (same != waiting_.end()) {
            same->content = std::move(content);
            same->make = std::move(make);
        } else {
            waiting_.push_back({path, std::move(content), std::move(make)});
        }
    }
    wake_.notify_one();
#else
    if (make) content = make();
    finished_.push_back({path, write_(path, content)});
#endif
}

void FileWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

bool FileWriter::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !waiting_.empty() || writing_;
}

std::vector<FileWriter::Outcome> FileWriter::TakeFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Outcome> out;
    out.swap(finished_);
    return out;
}

void FileWriter::Run() {
#if defined(__linux__)
    // The lowest priority: woken by a hand-over, the writer would otherwise take the frame's own core
    // for the ~0.2 ms its system calls cost before the disk makes it wait. It still runs whenever a
    // core is free, and gets its share when none is.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
#endif
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // 1. Wait for a job; stop only once every job handed over is written.
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        // 2. Make and write without the lock, so the frame can hand over the next content meanwhile.
        lock.unlock();
        if (job.make) job.content = job.make();
        const int error = write_(job.path, job.content);
        lock.lock();
        // 3. The outcome for the frame thread; a Flush waiting for the end is woken.
        finished_.push_back({job.path, error});
        writing_ = false;
        if (waiting_.empty()) idle_.notify_all();
    }
}

}  // namespace engine
