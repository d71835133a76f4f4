// The save file: format, partial and bad files, damaged files kept aside, unreadable saves and failing
// saves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <functional>
#include <tuple>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/save_manager.h"
#include "tests/engine/core/file_trouble.h"

namespace {

namespace fs = std::filesystem;

// The baseline for the tests below: they load a file over these values, or none at all, and
// compare the result with a fresh copy. Members not set here keep the defaults of GameData; the
// first-start test shows them written as 0.
brick::GameData Authored() {
    brick::GameData d;
    d.totalMoney = 10;
    d.workerMoney = 25;
    d.workerLevel = 3;
    d.mergeMoney = 25;
    d.mergeLevel = 4;
    d.income = 1;
    d.incomeMoney = 25;
    d.incomeLevel = 5;
    d.worker2 = 1;
    d.sellIndex = 1;
    return d;
}

// The folder, the hold on saves and the log sink are process-wide, so they outlive a test; SetUp
// puts them all in a known state before each one. Process id and test name in the path keep test
// processes that run side by side out of each other's files.
class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brick_save_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        brick::SaveManager::SetDataFolder(dir.string());
        // A test that stopped early while saves were held would otherwise leave them held for the
        // next one.
        brick::SaveManager::SetSavesHeld(false);
        engine::SetLogSink([](const std::string&) {});
    }
    void TearDown() override {
        // The sink goes first: some tests install one that writes through a pointer to a vector
        // local to the test body, and that vector is gone by now.
        engine::SetLogSink(nullptr);
        // A test that stopped while its folder was read-only leaves it so, and the entries of such
        // a folder can't be deleted. Owner rights come back before the removal.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    void Write(const std::string& text) { ASSERT_TRUE(engine::WriteFileAtomic(brick::SaveManager::SavePath(), text)); }
    // A file that is missing or can't be read gives "", the same as an empty file, so a check for
    // absence needs fs::exists instead.
    std::string Read() { return engine::ReadWholeFile(brick::SaveManager::SavePath()).value_or(""); }
    fs::path dir;
};

// With no file in the folder, LoadData leaves the passed values as they are and writes them out at
// once. The exact text is pinned: member order, whole numbers without a decimal point, and no
// spaces.
TEST_F(SaveFile, FirstStartWritesTheAuthoredValuesCompactlyInDeclarationOrder) {
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    EXPECT_EQ(Read(),
              "{\"totalMoney\":10,\"workerMoney\":25,\"workerLevel\":3,\"mergeMoney\":25,\"mergeLevel\":4,"
              "\"income\":1,\"incomeMoney\":25,\"incomeLevel\":5,\"worker\":0,\"worker2\":1,\"worker25\":0,"
              "\"worker3\":0,\"worker4\":0,\"brickPointIndex\":0,\"sellIndex\":1,\"tapIndex\":0}");
    EXPECT_EQ(brick::SaveManager::SavePath(), dir.string() + "/GameData.txt");
}

TEST_F(SaveFile, FloatsReadBackToTheSameValue) {
    brick::GameData d = Authored();
    d.income = 1.0f;
    // Adding 0.1f ten times in 32-bit steps ends at about 2.0000002, not at 2. A save that rounded
    // to a few digits would read back as 2 and fail the check on income.
    for (int i = 0; i < 10; ++i) d.income += 0.1f;
    d.totalMoney = 123456.7f;
    d.mergeMoney = 1e-7f;
    // No background writer is set up here, so the tests of this fixture read the file straight
    // after SaveData without WaitForWrites. They rely on the write being finished when the call
    // returns.
    brick::SaveManager::SaveData(d);
    // Starts from the defaults and not from Authored(), so the levels 3, 4 and 5 checked below can
    // only have come from the file.
    brick::GameData back;
    brick::SaveManager::LoadData(back);
    EXPECT_EQ(back.income, d.income);
    EXPECT_EQ(back.totalMoney, d.totalMoney);
    EXPECT_EQ(back.mergeMoney, d.mergeMoney);
    EXPECT_EQ(back.workerLevel, 3.0f);
    EXPECT_EQ(back.mergeLevel, 4.0f);
    EXPECT_EQ(back.incomeLevel, 5.0f);
}

// Every float the game can hold goes into the file and comes back bit for bit; one past the range is
// written as the largest finite float of its sign, so the game never writes a file it then refuses.
TEST(SaveText, EveryFloatReadsBackBitForBitAndTheEdgesOfTheRangeAreRead) {
    constexpr float kMax = std::numeric_limits<float>::max();
    std::vector<float> values = {0.0f, -0.0f, kMax, -kMax, std::numeric_limits<float>::min(),
                                 -std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::nextafter(std::numeric_limits<float>::min(), 0.0f)};  // largest denormal
    // Each binade twice: its power of two and a mantissa of scattered bits (exponent 0: the denormals).
    uint32_t scatter = 0x2545F491u;
    for (uint32_t exponent = 0; exponent < 255; ++exponent) {
        scatter = scatter * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(exponent << 23 | (exponent == 0 ? 1u : 0u)));
        values.push_back(std::bit_cast<float>((exponent & 1u) << 31 | exponent << 23 | (scatter & 0x7FFFFFu)));
    }
    for (const float v : values) {
        brick::GameData d;
        // The money is a double, with digits a float has not: they come back bit for bit too, and a
        // reader of floats reads its text as the nearest float.
        const double money = double(v) * (1.0 - 0x1p-40);
        d.totalMoney = money;
        d.income = -v;
        d.workerMoney = v * 0.5f;
        const std::string text = brick::SaveManager::Serialize(d);
        brick::GameData back;
        ASSERT_TRUE(brick::SaveManager::Parse(text, back)) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(back.totalMoney), std::bit_cast<uint64_t>(money)) << text;
        const std::string moneyText = text.substr(14, text.find(',') - 14);
        EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(moneyText.c_str(), nullptr)), std::bit_cast<uint32_t>(v)) << text;
        EXPECT_EQ(std::bit_cast<uint32_t>(back.income), std::bit_cast<uint32_t>(-v)) << text;
        EXPECT_EQ(std::bit_cast<uint32_t>(back.workerMoney), std::bit_cast<uint32_t>(v * 0.5f)) << text;
    }
    // Past the range: saturated, never "inf" or "nan".
    const std::pair<float, float> saturated[] = {{std::numeric_limits<float>::infinity(), kMax},
                                                 {-std::numeric_limits<float>::infinity(), -kMax},
                                                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (auto [v, expect] : saturated) {
        brick::GameData d;
        d.totalMoney = v;
        d.mergeMoney = v;
        brick::GameData back;
        ASSERT_TRUE(brick::SaveManager::Parse(brick::SaveManager::Serialize(d), back)) << v;
        EXPECT_EQ(back.totalMoney, expect);
        EXPECT_EQ(back.mergeMoney, expect);
    }
    // Numbers as other programs write them: anything that rounds to a finite float is read.
    // Past what rounds to a finite float, the largest float of the sign, mended.
    const std::tuple<const char*, float, bool> texts[] = {
        {"3.4028235e+38", kMax, false},
        {"-3.4028235e38", -kMax, false},
        {"3.40282356779733e38", kMax, false},  // just under the point where rounding goes to infinity
        {"340282356779733661637539395458142568448", kMax, true},  // exactly there: rounds to infinity
        {"3.402823669e38", kMax, true},
        {"1e39", kMax, true},
        {"-1e300", -kMax, true},
        {"1.4e-45", std::numeric_limits<float>::denorm_min(), false},
        {"1e-50", 0.0f, false},
        {"16777217", 16777216.0f, false},
    };
    for (auto [number, expect, mend] : texts) {
        brick::GameData d;
        d.income = 7;
        std::vector<std::string> mended;
        EXPECT_TRUE(brick::SaveManager::Parse(std::string("{\"income\":") + number + "}", d, &mended)) << number;
        EXPECT_EQ(d.income, expect) << number;
        EXPECT_EQ(mended.size(), mend ? 1u : 0u) << number;
    }
}

TEST_F(SaveFile, MissingMembersKeepAuthoredValuesAndUnknownOnesAreIgnored) {
    Write("{\"sellIndex\":3}");
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    brick::GameData expect = Authored();
    expect.sellIndex = 3;
    // Comparing the serialized texts checks all the written members at once, so a member that
    // changed by mistake shows up too.
    EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(expect));

    // The unknown member holds an array with an object in it, so it has to be skipped as a whole
    // value for the members after it to be read. 4.0 is fine for the integer tapIndex because it
    // is whole; the next test has 3.5 refused.
    Write("{\"sellIndex\":3,\"nonsense\":[1,2,{\"x\":null}],\"worker\":2.0,\"tapIndex\":4.0}");
    brick::GameData e = Authored();
    brick::SaveManager::LoadData(e);
    EXPECT_EQ(e.sellIndex, 3);
    EXPECT_EQ(e.worker, 2.0f);
    EXPECT_EQ(e.tapIndex, 4);
    EXPECT_FALSE(fs::exists(dir / "GameData.txt.corrupt"));
}

TEST_F(SaveFile, DamagedFilesAreKeptAsideUnderNewNamesAndTheGameStartsFresh) {
    const std::string bad[] = {
        "",                                 // empty (a torn write of old)
        "{\"totalMoney\":12",               // truncated
        "[1,2,3]",                          // not an object
        "{\"totalMoney\":\"12\"}",          // not a number
        "{\"totalMoney\":null}",            //
        "{\"totalMoney\":1e400}",           // beyond what a double holds: no JSON the game can read
        "\xff\xfe{}",                       // not text
        "{\"sellIndex\":4}" + std::string(1 << 20, ' '),  // over 1 MB, however valid
    };
    // A file kept by an older version stays as it is.
    std::ofstream(dir / "GameData.txt.corrupt") << "older";
    std::vector<std::string> lines;
    static std::vector<std::string>* sink;
    sink = &lines;
    engine::SetLogSink([](const std::string& l) { sink->push_back(l); });
    int n = 0;
    for (const std::string& text : bad) {
        Write(text);
        brick::GameData d = Authored();
        brick::SaveManager::LoadData(d);
        const std::string kept = "GameData.txt.corrupt." + std::to_string(++n);
        EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(Authored())) << text;
        // The good values were written in its place, and the player is not bothered.
        EXPECT_EQ(Read(), brick::SaveManager::Serialize(Authored()));
        EXPECT_EQ(brick::SaveManager::Notice(), "");
        EXPECT_FALSE(brick::SaveManager::SavingOff());
        ASSERT_EQ(lines.size(), size_t(n));
        EXPECT_NE(lines.back().find(kept), std::string::npos) << lines.back();
    }
    // Every damaged file is still there, each under its own name.
    n = 0;
    for (const std::string& text : bad)
        EXPECT_EQ(engine::ReadWholeFile((dir / ("GameData.txt.corrupt." + std::to_string(++n))).string(), 2 << 20)
                      .value_or("<none>"),
                  text);
    EXPECT_EQ(engine::ReadWholeFile((dir / "GameData.txt.corrupt").string()).value_or(""), "older");
    // Things that are no file at all go the same way, and nothing waits on them.
    fs::remove(dir / "GameData.txt");
    ASSERT_EQ(::mkfifo((dir / "GameData.txt").c_str(), 0644), 0);
    brick::GameData f = Authored();
    brick::SaveManager::LoadData(f);
    EXPECT_TRUE(fs::is_fifo(dir / ("GameData.txt.corrupt." + std::to_string(++n))));
    EXPECT_EQ(Read(), brick::SaveManager::Serialize(Authored()));
    // Large but legal values are not clamped.
    Write("{\"sellIndex\":-2147483648,\"totalMoney\":-5,\"worker\":999}");  // 1000 in all
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    EXPECT_EQ(d.sellIndex, INT32_MIN);
    EXPECT_EQ(d.totalMoney, -5.0f);
    EXPECT_EQ(d.worker, 999.0f);
}

// A field the game can't run with is mended, and the rest of the player's record kept: one log line
// names the field and the copy of the original kept aside, and the mended record is the new save.
TEST_F(SaveFile, AFieldTheGameCantRunWithIsMendedAndTheRestOfTheRecordKept) {
    struct Case {
        std::string text;
        std::vector<const char*> fields;  // named in the log line
        std::function<void(brick::GameData&)> expect;  // the record: the file's values, mended
    };
    const Case cases[] = {
        {"{\"totalMoney\":77,\"worker\":-1000000,\"worker2\":5,\"sellIndex\":3,\"brickPointIndex\":12}",
         {"worker"},
         [](brick::GameData& d) {
             d.totalMoney = 77;
             d.worker = 0;
             d.worker2 = 5;
             d.sellIndex = 3;
             d.brickPointIndex = 12;
         }},
        {"{\"worker4\":-3,\"worker25\":-0.5,\"worker3\":2}", {"worker4", "worker25"},
         [](brick::GameData& d) {
             d.worker4 = 0;
             d.worker25 = 0;
             d.worker3 = 2;
         }},
        // Beyond the range of its type: the nearest value it can hold. A fraction of a whole number: rounded.
        {"{\"totalMoney\":1e39,\"sellIndex\":2147483648,\"tapIndex\":-2147483649,\"income\":2}",
         {"totalMoney", "sellIndex", "tapIndex"},
         [](brick::GameData& d) {
             d.totalMoney = std::numeric_limits<float>::max();
             d.sellIndex = INT32_MAX;
             d.tapIndex = INT32_MIN;
             d.income = 2;
         }},
        {"{\"brickPointIndex\":3.5,\"sellIndex\":2.4,\"tapIndex\":1e20,\"worker2\":4}",
         {"brickPointIndex", "sellIndex", "tapIndex"},
         [](brick::GameData& d) {
             d.brickPointIndex = 4;
             d.sellIndex = 2;
             d.tapIndex = INT32_MAX;
             d.worker2 = 4;
         }},
        // A crew above the cap of 1000: the tiers fill it from the lowest, the rest of the record is read.
        {"{\"worker\":600,\"worker2\":401,\"worker3\":7,\"worker4\":-1,\"sellIndex\":4}",
         {"worker2", "worker3", "worker4"},
         [](brick::GameData& d) {
             d.worker = 600;
             d.worker2 = 400;
             d.worker3 = 0;
             d.worker4 = 0;
             d.sellIndex = 4;
         }},
        {"{\"worker\":-1000000,\"worker2\":1000000}", {"worker", "worker2"},
         [](brick::GameData& d) {
             d.worker = 0;
             d.worker2 = 1000;
         }},
        // No brick laid is the fewest; a negative level stays (a level without a building stage).
        {"{\"brickPointIndex\":-5,\"sellIndex\":-3,\"totalMoney\":9}", {"brickPointIndex"},
         [](brick::GameData& d) {
             d.brickPointIndex = 0;
             d.sellIndex = -3;
             d.totalMoney = 9;
         }},
    };
    std::vector<std::string> lines;
    static std::vector<std::string>* sink;
    sink = &lines;
    engine::SetLogSink([](const std::string& l) { sink->push_back(l); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lines.clear();
        Write(c.text);
        brick::GameData d = Authored();
        brick::SaveManager::LoadData(d);
        brick::GameData expect = Authored();
        c.expect(expect);
        EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(expect));
        // The mended record is the save now; the original bytes are kept aside.
        EXPECT_EQ(Read(), brick::SaveManager::Serialize(expect));
        const std::string kept = "GameData.txt.corrupt." + std::to_string(++n);
        EXPECT_EQ(engine::ReadWholeFile((dir / kept).string()).value_or("<none>"), c.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(kept), std::string::npos) << lines[0];
        for (const char* field : c.fields) EXPECT_NE(lines[0].find(std::string(field) + " "), std::string::npos) << lines[0];
        size_t mends = 0;
        for (size_t at = lines[0].find(" read as "); at != std::string::npos; at = lines[0].find(" read as ", at + 1))
            ++mends;
        EXPECT_EQ(mends, c.fields.size()) << "each mended field named once: " << lines[0];
        EXPECT_EQ(brick::SaveManager::Notice(), "");
        EXPECT_FALSE(brick::SaveManager::SavingOff());
        // Read again, the mended save is whole: nothing more is kept aside.
        lines.clear();
        brick::GameData again = Authored();
        brick::SaveManager::LoadData(again);
        EXPECT_EQ(brick::SaveManager::Serialize(again), brick::SaveManager::Serialize(expect));
        EXPECT_TRUE(lines.empty());
    }
}

// Unlike a damaged file, one that can't be read may hold good progress. It is therefore neither
// renamed nor replaced, and saving stays off until a later load succeeds.
TEST_F(SaveFile, ASaveThatCantBeReadIsLeftAloneAndNothingIsSavedThisRun) {
    const std::string saved = "{\"totalMoney\":4242,\"sellIndex\":9}";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"no permission",
         [&] {
             Write(saved);
             fs::permissions(dir / "GameData.txt", fs::perms::none);
         }},
        {"a link that never resolves", [&] { fs::create_symlink("GameData.txt", dir / "GameData.txt"); }},
    };
    for (const Case& c : cases) {
        // Takes away what the previous case left. Deleting needs rights on the folder and not on
        // the file, and it removes a link itself rather than following it, so it works for both
        // cases.
        fs::remove(dir / "GameData.txt");
        c.make();
        // The status of the entry itself is needed: following the link, which points to itself,
        // would only give an error.
        const auto before = fs::symlink_status(dir / "GameData.txt").type();
        brick::GameData d = Authored();
        {
            testing_files::PermissionsHold permissions;
            brick::SaveManager::LoadData(d);
            d.totalMoney = 1;
            brick::SaveManager::SaveData(d);  // the autosave and leaving write nothing either
        }
        // Undoes the test's own change, so that the comparison shows what LoadData left in the
        // data.
        d.totalMoney = Authored().totalMoney;
        EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(Authored())) << c.what;
        EXPECT_TRUE(brick::SaveManager::SavingOff()) << c.what;
        EXPECT_EQ(brick::SaveManager::Notice(), "Your save can't be read: progress isn't saved") << c.what;
        EXPECT_EQ(fs::symlink_status(dir / "GameData.txt").type(), before) << c.what;
        // One entry means that no copy was set aside and no temporary file was left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.what;
    }
    // Readable again: the player's level is all there.
    fs::remove(dir / "GameData.txt");
    Write(saved);
    brick::GameData back = Authored();
    brick::SaveManager::LoadData(back);
    EXPECT_EQ(back.totalMoney, 4242.0f);
    EXPECT_EQ(back.sellIndex, 9);
    // A successful load turns saving on again within the same process; no restart is needed.
    EXPECT_FALSE(brick::SaveManager::SavingOff());
}

TEST_F(SaveFile, AFailingSaveIsToldOnceAndTheNoticeLastsUntilASaveWorks) {
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    // The text that the first load wrote. Each case must leave the file with exactly this content,
    // however often saving fails.
    const std::string good = Read();
    std::vector<std::string> lines;
    static std::vector<std::string>* sink;
    sink = &lines;
    engine::SetLogSink([](const std::string& l) { sink->push_back(l); });
    struct Case {
        const char* notice;
        std::function<void()> setUp, tearDown;
    };
    const Case cases[] = {
        {"Progress can't be saved: disk full", [] {}, [] {}},
        {"Progress can't be saved: the folder is read-only",
         [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(dir, fs::perms::owner_all); }},
        {"Progress can't be saved: a folder is in the way",
         [&] {
             fs::remove(dir / "GameData.txt");
             // The entry inside keeps the folder from being removed as if it were an empty one.
             fs::create_directories(dir / "GameData.txt" / "x");
         },
         [&] {
             fs::remove_all(dir / "GameData.txt");
             Write(good);
         }},
    };
    for (const Case& c : cases) {
        // Each case counts its own log lines, so those of the cases before it have to go.
        lines.clear();
        c.setUp();
        {
            testing_files::PermissionsHold permissions;
            // Only the notice with "full" in it gets the limit of 16; the other two run with
            // RLIM_INFINITY, which is no limit. The text is longer than that: {"totalMoney":100
            // alone takes 17 characters.
            testing_files::DiskFullAfter full(std::string(c.notice).find("full") != std::string::npos ? 16
                                                                                                   : RLIM_INFINITY);
            for (int i = 0; i < 3; ++i) {
                // Money of 100, 101 and 102 differs from the 10 in the good file, so a save that
                // got through would show in the comparison below.
                d.totalMoney = float(100 + i);
                brick::SaveManager::SaveData(d);
                EXPECT_EQ(brick::SaveManager::Notice(), c.notice);
            }
        }
        // The trouble is removed before the checks because in the folder case there is no save
        // file to read until tearDown writes it back.
        c.tearDown();
        EXPECT_EQ(lines.size(), 1u) << c.notice;  // one line, not one every ten seconds
        EXPECT_EQ(Read(), good) << c.notice;
        // A failed save, unlike a failed load, leaves saving on, so the next attempt is made and
        // can clear the notice.
        EXPECT_FALSE(brick::SaveManager::SavingOff());
        // The trouble gone, the next save works and the notice goes.
        brick::SaveManager::SaveData(d);
        EXPECT_EQ(brick::SaveManager::Notice(), "");
        EXPECT_EQ(Read(), brick::SaveManager::Serialize(d));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.notice;
        // The save that just worked put 102 into the file; the next case expects the good text
        // again.
        Write(good);
    }
}

TEST_F(SaveFile, HeldSavesWriteNothingAndTheWrittenTextHasNoWhitespace) {
    brick::GameData d = Authored();
    // Writes a first file, so that the comparison after the held save is with real content and not
    // with a missing file.
    brick::SaveManager::SaveData(d);
    const std::string before = Read();
    brick::SaveManager::SetSavesHeld(true);
    d.totalMoney = 999;
    brick::SaveManager::SaveData(d);
    EXPECT_EQ(Read(), before);
    brick::SaveManager::SetSavesHeld(false);
    brick::SaveManager::SaveData(d);
    EXPECT_EQ(Read().find_first_of(" \t\r\n"), std::string::npos);
    // The same data goes through once the hold is lifted, which shows that the hold, and nothing
    // else, kept the 999 out.
    EXPECT_NE(Read(), before);
    EXPECT_FALSE(fs::exists(dir / "GameData.txt.tmp"));
}

}  // namespace
