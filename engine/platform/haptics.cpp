// The desktop has nothing to buzz: its haptics do nothing.
#include "engine/platform/haptics.h"

namespace engine {

namespace {

class NoHaptics final : public Haptics {
public:
    void Vibrate(int /*milliseconds*/) override {}
};

}  // namespace

std::unique_ptr<Haptics> Haptics::CreatePlatform() { return std::make_unique<NoHaptics>(); }

}  // namespace engine
