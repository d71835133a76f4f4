// The save file: format, partial and bad files, the corrupt file kept aside.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/save_manager.h"

namespace {

namespace fs = std::filesystem;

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

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brick_save_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        brick::SaveManager::SetDataFolder(dir.string());
        brick::SaveManager::SetSavesHeld(false);
        engine::SetLogSink([](const std::string&) {});
    }
    void TearDown() override {
        engine::SetLogSink(nullptr);
        fs::remove_all(dir);
    }
    void Write(const std::string& text) { ASSERT_TRUE(engine::WriteFileAtomic(brick::SaveManager::SavePath(), text)); }
    std::string Read() { return engine::ReadWholeFile(brick::SaveManager::SavePath()).value_or(""); }
    fs::path dir;
};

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
    for (int i = 0; i < 10; ++i) d.income += 0.1f;
    d.totalMoney = 123456.7f;
    d.mergeMoney = 1e-7f;
    brick::SaveManager::SaveData(d);
    brick::GameData back;
    brick::SaveManager::LoadData(back);
    EXPECT_EQ(back.income, d.income);
    EXPECT_EQ(back.totalMoney, d.totalMoney);
    EXPECT_EQ(back.mergeMoney, d.mergeMoney);
    EXPECT_EQ(back.workerLevel, 3.0f);
    EXPECT_EQ(back.mergeLevel, 4.0f);
    EXPECT_EQ(back.incomeLevel, 5.0f);
}

TEST_F(SaveFile, MissingMembersKeepAuthoredValuesAndUnknownOnesAreIgnored) {
    Write("{\"sellIndex\":3}");
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    brick::GameData expect = Authored();
    expect.sellIndex = 3;
    EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(expect));

    Write("{\"sellIndex\":3,\"nonsense\":[1,2,{\"x\":null}],\"worker\":2.0,\"tapIndex\":4.0}");
    brick::GameData e = Authored();
    brick::SaveManager::LoadData(e);
    EXPECT_EQ(e.sellIndex, 3);
    EXPECT_EQ(e.worker, 2.0f);
    EXPECT_EQ(e.tapIndex, 4);
    EXPECT_FALSE(fs::exists(dir / "GameData.txt.corrupt"));
}

TEST_F(SaveFile, BadFilesKeepTheAuthoredValuesAndAreKeptAside) {
    const char* bad[] = {
        "",                                 // empty (a torn write of old)
        "{\"totalMoney\":12",               // truncated
        "[1,2,3]",                          // not an object
        "{\"totalMoney\":\"12\"}",          // not a number
        "{\"totalMoney\":null}",            //
        "{\"totalMoney\":1e39}",            // no finite 32-bit float
        "{\"sellIndex\":2147483648}",       // outside 32 bits
        "{\"sellIndex\":-2147483649}",      //
        "{\"brickPointIndex\":3.5}",        // not an integer
        "{\"worker\":600,\"worker2\":401}", // a crew that could never be rebuilt
        "\xff\xfe{}",                       // not text
    };
    for (const char* text : bad) {
        fs::remove(dir / "GameData.txt.corrupt");
        Write(text);
        brick::GameData d = Authored();
        brick::SaveManager::LoadData(d);
        EXPECT_EQ(brick::SaveManager::Serialize(d), brick::SaveManager::Serialize(Authored())) << text;
        EXPECT_EQ(engine::ReadWholeFile((dir / "GameData.txt.corrupt").string()).value_or("<none>"), text);
        // The good values were written in its place.
        EXPECT_EQ(Read(), brick::SaveManager::Serialize(Authored()));
    }
    // Large but legal values are not clamped.
    Write("{\"sellIndex\":-2147483648,\"totalMoney\":-5,\"worker\":999}");  // 1000 in all
    brick::GameData d = Authored();
    brick::SaveManager::LoadData(d);
    EXPECT_EQ(d.sellIndex, INT32_MIN);
    EXPECT_EQ(d.totalMoney, -5.0f);
    EXPECT_EQ(d.worker, 999.0f);
}

TEST_F(SaveFile, HeldSavesWriteNothingAndTheWrittenTextHasNoWhitespace) {
    brick::GameData d = Authored();
    brick::SaveManager::SaveData(d);
    const std::string before = Read();
    brick::SaveManager::SetSavesHeld(true);
    d.totalMoney = 999;
    brick::SaveManager::SaveData(d);
    EXPECT_EQ(Read(), before);
    brick::SaveManager::SetSavesHeld(false);
    brick::SaveManager::SaveData(d);
    EXPECT_EQ(Read().find_first_of(" \t\r\n"), std::string::npos);
    EXPECT_NE(Read(), before);
    EXPECT_FALSE(fs::exists(dir / "GameData.txt.tmp"));
}

}  // namespace
