// Fuzz target for reading the sound settings ("settings.json", app/settings.h). Built like the save
// target: with libFuzzer (BRICK_FUZZ=ON) to search, and as a plain program that replays the kept corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (engine::SetLogSink([](const std::string&) {}), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    // Any text gives settings the game can use.
    const app::Settings s = app::ParseSettings(text);
    if (s.volumeStep < 0 || s.volumeStep > app::Settings::kVolumeSteps) std::abort();
    if (!(s.Volume() >= 0.0f && s.Volume() <= 1.0f)) std::abort();
    // Written and read again they are the same, and so is their text.
    const std::string once = app::SerializeSettings(s);
    const app::Settings back = app::ParseSettings(once);
    if (back.soundOn != s.soundOn || back.volumeStep != s.volumeStep) std::abort();
    if (app::SerializeSettings(back) != once) std::abort();
    return 0;
}
