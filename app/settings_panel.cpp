#include "app/settings_panel.h"
#include "app/card_look.h"

#include <algorithm>

namespace app {

SettingsPanel::Press SettingsPanel::Pointer(const engine::PointerState& p, const engine::Renderer& r, Settings& s) {
    const glm::vec2 at = r.ScreenToCanvas(p.position);
    if (p.down) pressed_ = HitTest(at, r);
    if (!p.up) return Press::None;
    const Control hit = HitTest(at, r);
    const Control was = pressed_;
    pressed_ = Control::None;
    if (hit != was) return Press::None;
    switch (hit) {
        case Control::Sound: s.soundOn = !s.soundOn; return Press::Changed;
        // The music is heard only with the sound: drawn greyed out and inert without it, like the volume.
        case Control::Music:
            if (!s.soundOn) return Press::None;
            s.musicOn = !s.musicOn;
            return Press::Changed;
        case Control::Haptics: s.hapticsOn = !s.hapticsOn; return Press::Changed;
        // With the sound off the volume is drawn greyed out, and it does nothing until the sound is back.
        case Control::Minus:
            if (!s.soundOn) return Press::None;
            s.volumeStep = std::max(0, s.volumeStep - 1);
            return Press::Changed;
        case Control::Plus:
            if (!s.soundOn) return Press::None;
            s.volumeStep = std::min(Settings::kVolumeSteps, s.volumeStep + 1);
            return Press::Changed;
        case Control::Close: open = false; return Press::Closed;
        case Control::Outside: open = false; return Press::None;
        case Control::None: return Press::None;
    }
    return Press::None;
}

void SettingsPanel::Draw(engine::Renderer& r, const Settings& s) const {
    using engine::RectStyle;
    using engine::TextStyle;
    const glm::vec2 canvas = r.CanvasSize();
    r.DrawRoundedRect({{0, 0}, canvas}, DimLook());
    const engine::ScreenRect card = Card(r);
    r.DrawRoundedRect(card, CardLook());
    const TextStyle title = CardTitleLook(60);
    r.DrawText("SETTINGS", card.min + glm::vec2(card.size.x * 0.5f, 70), title);
    TextStyle label;
    label.size = 42;
    label.color = {0.22f, 0.2f, 0.28f, 1};
    label.anchor = {0.0f, 0.5f};
    // The switches: a pill with a knob each, green when on; the music's greyed out with the sound off.
    for (const Switch& w : kSwitches) {
        const engine::ScreenRect sw = Rect(w.control, r);
        const bool on = s.*w.value, live = w.control != Control::Music || s.soundOn;
        TextStyle name = label;
        if (!live) name.color = {0.6f, 0.6f, 0.64f, 1};
        r.DrawText(w.label, {card.min.x + 50, sw.min.y + sw.size.y * 0.5f}, name);
        RectStyle pill;
        pill.fill = on && live ? glm::vec4(0.3f, 0.78f, 0.36f, 1) : glm::vec4(0.7f, 0.71f, 0.74f, 1);
        if (on && !live) pill.fill = glm::vec4(0.62f, 0.74f, 0.64f, 1);
        pill.radius = sw.size.y * 0.5f;
        pill.gloss = 0.6f;
        pill.shadowOffset = {0, 4};
        r.DrawRoundedRect(sw, pill);
        RectStyle knob;
        knob.fill = {1, 1, 1, 1};
        knob.radius = sw.size.y * 0.5f - 6;
        knob.shadowOffset = {0, 3};
        const float kx = on ? sw.min.x + sw.size.x - sw.size.y + 6 : sw.min.x + 6;
        r.DrawRoundedRect({{kx, sw.min.y + 6}, {sw.size.y - 12, sw.size.y - 12}}, knob);
        TextStyle onOff;
        onOff.size = 28;
        onOff.color = {1, 1, 1, 1};
        onOff.outlineWidth = 3;
        onOff.outlineColor = {0, 0, 0, 0.35f};
        onOff.anchor = {0.5f, 0.5f};
        const float tx = on ? sw.min.x + (sw.size.x - sw.size.y) * 0.5f + 4 : sw.min.x + sw.size.y + (sw.size.x - sw.size.y) * 0.5f - 4;
        r.DrawText(on ? "ON" : "OFF", {tx, sw.min.y + sw.size.y * 0.5f}, onOff);
    }
    r.DrawText("Volume", card.min + glm::vec2(50, VolumeTop() + 35), label);
    // Volume: minus, the steps, plus.
    const glm::vec4 live = s.soundOn ? glm::vec4(0.98f, 0.62f, 0.12f, 1) : glm::vec4(0.72f, 0.72f, 0.75f, 1);
    for (Control c : {Control::Minus, Control::Plus}) {
        const engine::ScreenRect b = Rect(c, r);
        RectStyle bs;
        bs.fill = live;
        bs.radius = b.size.y * 0.5f;
        bs.gloss = 0.7f;
        bs.shadowOffset = {0, 5};
        bs.shadowColor = glm::vec4(glm::vec3(live) * 0.5f, 0.9f);
        bs.shadowBlur = 2;
        r.DrawRoundedRect(b, bs);
        TextStyle sign = title;
        sign.size = 54;
        sign.outlineWidth = 4;
        sign.outlineColor = glm::vec4(glm::vec3(live) * 0.5f, 1);
        r.DrawText(c == Control::Minus ? "-" : "+", b.min + b.size * 0.5f, sign);
    }
    const engine::ScreenRect minus = Rect(Control::Minus, r), plus = Rect(Control::Plus, r);
    const float x0 = minus.min.x + minus.size.x + 14, x1 = plus.min.x - 14;
    const float w = (x1 - x0 - float(Settings::kVolumeSteps - 1) * 8) / float(Settings::kVolumeSteps);
    for (int i = 0; i < Settings::kVolumeSteps; ++i) {
        const float h = 22.0f + 7.0f * float(i);
        RectStyle bar;
        bar.fill = i < s.volumeStep ? live : glm::vec4(0.86f, 0.85f, 0.83f, 1);
        bar.radius = 7;
        bar.shadowColor.w = 0;
        r.DrawRoundedRect({{x0 + float(i) * (w + 8), minus.min.y + minus.size.y * 0.5f + 28 - h}, {w, h}}, bar);
    }
    // Close.
    const engine::ScreenRect ok = Rect(Control::Close, r);
    RectStyle os;
    os.fill = {0.2f, 0.56f, 0.95f, 1};
    os.radius = 36;
    os.borderWidth = 5;
    os.borderColor = {1, 1, 1, 1};
    os.gloss = 0.75f;
    os.shadowOffset = {0, 8};
    os.shadowColor = {0.1f, 0.28f, 0.5f, 0.95f};
    os.shadowBlur = 2;
    r.DrawRoundedRect(ok, os);
    TextStyle okText = title;
    okText.size = 46;
    okText.outlineColor = {0.1f, 0.28f, 0.5f, 1};
    okText.outlineWidth = 5;
    r.DrawText("OK", ok.min + ok.size * 0.5f, okText);
}

engine::ScreenRect SettingsPanel::Card(const engine::Renderer& r) {
    const glm::vec2 size(580, CloseTop() + 130.0f), c = r.CanvasSize() * 0.5f;
    return {c - size * 0.5f, size};
}

engine::ScreenRect SettingsPanel::Rect(Control c, const engine::Renderer& r) {
    const engine::ScreenRect card = Card(r);
    for (int i = 0; i < kSwitchCount; ++i)
        if (kSwitches[i].control == c) return {card.min + glm::vec2(card.size.x - 230, 140.0f + kRow * float(i)), {180, 70}};
    switch (c) {
        case Control::Minus: return {card.min + glm::vec2(240, VolumeTop()), {70, 70}};
        case Control::Plus: return {card.min + glm::vec2(card.size.x - 120, VolumeTop()), {70, 70}};
        case Control::Close: return {card.min + glm::vec2(card.size.x * 0.5f - 120, CloseTop()), {240, 90}};
        default: return card;
    }
}

bool SettingsPanel::Inside(const engine::ScreenRect& rc, glm::vec2 p) {
    return p.x >= rc.min.x && p.y >= rc.min.y && p.x <= rc.min.x + rc.size.x && p.y <= rc.min.y + rc.size.y;
}

SettingsPanel::Control SettingsPanel::HitTest(glm::vec2 p, const engine::Renderer& r) const {
    for (const Switch& w : kSwitches)
        if (Inside(Rect(w.control, r), p)) return w.control;
    for (Control c : {Control::Minus, Control::Plus, Control::Close})
        if (Inside(Rect(c, r), p)) return c;
    return Inside(Card(r), p) ? Control::None : Control::Outside;
}

}  // namespace app
