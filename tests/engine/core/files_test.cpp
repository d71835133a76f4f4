// The data folder's files: what is read, how a write fails, kept-aside names and the folder's lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "tests/engine/core/file_trouble.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, named after the process and the test, so test processes
// running side by side don't disturb each other. Helpers take names relative to that folder.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brick_files_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so whatever a run that died before TearDown left
        // under this name goes first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Removing entries needs write permission on the folder, so it is given back before the
        // removal.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // The stream is a temporary: it closes at the end of the statement, so the bytes are in the
    // file before the next line runs.
    void Put(const std::string& name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string Bytes(const std::string& name) const { return engine::ReadWholeFile(P(name)).value_or("<none>"); }
    // Everything in the folder but the named files: temporaries left behind show up here.
    int Others(std::initializer_list<std::string> known) const {
        int n = 0;
        // Only direct entries count, and a subfolder counts as one: with save and save.tmp.5.0
        // present, Others({"save"}) is 1.
        for (const auto& e : fs::directory_iterator(dir))
            n += std::find(known.begin(), known.end(), e.path().filename().string()) == known.end();
        return n;
    }
    fs::path dir;
};

TEST_F(Files, OnlyRegularFilesWithinTheCapAreReadAndNothingBlocks) {
    const size_t cap = 1000;
    // The cap is inclusive: 1000 bytes are read, 1001 are refused.
    Put("exact", std::string(cap, 'x'));
    Put("over", std::string(cap + 1, 'x'));
    Put("locked", "{}");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);  // no writer: a blocking open would wait for ever
    // The link leads to a device that never ends. "link" below must be read, so the target's type
    // decides, not the link.
    fs::create_symlink("/dev/zero", dir / "endless");
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink(dir / "exact", dir / "link");
    fs::permissions(dir / "locked", fs::perms::none);
    // Root would read "locked" despite its mode. The guard lives to the end of the test and so
    // covers every read below.
    testing_files::PermissionsHold permissions;
    struct Case {
        const char* name;
        engine::ReadStatus status;
        int error;
    };
    const Case cases[] = {
        {"exact", engine::ReadStatus::Ok, 0},          {"link", engine::ReadStatus::Ok, 0},
        {"missing", engine::ReadStatus::Missing, ENOENT}, {"over", engine::ReadStatus::TooLarge, 0},
        {"folder", engine::ReadStatus::NotRegular, 0}, {"fifo", engine::ReadStatus::NotRegular, 0},
        {"endless", engine::ReadStatus::NotRegular, 0}, {"locked", engine::ReadStatus::Failed, EACCES},
        {"loop", engine::ReadStatus::Failed, ELOOP},
    };
    for (const Case& c : cases) {
        const engine::ReadResult r = engine::ReadTextFile(P(c.name), cap);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // A refused file yields no text at all: "over" must give 0 bytes, not its first 1000.
        EXPECT_EQ(r.text.size(), c.status == engine::ReadStatus::Ok ? cap : 0u) << c.name;
    }
    // The plain reader's cap is far above any text file of ours and still ends an endless one.
    EXPECT_FALSE(engine::ReadWholeFile(P("endless")).has_value());
}

TEST_F(Files, AFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
    const std::string old = "{\"totalMoney\":12}";
    const std::string next(400, 'n');
    struct Case {
        const char* what;
        int error;
        std::function<void()> setUp, tearDown;
    };
    const Case cases[] = {
        {"read-only folder", EACCES, [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(dir, fs::perms::owner_all); }},
        {"disk full", EFBIG, [] {}, [] {}},
        {"the temporary's flush fails", EIO, [] {}, [] {}},
        {"a directory in the way", EISDIR,
         [&] {
             fs::remove(dir / "save");
             fs::create_directories(dir / "save" / "inside");
         },
         [&] { fs::remove_all(dir / "save"); }},
    };
    for (const Case& c : cases) {
        if (c.error != EISDIR) Put("save", old);
        c.setUp();
        engine::FileResult r;
        {
            testing_files::PermissionsHold permissions;
            testing_files::DiskFullAfter full(c.error == EFBIG ? 100 : RLIM_INFINITY);
            testing_files::SyncFails lost(c.error == EIO ? "save.tmp" : "");
            r = engine::WriteFileAtomic(P("save"), next);
        }
        c.tearDown();
        EXPECT_EQ(r.error, c.error) << c.what;
        if (c.error != EISDIR) {
            EXPECT_EQ(Bytes("save"), old) << c.what;
        }
        EXPECT_EQ(Others({"save"}), 0) << c.what << ": a temporary was left behind";
    }
    // And once the trouble is gone the same write goes through.
    ASSERT_TRUE(engine::WriteFileAtomic(P("save"), next));
    EXPECT_EQ(Bytes("save"), next);
    EXPECT_EQ(Others({"save"}), 0);
}

// A power loss keeps what reached the disk: the temporary's text before the rename puts it in place,
// and the folder (which holds the rename) after it.
TEST_F(Files, TheTextIsFlushedBeforeTheRenameAndTheFolderAfter) {
    Put("save", "old");
    std::vector<std::string> calls;
    {
        testing_files::SyncCalls record;
        ASSERT_TRUE(engine::WriteFileAtomic(P("save"), "new"));
        calls = record.Calls();
    }
    // The calls with the folder's paths as "<folder>/" and the temporary's serial left out.
    const std::string folder = fs::canonical(dir).string(), given = dir.string();
    for (std::string& call : calls) {
        for (const std::string& d : {folder, given})
            for (size_t at; (at = call.find(d)) != std::string::npos;) call.replace(at, d.size(), "<folder>");
        for (size_t at = 0; (at = call.find("save.tmp.", at)) != std::string::npos;)
            call.erase(at + 8, call.find(' ', at) - (at + 8));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync <folder>/save.tmp", "rename <folder>/save.tmp <folder>/save",
                                               "fsync <folder>"}));
    EXPECT_EQ(Bytes("save"), "new");
}

TEST_F(Files, TheTemporaryIsNeverSharedNorFollowedAndLeftoversGo) {
    // A link planted at the old fixed temporary name, and a leftover of a killed writer.
    Put("victim", "untouched");
    // A writer that opened this name and followed it would overwrite "victim".
    fs::create_symlink(dir / "victim", dir / "save.tmp");
    Put("save.tmp.99999.0", "half a sa");
    // The cleanup must not go by the bare prefix "save.tmp", which this name shares.
    Put("save.tmpx", "not ours");
    fs::create_directory(dir / "save.tmp.1.1");
    ASSERT_TRUE(engine::WriteFileAtomic(P("save"), "whole"));
    EXPECT_EQ(Bytes("save"), "whole");
    EXPECT_EQ(Bytes("victim"), "untouched");
    engine::RemoveLeftoverTemporaries(P("save"));
    // symlink_status looks at the link itself; a plain exists follows it and would also call a
    // dangling link gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "save.tmp")));
    EXPECT_FALSE(fs::exists(dir / "save.tmp.99999.0"));
    EXPECT_TRUE(fs::exists(dir / "save.tmpx"));
    EXPECT_TRUE(fs::is_directory(dir / "save.tmp.1.1"));  // never a folder
    EXPECT_EQ(Bytes("victim"), "untouched");
}

TEST_F(Files, KeptAsideFilesAreNumberedAndNeverReplaced) {
    Put("save.corrupt.1", "first");
    // A folder takes up a number just as a file does: 1 and 2 are in use, so the next name ends in
    // 3.
    fs::create_directory(dir / "save.corrupt.2");
    Put("save", "third");
    std::string kept;
    ASSERT_TRUE(engine::KeepAside(P("save"), ".corrupt", kept));
    EXPECT_EQ(kept, P("save.corrupt.3"));
    EXPECT_EQ(Bytes("save.corrupt.1"), "first");
    EXPECT_EQ(Bytes("save.corrupt.3"), "third");
    EXPECT_FALSE(fs::exists(dir / "save"));
    // Nothing to move: the error, no name.
    kept.clear();
    // The name was cleared first, so one filled in by a failed call would show.
    EXPECT_EQ(engine::KeepAside(P("save"), ".corrupt", kept).error, ENOENT);
    EXPECT_TRUE(kept.empty());
}

TEST_F(Files, AFolderHasOneHolderUntilItEndsHoweverItEnds) {
    {
        engine::FolderLock first(dir.string(), "the.lock");
        ASSERT_EQ(first.GetState(), engine::FolderLock::State::Held);
        engine::FolderLock second(dir.string(), "the.lock");
        EXPECT_EQ(second.GetState(), engine::FolderLock::State::Busy);
    }
    EXPECT_EQ(engine::FolderLock(dir.string(), "the.lock").GetState(), engine::FolderLock::State::Held);
    // A holder killed outright frees the folder too.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        engine::FolderLock held(dir.string(), "the.lock");
        const char c = held.GetState() == engine::FolderLock::State::Held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(engine::FolderLock(dir.string(), "the.lock").GetState(), engine::FolderLock::State::Busy);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(engine::FolderLock(dir.string(), "the.lock").GetState(), engine::FolderLock::State::Held);
}

// Files written in place (an appended log, a report, the folder's lock) are opened as the save is
// written: what is not a regular file at their path is refused at once, never followed, never waited
// on, and left as it is. Before, an appended log opened a FIFO and waited for a reader for ever, and
// wrote through a link into its target; a folder or a link at the lock's path let two copies run.
TEST_F(Files, WhatIsNotARegularFileIsNeverWrittenNorWaitedOnNorLocked) {
    Put("target", "untouched");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    int reader = -1;
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(dir / "target", p); }},
        {"a link to nothing", [&](const fs::path& p) { fs::create_symlink(dir / "nothing", p); }},
        {"a link to a folder", [&](const fs::path& p) { fs::create_symlink(dir, p); }},
        {"a FIFO nobody reads", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a FIFO being read",
         [&](const fs::path& p) {
             ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
             reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         }},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"log", "report", "the.lock"}) c.make(dir / name);
        EXPECT_EQ(engine::AppendToLog(P("log"), "line\n", 1000).error, engine::kNotRegularFile);
        int error = 0;
        std::FILE* report = engine::OpenFileForWriting(P("report"), error);
        EXPECT_EQ(report, nullptr);
        if (report) std::fclose(report);
        EXPECT_EQ(error, engine::kNotRegularFile);
        const engine::FolderLock lock(dir.string(), "the.lock");
        EXPECT_EQ(lock.GetState(), engine::FolderLock::State::NotRegular);
        EXPECT_EQ(engine::FileErrorText(engine::kNotRegularFile), "not a regular file");
        EXPECT_EQ(Bytes("target"), "untouched");
        EXPECT_FALSE(fs::exists(dir / "nothing"));
        if (reader >= 0) {
            char buf[16];
            EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "something was written into the FIFO";
            ::close(reader);
            reader = -1;
        }
        for (const char* name : {"log", "report", "the.lock"}) fs::remove(dir / name);
    }
    // Regular files are written as asked: a report from empty, a log appended to.
    Put("report", "an older, longer report");
    int error = 0;
    std::FILE* report = engine::OpenFileForWriting(P("report"), error);
    ASSERT_NE(report, nullptr) << engine::FileErrorText(error);
    std::fputs("new", report);
    std::fclose(report);
    EXPECT_EQ(Bytes("report"), "new");
    ASSERT_TRUE(engine::AppendToLog(P("log"), "a\n", 1000));
    ASSERT_TRUE(engine::AppendToLog(P("log"), "b\n", 1000));
    EXPECT_EQ(Bytes("log"), "a\nb\n");
}

// A log that would grow past its cap moves to "<name>.1", replacing the older one there, and begins
// anew: every line stays whole, in one of the two, and together they hold the newest lines.
TEST_F(Files, ALogPastItsCapBeginsAnewAndKeepsTheOneBefore) {
    const size_t cap = 100;
    fs::create_symlink(dir / "target", dir / "log.1");  // replaced, never followed
    Put("target", "untouched");
    std::string all;
    for (int i = 0; i < 20; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the log\n";  // 17 or 18 bytes
        ASSERT_TRUE(engine::AppendToLog(P("log"), line, cap)) << i;
        all += line;
        ASSERT_LE(Bytes("log").size(), cap) << i;
    }
    const std::string now = Bytes("log"), before = Bytes("log.1");
    EXPECT_GT(now.size(), cap - 18);
    EXPECT_GT(before.size(), cap - 18);
    EXPECT_LE(before.size(), cap);
    EXPECT_EQ(all.substr(all.size() - now.size() - before.size()), before + now);
    EXPECT_EQ(Bytes("target"), "untouched");
    EXPECT_FALSE(fs::is_symlink(dir / "log.1"));
}

}  // namespace
