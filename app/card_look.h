#pragma once
// The look every card over the game shares (settings, leave, already playing): one place, so the
// cards stay alike when one of them is restyled.
#include "engine/render/renderer.h"

namespace app {

// The game behind a card, dimmed.
inline engine::RectStyle DimLook() {
    engine::RectStyle dim;
    dim.fill = {0.05f, 0.06f, 0.12f, 0.55f};
    dim.radius = 0;
    dim.shadowColor.w = 0;
    return dim;
}

// A cream card with a golden border and a soft drop shadow.
inline engine::RectStyle CardLook() {
    engine::RectStyle cs;
    cs.fill = {1.0f, 0.98f, 0.94f, 1.0f};
    cs.radius = 44;
    cs.borderWidth = 6;
    cs.borderColor = {0.98f, 0.73f, 0.2f, 1.0f};
    cs.shadowOffset = {0, 14};
    cs.shadowBlur = 14;
    cs.shadowColor = {0, 0, 0, 0.35f};
    return cs;
}

// A card's title: white with a brown outline, centred on its point.
inline engine::TextStyle CardTitleLook(float size) {
    engine::TextStyle title;
    title.size = size;
    title.color = {1, 1, 1, 1};
    title.outlineColor = {0.55f, 0.32f, 0.05f, 1};
    title.outlineWidth = 6;
    title.anchor = {0.5f, 0.5f};
    return title;
}

}  // namespace app
