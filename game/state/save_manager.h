#pragma once
// The save file "GameData.txt": one compact JSON object with the record's sixteen fields in declaration
// order. Writes go through a temporary file and a rename, so a crash mid-write never leaves a torn file.
#include <string>

#include "game/state/game_data.h"

namespace brick {

class SaveManager {
public:
    // The persistent data folder; set once by the application before the scene loads.
    static void SetDataFolder(std::string folder);
    static const std::string& DataFolder();
    static std::string SavePath();  // folder + separator + "GameData.txt"

    // Loads the record from the save file, or writes the file from the record at the first start.
    // A file that cannot be used is renamed aside (".corrupt") and the record keeps its values.
    static void LoadData(GameData& gameData);
    static void SaveData(const GameData& gameData);

    // Saving can be held back (during a sale, a restart would let the same building be sold twice).
    static void SetSavesHeld(bool held);
    static bool SavesHeld();

    // The text and the parse, for tests and tools. Parse returns false for a file the game can't run with.
    static std::string Serialize(const GameData& gameData);
    static bool Parse(const std::string& text, GameData& gameData);
    static int SavesWritten();
};

}  // namespace brick
