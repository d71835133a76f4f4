#include "game/state/save_manager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/state/session_manager.h"

namespace brick {

namespace {

std::string dataFolder = ".";
bool savesHeld = false;
int savesWritten = 0;
// This run's trouble with saving: off for the run, the errno of the failing save (0: the last one
// worked) and what the player is told.
bool savingOff = false;
int writeError = 0;
std::string notice;
std::string keptAside;  // where this run's start kept a damaged save
engine::FileWriter* writer = nullptr;
bool foldSaves = true;

// A save is a few hundred bytes; anything near this is not one (or a device that never ends).
constexpr size_t kMaxSaveBytes = size_t(1) << 20;

// The record's fields in declaration order: the order of keys in the file.
struct FloatField {
    const char* name;
    float GameData::*member;
    bool workers = false;  // a tier's worker count
};
struct IntField {
    const char* name;
    int32_t GameData::*member;
    bool count = false;  // a count of things, never below 0
};
// The money comes first; it is a double (see game_data.h).
constexpr const char* kMoney = "totalMoney";
constexpr FloatField kFloats[] = {
    {"workerMoney", &GameData::workerMoney},
    {"workerLevel", &GameData::workerLevel}, {"mergeMoney", &GameData::mergeMoney},
    {"mergeLevel", &GameData::mergeLevel}, {"income", &GameData::income},
    {"incomeMoney", &GameData::incomeMoney}, {"incomeLevel", &GameData::incomeLevel},
    {"worker", &GameData::worker, true}, {"worker2", &GameData::worker2, true},
    {"worker25", &GameData::worker25, true}, {"worker3", &GameData::worker3, true},
    {"worker4", &GameData::worker4, true},
};
constexpr IntField kInts[] = {
    {"brickPointIndex", &GameData::brickPointIndex, true},
    {"sellIndex", &GameData::sellIndex},
    {"tapIndex", &GameData::tapIndex},
};

// More workers than this and the crew could never be rebuilt in one start.
constexpr double kMaxWorkers = 1000.0;

// Doubles below this round to a finite float (the largest one); from here on, to infinity.
const double kFloatRoundingLimit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);

// Shortest text that reads back to the same float; always a valid JSON number, so a value that has
// run past the float range is written as the largest finite float of its sign, and a NaN as 0. A
// negative zero keeps its sign only as a decimal ("-0" reads as the integer 0).
std::string FloatText(float v) {
    if (std::isnan(v)) v = 0.0f;
    if (std::isinf(v)) v = std::copysign(std::numeric_limits<float>::max(), v);
    if (v == 0.0f && std::signbit(v)) return "-0.0";
    return engine::FormatGeneral(v);
}

// The money: the shortest text that reads back to the same double, which a reader of floats reads as
// the nearest float. Held to the float range, so that nearest float is a finite one, as for FloatText.
std::string MoneyText(double v) {
    if (std::isnan(v)) v = 0.0;
    constexpr double kMax = double(std::numeric_limits<float>::max());
    v = std::clamp(v, -kMax, kMax);
    if (v == 0.0 && std::signbit(v)) return "-0.0";
    return engine::FormatGeneral(v);
}

// A failed write in a player's words.
std::string WriteTrouble(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "disk full";
        case EROFS:
        case EACCES:
        case EPERM: return "the folder is read-only";
        case EISDIR: return "a folder is in the way";
        case ENOENT:
        case ENOTDIR: return "the data folder is gone";
        case EIO: return "disk error";
        default: return engine::FileErrorText(error);
    }
}

}  // namespace

namespace {

// What a finished save means for the count and the notice.
void TakeOutcome(const std::string& path, const engine::FileResult& r) {
    if (r) {
        ++savesWritten;
        if (writeError != 0) engine::Log("saving works again");
        writeError = 0;
        notice.clear();
        return;
    }
    // One line per kind of trouble, not one every ten seconds.
    if (r.error != writeError) engine::Log("cannot save {}: {}", path, engine::FileErrorText(r.error));
    writeError = r.error;
    notice = "Progress can't be saved: " + WriteTrouble(r.error);
}

void TakeFinishedWrites() {
    if (!writer) return;
    for (const engine::FileWriter::Outcome& o : writer->TakeFinished()) TakeOutcome(o.path, engine::FileResult{o.error});
}

// The first save of a run (a first start, or after a damaged file was kept aside) is on the disk
// before the game goes on: it makes the file the rest of the run replaces.
void SaveNow(const GameData& gameData) {
    if (savesHeld || savingOff) return;
    TakeOutcome(SaveManager::SavePath(), engine::WriteFileAtomic(SaveManager::SavePath(), SaveManager::Serialize(gameData)));
}

}  // namespace

void SaveManager::SetDataFolder(std::string folder) {
    WaitForWrites();  // what is on its way belongs to the old folder's run
    dataFolder = std::move(folder);
    savingOff = false;
    writeError = 0;
    notice.clear();
}
const std::string& SaveManager::DataFolder() { return dataFolder; }
std::string SaveManager::SavePath() { return dataFolder + engine::PathSeparator() + "GameData.txt"; }
void SaveManager::SetSavesHeld(bool held) { savesHeld = held; }
bool SaveManager::SavesHeld() { return savesHeld; }
int SaveManager::SavesWritten() {
    TakeFinishedWrites();
    return savesWritten;
}
bool SaveManager::SavingOff() { return savingOff; }
const std::string& SaveManager::KeptAside() { return keptAside; }
const std::string& SaveManager::Notice() {
    TakeFinishedWrites();
    return notice;
}

std::string SaveManager::Serialize(const GameData& d) {
    std::string out = "{\"";
    out += kMoney;
    out += "\":";
    out += MoneyText(d.totalMoney);
    for (const auto& f : kFloats) {
        out += ",\"";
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

bool SaveManager::Parse(const std::string& text, GameData& d, std::vector<std::string>* mended) {
    // 1. A JSON object, or nothing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return false;
    // 2. Every known member must be a number; unknown members are ignored. A number the game can't run
    //    with is brought to the nearest one it can (each such field named in `mended`), so one field
    //    never costs the player the rest of the record.
    GameData next = d;
    std::vector<std::string> mends;
    const auto mend = [&](const char* name, const nlohmann::json& was, auto now) {
        mends.push_back(fmt::format("{} {} read as {}", name, was.dump(), now));
    };
    constexpr float kMax = std::numeric_limits<float>::max();
    // 2a. The money: any number that rounds to a finite float (see 2c), kept to the double.
    if (auto it = j.find(kMoney); it != j.end()) {
        if (!it->is_number()) return false;
        const double v = it->get<double>();
        if (!(std::fabs(v) < kFloatRoundingLimit)) mend(kMoney, *it, MoneyText(v));
        next.totalMoney = std::clamp(v, -double(kMax), double(kMax));
    }
    double crew = 0.0;  // the workers of the tiers read so far
    for (const auto& f : kFloats) {
        auto it = j.find(f.name);
        if (it == j.end()) {
            if (f.workers) crew += std::max(double(next.*f.member), 0.0);
            continue;
        }
        if (!it->is_number()) return false;
        const double v = it->get<double>();
        double value = v;
        if (f.workers) {
            // 2b. A worker count from none (a negative one would make room under the cap) up to the room
            //     the lower tiers leave under the crew's cap.
            value = std::clamp(v, 0.0, kMaxWorkers - crew);
            crew += value;
        } else if (!(std::fabs(v) < kFloatRoundingLimit)) {
            // 2c. Any number that rounds to a finite float (the largest one itself is often written
            //     rounded up, "3.4028235e+38" is a little above it); beyond, the largest of its sign.
            value = std::copysign(double(kMax), v);
        }
        if (value != v) mend(f.name, *it, FloatText(float(value)));
        next.*f.member = std::fabs(value) <= double(kMax) ? float(value) : std::signbit(value) ? -kMax : kMax;
    }
    for (const auto& f : kInts) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        if (!it->is_number()) return false;
        // 2d. A whole number within 32 bits: a fraction is rounded, and a number beyond them is the
        //     nearest 32-bit one.
        constexpr int64_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
        int64_t value = 0;
        bool exact = true;
        if (it->is_number_unsigned()) {
            const uint64_t u = it->get<uint64_t>();
            exact = u <= uint64_t(kHigh);
            value = exact ? int64_t(u) : kHigh;
        } else if (it->is_number_integer()) {
            const int64_t v = it->get<int64_t>();
            value = std::clamp(v, kLow, kHigh);
            exact = value == v;
        } else {
            // 3.0 is an integer written as a float; 3.5 is not.
            const double v = it->get<double>();
            const double rounded = std::clamp(std::round(v), double(kLow), double(kHigh));
            value = int64_t(rounded);
            exact = rounded == v;
        }
        // 2e. The bricks laid on the building: below none, no brick point would ever be claimed. (A
        //     negative level, by contrast, is a level without a building stage, and is read as it is.)
        if (f.count && value < 0) {
            value = 0;
            exact = false;
        }
        if (!exact) mend(f.name, *it, value);
        next.*f.member = int32_t(value);
    }
    d = next;
    if (mended) *mended = std::move(mends);
    return true;
}

void SaveManager::LoadData(GameData& gameData) {
    // Nothing of an earlier run may still be on its way: the leftovers are removed below.
    WaitForWrites();
    // A new run: whatever went wrong with saving in the last one is forgotten.
    savingOff = false;
    writeError = 0;
    notice.clear();
    keptAside.clear();
    const std::string path = SavePath();
    engine::MakeDirectories(dataFolder);
    // What killed writes left beside the save and the session file: a start holds the folder's lock,
    // so nobody is writing them now.
    engine::RemoveLeftoverTemporaries(path);
    SessionManager::RemoveLeftoverTemporaries();
    engine::ReadResult file = engine::ReadTextFile(path, kMaxSaveBytes);
    std::string damage;
    // The fields that had to be mended; with any, the rest of the file is the record.
    std::vector<std::string> mended;
    switch (file.status) {
        // 1. No file: the first start writes one from the authored values.
        case engine::ReadStatus::Missing: SaveNow(gameData); return;
        case engine::ReadStatus::Ok:
            if (Parse(file.text, gameData, &mended)) {
                if (mended.empty()) return;
                damage = fmt::format("not a save the game can run with as it stands ({})", fmt::join(mended, ", "));
            } else {
                damage = "not a save the game can run with";
            }
            break;
        case engine::ReadStatus::NotRegular: damage = "not a regular file"; break;
        case engine::ReadStatus::TooLarge: damage = "far too large for a save"; break;
        // 2. There but unreadable: it may well be intact, so it stays where it is, and this run saves
        //    nothing rather than write a fresh game over the player's level.
        case engine::ReadStatus::Failed:
            savingOff = true;
            notice = "Your save can't be read: progress isn't saved";
            engine::Log("save file {} can't be read ({}); it is left as it is, the game starts from the authored "
                        "values and saves nothing this run",
                        path, engine::FileErrorText(file.error));
            return;
    }
    // 3. Damaged or mended: kept aside under a new name, so no earlier kept file is lost, then saved
    //    afresh (the mended record, or the authored values). If it can't be moved, it stays, and this
    //    run saves nothing over it.
    const char* startsFrom = mended.empty() ? "the authored values" : "the rest of the file";
    std::string kept;
    if (const engine::FileResult moved = engine::KeepAside(path, ".corrupt", kept); !moved) {
        savingOff = true;
        notice = "Progress can't be saved: " + WriteTrouble(moved.error);
        engine::Log("save file {} is {} and can't be kept aside ({}); it is left as it is, the game starts from "
                    "{} and saves nothing this run",
                    path, damage, engine::FileErrorText(moved.error), startsFrom);
        return;
    }
    engine::Log("save file {} is {}; kept as {}, starting from {}", path, damage, kept, startsFrom);
    // A new game began over a damaged save: the player is told (a mended record keeps the progress).
    if (mended.empty()) keptAside = kept;
    SaveNow(gameData);
}

void SaveManager::SaveData(const GameData& gameData) {
    TakeFinishedWrites();
    if (savesHeld || savingOff) return;
    if (!writer) {
        SaveNow(gameData);
        return;
    }
    if (!foldSaves) writer->Flush();
    // The text is made on the writer's thread from a copy: its number formatting (~47k instructions)
    // would otherwise lengthen the autosave's frame.
    writer->Submit(SavePath(), std::function<std::string()>([copy = gameData] { return Serialize(copy); }));
}

bool SaveManager::SaveDataNow(const GameData& gameData) {
    TakeFinishedWrites();
    if (savesHeld || savingOff) return false;
    if (writer) {
        if (!foldSaves) writer->Flush();
        writer->Submit(SavePath(), Serialize(gameData));
        // This save is the newest of its file, so its outcome comes last: the error it leaves is its own.
        WaitForWrites();
    } else {
        SaveNow(gameData);
    }
    return writeError == 0;
}

void SaveManager::SetWriter(engine::FileWriter* w, bool fold) {
    WaitForWrites();
    writer = w;
    foldSaves = fold;
}

void SaveManager::WaitForWrites() {
    if (!writer) return;
    writer->Flush();
    TakeFinishedWrites();
}

}  // namespace brick
