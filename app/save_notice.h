#pragma once
// What the window tells the player about saving: a small notice while progress can't be saved, and
// at the start when a damaged save was kept aside.
#include <string>

namespace engine {
class Renderer;
}

namespace app {

// How long the start's word about a damaged save stays, in seconds of play.
constexpr double kDamagedSaveNoticeSeconds = 10.0;

// What the notice says after `playedSeconds` of this run: the trouble with saving while there is some,
// else, for the first seconds, that a damaged save was kept aside and a new game started; "" when all
// is well.
std::string SaveNoticeText(double playedSeconds);

// Draws `text` (nothing when empty) as a small notice under the top bar, in canvas pixels, on two lines
// when one is too wide; `topInset` is the canvas pixels a notch takes from the top (the top bar moves
// down by as much).
void DrawSaveNotice(engine::Renderer& renderer, const std::string& text, float topInset = 0.0f);

}  // namespace app
