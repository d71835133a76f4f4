#pragma once
// The settings screen: a modal card over the game with switches (the sound, the music, the phone's
// vibration) and a volume in a few steps.
// Drawn by the app in the renderer's canvas pixels (origin top-left); it takes the pointer while open.
#include <glm/glm.hpp>

#include "app/settings.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace app {

class SettingsPanel {
public:
    bool open = false;

    // What a release did: nothing (a greyed-out control, a tap outside that closes the card), a change
    // to the settings, or OK.
    enum class Press { None, Changed, Closed };
    Press Pointer(const engine::PointerState& p, const engine::Renderer& r, Settings& s);
    void Draw(engine::Renderer& r, const Settings& s) const;

private:
    enum class Control { None, Outside, Sound, Music, Haptics, Minus, Plus, Close };
    // The switches, top to bottom, each with its label.
    struct Switch {
        Control control;
        const char* label;
        bool Settings::*value;
    };
    static constexpr Switch kSwitches[] = {{Control::Sound, "Sound", &Settings::soundOn},
                                           {Control::Music, "Music", &Settings::musicOn},
                                           {Control::Haptics, "Vibration", &Settings::hapticsOn}};
    static constexpr int kSwitchCount = int(sizeof(kSwitches) / sizeof(kSwitches[0]));
    static constexpr float kRow = 100.0f;  // from one switch to the next
    static float VolumeTop() { return 140.0f + kRow * float(kSwitchCount) + 5.0f; }
    static float CloseTop() { return VolumeTop() + 130.0f; }

    static engine::ScreenRect Card(const engine::Renderer& r);
    static engine::ScreenRect Rect(Control c, const engine::Renderer& r);
    static bool Inside(const engine::ScreenRect& rc, glm::vec2 p);
    Control HitTest(glm::vec2 p, const engine::Renderer& r) const;
    Control pressed_ = Control::None;
};

}  // namespace app
