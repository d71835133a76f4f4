// Fuzz target for reading a save file. Built two ways: with clang's libFuzzer (BRICK_FUZZ=ON) to search,
// and as a plain program that replays the kept corpus, which ./test runs.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "game/state/save_manager.h"

namespace {

// Writes `data` and reads it back; the text must be accepted and write the same text again.
void RoundTrip(const brick::GameData& data) {
    const std::string once = brick::SaveManager::Serialize(data);
    brick::GameData again;
    if (!brick::SaveManager::Parse(once, again)) std::abort();
    if (brick::SaveManager::Serialize(again) != once) std::abort();
}

// A record from raw bytes: every float bit pattern (infinities and NaNs too) in the prices and income,
// and in the money with digits of a double besides, any level and tap count, and a crew and a brick
// count the game could hold.
brick::GameData FromBits(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    auto next32 = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | bytes[at++ % size];
        return v;
    };
    brick::GameData d;
    d.totalMoney = std::bit_cast<float>(next32()) * (1.0 + double(next32()) * 0x1p-60);
    for (float* f : {&d.workerMoney, &d.workerLevel, &d.mergeMoney, &d.mergeLevel, &d.income,
                     &d.incomeMoney, &d.incomeLevel})
        *f = std::bit_cast<float>(next32());
    for (float* f : {&d.worker, &d.worker2, &d.worker25, &d.worker3, &d.worker4}) *f = float(next32() % 13);
    for (int32_t* i : {&d.sellIndex, &d.tapIndex}) *i = std::bit_cast<int32_t>(next32());
    d.brickPointIndex = int32_t(next32() & 0x7FFFFFFFu);  // a count: never below 0 once read
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (engine::SetLogSink([](const std::string&) {}), true);
    (void)quiet;
    // 1. The bytes as a file: refused without a trace, or accepted and stable.
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    brick::GameData data;
    data.worker = 2;
    data.sellIndex = 1;
    const std::string before = brick::SaveManager::Serialize(data);
    if (!brick::SaveManager::Parse(text, data)) {
        // A refused file leaves the record exactly as it was.
        if (brick::SaveManager::Serialize(data) != before) std::abort();
    } else {
        RoundTrip(data);
    }
    // 2. The bytes as a record: whatever the game holds, it writes a file it reads back.
    if (size > 0) RoundTrip(FromBits(bytes, size));
    return 0;
}
