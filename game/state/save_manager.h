#pragma once
// The save file "GameData.txt": one compact JSON object with the record's sixteen fields in declaration
// order. Writes go through a temporary file and a rename, so a crash mid-write never leaves a torn file.
#include <string>
#include <vector>

#include "game/state/game_data.h"

namespace engine {
class FileWriter;
}

namespace brick {

class SaveManager {
public:
    // The persistent data folder; set once by the application before the scene loads.
    static void SetDataFolder(std::string folder);
    static const std::string& DataFolder();
    static std::string SavePath();  // folder + separator + "GameData.txt"

    // Loads the record from the save file, or writes the file from the record at the first start.
    // A save with a field the game can't run with (a negative worker count) is read with that field
    // mended (one log line names it); the original is kept aside as "GameData.txt.corrupt.N" and the
    // mended record saved in its place. The record keeps its values when the file can't be used; then:
    // - a damaged file (not a save, or over 1 MB) is kept aside as "GameData.txt.corrupt.N";
    // - a save that is there but can't be read (no permission, an I/O error) is left alone, and
    //   nothing is saved this run, so the player's level is never written over.
    static void LoadData(GameData& gameData);
    // The frame only makes the text; with a writer set, the write itself runs on the writer's thread
    // and its outcome (the count, the notice) is taken in at the next call here that reports.
    static void SaveData(const GameData& gameData);

    // Saves now and waits until this save is on the disk (through the writer, when one is set); true
    // when it is there. For what may be marked done only once the save holds it.
    static bool SaveDataNow(const GameData& gameData);

    // The platform's writer for the saves (null, the default: each save is written at once, on the
    // caller's thread). It must outlive its use: the world sets it and clears it when it goes. With
    // `fold`, a save that comes while the last one is still being written waits, and a newer one
    // replaces it: the file ends with the newest record and the frame never waits for the disk. Without
    // it, each save waits for the one before (a fixed-step run far faster than real time, which must
    // write every save so that its count of saves does not depend on the disk's pace).
    static void SetWriter(engine::FileWriter* writer, bool fold = true);
    // Waits until every save handed to the writer is on the disk (leaving the game), and takes their
    // outcomes in.
    static void WaitForWrites();

    // Saving can be held back (during a sale, a restart would let the same building be sold twice).
    static void SetSavesHeld(bool held);
    static bool SavesHeld();
    // True when this run saves nothing at all (see LoadData).
    static bool SavingOff();
    // What the player should be told about saving, "" while all is well: the save can't be read, or
    // the last save failed ("Progress can't be saved: disk full"), until a save succeeds again.
    static const std::string& Notice();
    // The name a damaged save was kept under when this run started from the authored values, "" when
    // the start found no damaged save (the player should be told their game began again).
    static const std::string& KeptAside();

    // The text and the parse, for tests and tools. Parse returns false for a file the game can't run
    // with, and leaves the record as it was. A field whose value the game can't run with is mended
    // instead, and the rest of the file still read: `mended` (when given) gets one "name value read as
    // value" for each. Serialize never writes what Parse refuses: a value beyond the float range is
    // written as the largest finite float of its sign, and a NaN as 0.
    static std::string Serialize(const GameData& gameData);
    static bool Parse(const std::string& text, GameData& gameData, std::vector<std::string>* mended = nullptr);
    static int SavesWritten();
};

}  // namespace brick
