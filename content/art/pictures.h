#pragma once
// Procedural pictures for the interface: stage icons and button icons, drawn with anti-aliased signed
// distance shapes in a dark "sticker" outline so they read at 64 px.
#include <cstdint>
#include <vector>

#include "content/art/blueprint.h"
#include "content/art/models.h"

namespace content {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // row-major, top row first, straight alpha
};

inline constexpr int kIconSize = 128;

// The building of a stage (1..5) seen from the front, on a sky tile.
Image StagePicture(int stage, int size = kIconSize);
// The same, shaped and coloured from a loaded blueprint and palette.
Image StagePicture(const Blueprint& blueprint, const ArtConfig& art, int size = kIconSize);

Image HireIcon(const ArtConfig& art, int size = kIconSize);      // worker head with hard hat and a "+"
Image MergeIcon(const ArtConfig& art, int size = kIconSize);     // three arrows joining into one
Image IncomeIcon(const ArtConfig& art, int size = kIconSize);    // coin with an up arrow
Image SettingsIcon(const ArtConfig& art, int size = kIconSize);  // gear
Image HandIcon(const ArtConfig& art, int size = kIconSize);      // pointing hand with tap rings
Image CoinIcon(const ArtConfig& art, int size = kIconSize);      // coin for the money label
Image BrickIcon(const ArtConfig& art, int size = kIconSize);     // three laid bricks
Image ClockIcon(const ArtConfig& art, int size = kIconSize);     // an alarm clock
Image FlameIcon(const ArtConfig& art, int size = kIconSize);     // flame of the speed meter

}  // namespace content
