// Fuzz target for reading a save file. Built two ways: with clang's libFuzzer (BRICK_FUZZ=ON) to search,
// and as a plain program that replays the kept corpus, which ./test runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "game/state/save_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (engine::SetLogSink([](const std::string&) {}), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    brick::GameData data;
    data.worker = 2;
    data.sellIndex = 1;
    const std::string before = brick::SaveManager::Serialize(data);
    if (!brick::SaveManager::Parse(text, data)) {
        // A refused file leaves the record exactly as it was.
        if (brick::SaveManager::Serialize(data) != before) std::abort();
        return 0;
    }
    // An accepted file gives a record that writes and reads back to itself.
    const std::string once = brick::SaveManager::Serialize(data);
    brick::GameData again;
    if (!brick::SaveManager::Parse(once, again)) std::abort();
    if (brick::SaveManager::Serialize(again) != once) std::abort();
    return 0;
}
