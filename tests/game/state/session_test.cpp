// "session.json": what is written reads back whole, and anything damaged reads as no session at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/save_manager.h"
#include "game/state/session_manager.h"
#include "tests/scratch_dir.h"

namespace {

using brick::Session;
using brick::SessionManager;

Session Sample() {
    Session s;
    s.leftAt = 1767225600.25;
    s.folder = "/home/player/.local/share/BrickCrew/BrickCrew";
    // The top bit is set, so the value fits neither a signed 64-bit number nor, exactly, a double.
    // The file holds it as 16 hex digits.
    s.record = 0x9b0c2f6d1e3a4b57ull;
    s.bricksPerSecond = 2.5f;
    // 1.3 has no exact binary form, so this member tests the digits written, while 2.5 above is
    // exact in either width.
    s.income = 1.3f;
    s.selling = false;
    s.paid = true;
    s.pace = {310.5, 120.25, 118.0};
    return s;
}

TEST(Session, WhatIsWrittenReadsBackWhole) {
    const Session s = Sample();
    const auto back = SessionManager::Parse(SessionManager::Serialize(s));
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->leftAt, s.leftAt);
    EXPECT_EQ(back->folder, s.folder);
    EXPECT_EQ(back->record, s.record);
    EXPECT_EQ(back->bricksPerSecond, s.bricksPerSecond);
    EXPECT_EQ(back->income, s.income);  // the same 32-bit value, not merely close
    EXPECT_EQ(back->selling, s.selling);
    EXPECT_EQ(back->paid, s.paid);
    EXPECT_EQ(back->pace.bricks, s.pace.bricks);
    EXPECT_EQ(back->pace.work, s.pace.work);
    EXPECT_EQ(back->pace.seconds, s.pace.seconds);
}

TEST(Session, ADamagedFileIsNoSession) {
    const std::string good = SessionManager::Serialize(Sample());
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "session"},
        {"not an object", "[1,2,3]"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"another version", with("\"version\":2", "\"version\":3")},
        {"no version", with("\"version\":2,", "")},
        {"leave time as text", with("1767225600.25", "\"yesterday\"")},
        {"negative leave time", with("1767225600.25", "-5")},
        {"negative rate", with("\"bricksPerSecond\":2.5", "\"bricksPerSecond\":-1")},
        {"rate no crew reaches", with("\"bricksPerSecond\":2.5", "\"bricksPerSecond\":1e9")},
        {"income beyond a float", with("\"income\":", "\"income\":1e39,\"x\":")},
        {"flag as a number", with("\"paid\":true", "\"paid\":1")},
        {"short fingerprint", with("9b0c2f6d1e3a4b57", "9b0c")},
        {"fingerprint not hex", with("9b0c2f6d1e3a4b57", "9b0c2f6d1e3a4bzz")},
        {"pace of two sums", with("[310.5,120.25,118.0]", "[310.5,120.25]")},
        {"negative pace", with("[310.5,120.25,118.0]", "[310.5,-1,118.0]")},
        {"no folder", with("\"folder\"", "\"place\"")},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(SessionManager::Parse(text)) << name << ": " << text;
}

// The record is the 64-bit FNV-1a of the save file's bytes, as the file's comment says; a file of version
// 1, whose hash began one digit short of FNV's offset basis, is still read and held against its own hash.
TEST(Session, TheRecordIsTheFnv1aOfTheSaveAndOlderFilesKeepTheirOwnHash) {
    const std::pair<const char*, uint64_t> vectors[] = {
        {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    for (const auto& [bytes, hash] : vectors) EXPECT_EQ(SessionManager::Fingerprint(bytes), hash) << bytes;

    const test_support::ScratchDir dir("session_record");
    brick::SaveManager::SetDataFolder(dir.String());
    const std::string save = "{\"sellIndex\":3,\"brickPointIndex\":40}";
    ASSERT_TRUE(engine::WriteFileAtomic(brick::SaveManager::SavePath(), save));
    EXPECT_EQ(SessionManager::SaveFingerprint(), SessionManager::Fingerprint(save));
    Session now = Sample();
    now.record = SessionManager::SaveFingerprint();
    const std::string written = SessionManager::Serialize(now);
    EXPECT_NE(written.find("\"version\":2,"), std::string::npos);
    EXPECT_EQ(SessionManager::SaveFingerprintFor(SessionManager::Parse(written)), now.record);
    // Version 1: the same hash from 1469598103934665603.
    uint64_t older = 1469598103934665603ull;
    for (const unsigned char c : save) older = (older ^ c) * 1099511628211ull;
    std::string v1 = written;
    v1.replace(v1.find("\"version\":2"), 11, "\"version\":1");
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(older));
    v1.replace(v1.find("\"record\":\"") + 10, 16, hex);
    const auto back = SessionManager::Parse(v1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record, older);
    EXPECT_EQ(SessionManager::SaveFingerprintFor(back), older);
    // Written again (marked paid), it stays a file of version 1 with its hash.
    EXPECT_EQ(SessionManager::Serialize(*back), v1);
}

TEST(Session, AMissingFileIsSilentADamagedOneLogsOnceAndNeitherIsFatal) {
    namespace fs = std::filesystem;
    const test_support::ScratchDir dir("session");
    brick::SaveManager::SetDataFolder(dir.String());
    // Static, so the sink can use it without capturing it; it is cleared next because it keeps its
    // lines if the test runs again in the same process.
    static std::vector<std::string> lines;
    lines.clear();
    engine::SetLogSink([](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(SessionManager::Read());
    // A missing file is the normal state of a first start and so isn't worth a log line.
    EXPECT_TRUE(lines.empty());
    engine::WriteFileAtomic(SessionManager::SessionPath(), "{\"version\":1,\"leftAt\":");
    EXPECT_FALSE(SessionManager::Read());
    EXPECT_EQ(lines.size(), 1u);
    // A pipe in its place is never opened for reading, so nothing waits for a writer.
    fs::remove(SessionManager::SessionPath());
    ASSERT_EQ(::mkfifo(SessionManager::SessionPath().c_str(), 0600), 0);
    EXPECT_FALSE(SessionManager::Read());
    // The count runs on: one line for the cut-off text and one for the pipe.
    EXPECT_EQ(lines.size(), 2u);
    fs::remove(SessionManager::SessionPath());
    // Written again, it reads back, through the same safe write as the save (no temporary file left).
    ASSERT_TRUE(SessionManager::Write(Sample()));
    EXPECT_TRUE(SessionManager::Read());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.Path())) files.push_back(e.path().filename().string());
    // The exact list also shows that the damaged session wasn't kept under another name, as a
    // damaged save would be.
    EXPECT_EQ(files, std::vector<std::string>{"session.json"});
    engine::SetLogSink(nullptr);
}

// Writes killed midway leave temporaries beside the save and beside the session file; a start clears
// both kinds, and keeps the files themselves and anything else in the folder.
TEST(Session, AStartClearsWhatKilledWritesLeftBesideTheSaveAndTheSession) {
    namespace fs = std::filesystem;
    const test_support::ScratchDir dir("session_leftovers");
    brick::SaveManager::SetDataFolder(dir.String());
    const std::string session = SessionManager::Serialize(Sample());
    ASSERT_TRUE(SessionManager::Write(Sample()));
    ASSERT_TRUE(engine::WriteFileAtomic(brick::SaveManager::SavePath(), "{\"sellIndex\":3}"));
    // Names with two numbers after .tmp and the plain .tmp form both have to be recognised.
    for (const char* name : {"session.json.tmp.4242.0", "session.json.tmp.4242.7", "session.json.tmp",
                             "GameData.txt.tmp.4242.1"})
        ASSERT_TRUE(engine::WriteFileAtomic((dir / name).string(), "{\"version\":1,\"lef"));
    ASSERT_TRUE(engine::WriteFileAtomic((dir / "notes.txt").string(), "mine"));
    brick::GameData d;
    // Loading the save is what clears the folder, including the leftovers of the session file, so
    // no session call is needed for it.
    brick::SaveManager::LoadData(d);
    EXPECT_EQ(d.sellIndex, 3);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.Path())) files.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"GameData.txt", "notes.txt", "session.json"}));
    // The session file itself must come through the clearing byte for byte.
    EXPECT_EQ(engine::ReadWholeFile(SessionManager::SessionPath()), session);
}

TEST(Session, TheFolderKeyIsAbsoluteAndNormalised) {
    EXPECT_EQ(SessionManager::FolderKey("/data/game/"), "/data/game");
    // The "." drops out and "game/.." cancels itself, which leaves /data/game, so different
    // spellings of one folder give one key.
    EXPECT_EQ(SessionManager::FolderKey("/data/./game/../game"), "/data/game");
    EXPECT_NE(SessionManager::FolderKey("/data/game"), SessionManager::FolderKey("/data/other"));
    // The full key of a relative path depends on the directory the test runs in, so only the
    // leading slash is checked.
    EXPECT_EQ(SessionManager::FolderKey("rel")[0], '/');
}

// A folder reached through a symbolic link (to it, or to a folder above it) is the same folder.
TEST(Session, TheFolderKeyFollowsSymbolicLinks) {
    namespace fs = std::filesystem;
    const test_support::ScratchDir scratch("session_links");
    const fs::path real = scratch.Path() / "real" / "BrickCrew";
    fs::create_directories(real);
    fs::create_directory_symlink(real, scratch.Path() / "link");
    fs::create_directory_symlink(scratch.Path() / "real", scratch.Path() / "up");
    const std::string key = SessionManager::FolderKey(real.string());
    for (const fs::path& through : {scratch.Path() / "link", scratch.Path() / "link/", scratch.Path() / "up/BrickCrew",
                                     scratch.Path() / "up/../up/BrickCrew"})
        EXPECT_EQ(SessionManager::FolderKey(through.string()), key) << through;
    EXPECT_NE(SessionManager::FolderKey((scratch.Path() / "real").string()), key);
    // A session an older game wrote through the link names the link itself; it is still this folder's.
    Session old = Sample();
    old.folder = (scratch.Path() / "link").string();
    EXPECT_EQ(SessionManager::FolderKeyFor(old, old.folder), old.folder);
    EXPECT_EQ(SessionManager::FolderKeyFor(old, real.string()), key);
    EXPECT_EQ(SessionManager::FolderKeyFor(Sample(), old.folder), key);
}

}  // namespace
