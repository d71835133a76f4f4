/*
 * Asks whether to leave, and turns presses into a choice of staying or leaving. Drawing and hit
 * testing both take their rectangles from the same layout functions, so what is seen is what can
 * be pressed. Pointer positions come in drawable pixels and are converted to canvas units before
 * any test.
 */
#include "app/leave_panel.h"
#include "app/card_look.h"

namespace app {

namespace {

bool Inside(const engine::ScreenRect& rc, glm::vec2 p) {
    return p.x >= rc.min.x && p.y >= rc.min.y && p.x <= rc.min.x + rc.size.x && p.y <= rc.min.y + rc.size.y;
}

// Takes off the view's corner, then divides by the scale; PressPoint does the reverse.
glm::vec2 ToCanvas(glm::vec2 drawable, const engine::ScreenLayout& s) {
    return (drawable - glm::vec2(float(s.view.x), float(s.view.y))) / s.scale;
}

}  // namespace

engine::ScreenRect LeavePanel::Card(glm::vec2 canvas) {
    const glm::vec2 size(560, 330);
    return {canvas * 0.5f - size * 0.5f, size};
}

// On a 720 x 1280 canvas the card starts at (80, 475), so both buttons have y = 669, with STAY
// from x = 120 to 340 and LEAVE from 380 to 600.
engine::ScreenRect LeavePanel::Button(Choice c, glm::vec2 canvas) {
    const engine::ScreenRect card = Card(canvas);
    const glm::vec2 size(220, 96);
    const float y = card.min.y + card.size.y - size.y - 40;
    return c == Choice::Stay ? engine::ScreenRect{{card.min.x + 40, y}, size}
                             : engine::ScreenRect{{card.min.x + card.size.x - 40 - size.x, y}, size};
}

// `outside` tells a tap beside the card from one on its bare surface; both return None, but only
// the first counts as an answer.
LeavePanel::Choice LeavePanel::HitTest(glm::vec2 p, glm::vec2 canvas, bool& outside) {
    outside = !Inside(Card(canvas), p);
    for (Choice c : {Choice::Stay, Choice::Leave})
        if (Inside(Button(c, canvas), p)) return c;
    return Choice::None;
}

glm::vec2 LeavePanel::PressPoint(Choice c, const engine::ScreenLayout& s) {
    const engine::ScreenRect b = Button(c, s.canvasSize);
    return (b.min + 0.5f * b.size) * s.scale + glm::vec2(float(s.view.x), float(s.view.y));
}

LeavePanel::Choice LeavePanel::Pointer(const engine::PointerState& p, const engine::ScreenLayout& screen) {
    const glm::vec2 at = ToCanvas(p.position, screen);
    bool outside = false;
    const Choice hit = HitTest(at, screen.canvasSize, outside);
    // The press is stored before the release is looked at, so a tap within one poll works.
    if (p.down) {
        pressed_ = hit;
        pressedOutside_ = outside;
    }
    if (!p.up) return Choice::None;
    // A press begun before the card opened left None here, so letting go over LEAVE does not
    // leave.
    Choice chosen = hit == pressed_ ? hit : Choice::None;
    // A tap beside the card is a "no".
    if (outside && pressedOutside_) chosen = Choice::Stay;
    pressed_ = Choice::None;
    pressedOutside_ = false;
    // Either answer closes the card; the caller learns which one only from this return value.
    if (chosen != Choice::None) open = false;
    return chosen;
}

void LeavePanel::Draw(engine::Renderer& r) const {
    using engine::RectStyle;
    using engine::TextStyle;
    // The renderer's canvas size has to agree with the layout's canvasSize given to Pointer, or
    // the buttons would be drawn away from where they react.
    const glm::vec2 canvas = r.CanvasSize();
    r.DrawRoundedRect({{0, 0}, canvas}, DimLook());
    const engine::ScreenRect card = Card(canvas);
    r.DrawRoundedRect(card, CardLook());
    const TextStyle title = CardTitleLook(54);
    r.DrawText("Leave the game?", card.min + glm::vec2(card.size.x * 0.5f, 78), title);
    TextStyle note;
    note.size = 30;
    note.color = {0.35f, 0.33f, 0.4f, 1};
    note.anchor = {0.5f, 0.5f};
    r.DrawText("Your crew and money are saved.", card.min + glm::vec2(card.size.x * 0.5f, 140), note);
    // STAY in the game's blue, LEAVE in a calm grey: staying is the easy choice.
    struct Look {
        Choice choice;
        const char* text;
        glm::vec4 fill, dark;
    };
    for (const Look& b : {Look{Choice::Stay, "STAY", {0.2f, 0.56f, 0.95f, 1}, {0.1f, 0.28f, 0.5f, 1}},
                          Look{Choice::Leave, "LEAVE", {0.62f, 0.64f, 0.7f, 1}, {0.3f, 0.31f, 0.36f, 1}}}) {
        const engine::ScreenRect rc = Button(b.choice, canvas);
        RectStyle bs;
        bs.fill = b.fill;
        bs.radius = 36;
        bs.borderWidth = 5;
        bs.borderColor = {1, 1, 1, 1};
        bs.gloss = 0.75f;
        bs.shadowOffset = {0, 8};
        // An offset of 8 with a blur of only 2 makes the dark shade read as a lower edge rather
        // than a soft shadow.
        bs.shadowColor = glm::vec4(glm::vec3(b.dark), 0.95f);
        bs.shadowBlur = 2;
        r.DrawRoundedRect(rc, bs);
        // Copying the title's style keeps its centred anchor, which the button's middle point
        // relies on.
        TextStyle t = title;
        t.size = 44;
        t.outlineColor = b.dark;
        t.outlineWidth = 5;
        r.DrawText(b.text, rc.min + rc.size * 0.5f, t);
    }
}

}  // namespace app
