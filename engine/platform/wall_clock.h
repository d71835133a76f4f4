#pragma once
// The calendar clock of the platform, in seconds since 1970-01-01 UTC. Game time never comes from here:
// it is only for what happens between two runs of the game (how long the player was away). The
// desktop and browser back ends read the system's clock; the headless back end and tests use a clock
// that moves only when told, so a run with the same inputs stays the same run.
#include <memory>

namespace engine {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual double Now() const = 0;
};

// The system's calendar clock.
std::unique_ptr<WallClock> CreateSystemWallClock();

// A clock that stands still until it is set or advanced.
class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(double now = 0.0) : now_(now) {}
    double Now() const override { return now_; }
    void Set(double now) { now_ = now; }
    void Advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

}  // namespace engine
