/*
 * Hands out a stateless clock that asks the operating system afresh on each reading.
 */
#include "engine/platform/wall_clock.h"

#include <chrono>

namespace engine {

namespace {

class SystemWallClock final : public WallClock {
public:
    double Now() const override {
        using namespace std::chrono;
        // Not monotonic: if the system time is set back, a later reading can be smaller. The
        // double keeps fractions of a second.
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

std::unique_ptr<WallClock> CreateSystemWallClock() { return std::make_unique<SystemWallClock>(); }

}  // namespace engine
