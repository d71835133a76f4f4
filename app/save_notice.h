#pragma once
// What the window tells the player about saving: a small notice while progress can't be saved.
#include <string>

namespace engine {
class Renderer;
}

namespace app {

// Draws `text` (nothing when empty) as a small notice under the top bar, in canvas pixels; `topInset`
// is the canvas pixels a notch takes from the top (the top bar moves down by as much).
void DrawSaveNotice(engine::Renderer& renderer, const std::string& text, float topInset = 0.0f);

}  // namespace app
