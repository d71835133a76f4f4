// The browser's haptics: the Vibration API (navigator.vibrate), on the phones whose browser has it.
// Elsewhere, and before the player has touched the page (which some browsers ask for), it does nothing.
#include <emscripten.h>

#include "engine/platform/haptics.h"

namespace engine {

namespace {

EM_JS(void, VibrateFor, (int milliseconds), {
    if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') {
        try {
            navigator.vibrate(milliseconds);
        } catch (e) {
        }
    }
});

class WebHaptics final : public Haptics {
public:
    void Vibrate(int milliseconds) override { VibrateFor(milliseconds); }
};

}  // namespace

std::unique_ptr<Haptics> Haptics::CreatePlatform() { return std::make_unique<WebHaptics>(); }

}  // namespace engine
