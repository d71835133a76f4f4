#include "game/state/save_manager.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace brick {

namespace {

std::string dataFolder = ".";
bool savesHeld = false;
int savesWritten = 0;

// The record's fields in declaration order: the order of keys in the file.
struct FloatField {
    const char* name;
    float GameData::*member;
};
struct IntField {
    const char* name;
    int32_t GameData::*member;
};
constexpr FloatField kFloats[] = {
    {"totalMoney", &GameData::totalMoney}, {"workerMoney", &GameData::workerMoney},
    {"workerLevel", &GameData::workerLevel}, {"mergeMoney", &GameData::mergeMoney},
    {"mergeLevel", &GameData::mergeLevel}, {"income", &GameData::income},
    {"incomeMoney", &GameData::incomeMoney}, {"incomeLevel", &GameData::incomeLevel},
    {"worker", &GameData::worker}, {"worker2", &GameData::worker2},
    {"worker25", &GameData::worker25}, {"worker3", &GameData::worker3},
    {"worker4", &GameData::worker4},
};
constexpr IntField kInts[] = {
    {"brickPointIndex", &GameData::brickPointIndex},
    {"sellIndex", &GameData::sellIndex},
    {"tapIndex", &GameData::tapIndex},
};

// More workers than this and the crew could never be rebuilt in one start.
constexpr double kMaxWorkers = 1000.0;

// Shortest text that reads back to the same float; always a valid JSON number.
std::string FloatText(float v) {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

void SaveManager::SetDataFolder(std::string folder) { dataFolder = std::move(folder); }
const std::string& SaveManager::DataFolder() { return dataFolder; }
std::string SaveManager::SavePath() { return dataFolder + engine::PathSeparator() + "GameData.txt"; }
void SaveManager::SetSavesHeld(bool held) { savesHeld = held; }
bool SaveManager::SavesHeld() { return savesHeld; }
int SaveManager::SavesWritten() { return savesWritten; }

std::string SaveManager::Serialize(const GameData& d) {
    std::string out = "{";
    bool first = true;
    for (const auto& f : kFloats) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += f.name;
        out += "\":";
        out += FloatText(d.*f.member);
    }
    for (const auto& f : kInts) {
        out += ",\"";
        out += f.name;
        out += "\":";
        out += std::to_string(d.*f.member);
    }
    out += '}';
    return out;
}

bool SaveManager::Parse(const std::string& text, GameData& d) {
    // 1. A JSON object, or nothing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return false;
    // 2. Every known member must be a value the game can run with; unknown members are ignored.
    GameData next = d;
    for (const auto& f : kFloats) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        if (!it->is_number()) return false;
        const double v = it->get<double>();
        if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return false;
        next.*f.member = float(v);
    }
    for (const auto& f : kInts) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        if (!it->is_number()) return false;
        if (it->is_number_integer()) {
            if (it->is_number_unsigned()) {
                const uint64_t u = it->get<uint64_t>();
                if (u > uint64_t(std::numeric_limits<int32_t>::max())) return false;
                next.*f.member = int32_t(u);
            } else {
                const int64_t v = it->get<int64_t>();
                if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
                next.*f.member = int32_t(v);
            }
        } else {
            // 3.0 is an integer written as a float; 3.5 is not.
            const double v = it->get<double>();
            if (!std::isfinite(v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) return false;
            next.*f.member = int32_t(v);
        }
    }
    const double crew = double(next.worker) + double(next.worker2) + double(next.worker25) +
                        double(next.worker3) + double(next.worker4);
    if (crew > kMaxWorkers) return false;
    d = next;
    return true;
}

void SaveManager::LoadData(GameData& gameData) {
    const std::string path = SavePath();
    // 1. No file: the first start writes one from the authored values.
    if (!engine::FileExists(path)) {
        engine::MakeDirectories(dataFolder);
        SaveData(gameData);
        return;
    }
    // 2. A file the game can't run with is kept aside, so the next save does not destroy it.
    auto text = engine::ReadWholeFile(path);
    if (text && Parse(*text, gameData)) return;
    const std::string aside = path + ".corrupt";
    engine::Log("save file {} is unreadable or damaged; kept as {}, starting from the authored values", path, aside);
    engine::RenameFile(path, aside);
    SaveData(gameData);
}

void SaveManager::SaveData(const GameData& gameData) {
    if (savesHeld) return;
    if (engine::WriteFileAtomic(SavePath(), Serialize(gameData))) ++savesWritten;
}

}  // namespace brick
