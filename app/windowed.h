#pragma once
// The game in a window: the renderer draws the scene, the pointer plays, the speakers sound.
#include <string>

#include "app/options.h"

namespace app {

// RunWindowed's result when no window (or no usable GL) could be had: the caller falls back to headless.
inline constexpr int kNoWindow = -100;
// RunWindowed's result when there is no display at all: the caller says so and exits.
inline constexpr int kNoDisplay = -101;

// Plays until quit. With --screenshot: runs --seconds of game time at a fixed 1/60 s step, drawing every
// frame, writes the last frame as PNG, prints one JSON line with the frame times and returns 0.
int RunWindowed(const Options& options);

// The interface font: the system's copy when the build found one, else the game's own.
std::string FontPath(const std::string& assetDir);

// A second copy whose data folder is taken: shows `text` in a window until the player closes it or
// taps (or for --seconds of a screenshot run, writing the screenshot), then returns. Returns false
// when no window could be opened.
bool ShowFolderBusy(const Options& options, const std::string& text);

}  // namespace app
