#include "engine/core/file_writer.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "tests/scratch_dir.h"

namespace engine {
namespace {

// A write that the test holds until it lets go, recording what reached the disk, in order.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    std::vector<std::string> written;
    int error = 0;

    FileWriter::WriteFn Fn() {
        return [this](const std::string&, const std::string& content) {
            std::unique_lock<std::mutex> lock(mutex);
            ++started;
            changed.notify_all();
            // Bounded, so a writer that wrote on the caller's thread fails the test instead of hanging it.
            changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
            written.push_back(content);
            return error;
        };
    }
    void WaitStarted(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return started >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// The frame hands over saves while one is being written: it never waits, the save in flight finishes,
// and of the ones that queued up behind it only the newest is written.
TEST(FileWriter, SubmitNeverWaitsAndTheNewestQueuedContentWins) {
    HeldWrites held;
    FileWriter writer(held.Fn());
    writer.Submit("GameData.txt", "first");
    held.WaitStarted(1);
    writer.Submit("GameData.txt", "second");
    writer.Submit("GameData.txt", "third");
    writer.Submit("settings.json", "volume");
    EXPECT_TRUE(writer.Busy());
    EXPECT_TRUE(writer.TakeFinished().empty());
    held.Open();
    writer.Flush();
    EXPECT_FALSE(writer.Busy());
    EXPECT_EQ(held.written, (std::vector<std::string>{"first", "third", "volume"}));
    const std::vector<FileWriter::Outcome> done = writer.TakeFinished();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].path, "GameData.txt");
    EXPECT_EQ(done[2].path, "settings.json");
    EXPECT_TRUE(writer.TakeFinished().empty());
}

// An autosave hands over the means to make its text: that runs on the writer's thread, and a newer one
// waiting in its place replaces it like a newer content does.
TEST(FileWriter, AContentToMakeIsMadeOnTheWritersThreadAndTheNewestWins) {
    HeldWrites held;
    FileWriter writer(held.Fn());
    std::mutex mutex;
    std::vector<std::thread::id> makers;
    auto maker = [&](std::string text) {
        return std::function<std::string()>([&, text] {
            std::lock_guard<std::mutex> lock(mutex);
            makers.push_back(std::this_thread::get_id());
            return text;
        });
    };
    writer.Submit("GameData.txt", maker("first"));
    held.WaitStarted(1);
    writer.Submit("GameData.txt", maker("second"));
    writer.Submit("GameData.txt", maker("third"));
    held.Open();
    writer.Flush();
    EXPECT_EQ(held.written, (std::vector<std::string>{"first", "third"}));
    ASSERT_EQ(makers.size(), 2u);
    EXPECT_NE(makers[0], std::this_thread::get_id());
    EXPECT_EQ(makers[1], makers[0]);
}

TEST(FileWriter, AFailedWriteComesBackWithItsError) {
    HeldWrites held;
    held.open = true;
    held.error = ENOSPC;
    FileWriter writer(held.Fn());
    writer.Submit("GameData.txt", "x");
    writer.Flush();
    const std::vector<FileWriter::Outcome> done = writer.TakeFinished();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].error, ENOSPC);
}

// The real writer: whole files on disk, also when the writer goes right after the hand-over.
TEST(FileWriter, WritesWholeFilesAndFinishesThemBeforeItGoes) {
    const test_support::ScratchDir dir("writer");
    const std::string path = (dir / "GameData.txt").string();
    {
        FileWriter writer;
        writer.Submit(path, "{\"totalMoney\":1}");
        writer.Flush();
        EXPECT_EQ(ReadWholeFile(path).value_or(""), "{\"totalMoney\":1}");
        EXPECT_EQ(writer.TakeFinished().at(0).error, 0);
        writer.Submit(path, "{\"totalMoney\":2}");
    }
    EXPECT_EQ(ReadWholeFile(path).value_or(""), "{\"totalMoney\":2}");
    FileWriter writer;
    writer.Submit((dir / "no_such_folder" / "GameData.txt").string(), "x");
    writer.Flush();
    EXPECT_NE(writer.TakeFinished().at(0).error, 0);
}

}  // namespace
}  // namespace engine
