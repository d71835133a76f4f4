#pragma once
// A short buzz of the device in the player's hand, where it has one: a phone's browser (the Vibration
// API, where the browser has it); nothing on the desktop, headless, or where the browser has none.
#include <memory>

#include "engine/core/scene.h"

namespace engine {

class Haptics {
public:
    virtual ~Haptics() = default;
    // Buzzes for about this long: a few tens of milliseconds read as a tick, a hundred as a thump.
    virtual void Vibrate(int milliseconds) = 0;

    // The platform's own (haptics_web.cpp in the browser; the desktop's does nothing).
    static std::unique_ptr<Haptics> CreatePlatform();
};

// The scene's way to the device, switched on and off by the player's setting. Without a device it does
// nothing, so scenes built without one need no special case.
class HapticsSystem : public SceneSystem {
public:
    explicit HapticsSystem(Haptics* device = nullptr) : device(device) {}
    Haptics* device = nullptr;
    bool enabled = true;
    void Pulse(int milliseconds) {
        if (enabled && device && milliseconds > 0) device->Vibrate(milliseconds);
    }
};

}  // namespace engine
