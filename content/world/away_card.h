#pragma once
// The "While you were away" card: a self-contained panel on the canvas, anchored to its centre, over a
// dimmed screen that keeps presses from the game's buttons while it shows. Hidden until a payout of
// offline earnings opens it; its Collect button closes it.
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace content {

struct AwayCard {
    engine::ObjectRef root;  // the dim and the card; anchor this one
    engine::ObjectRef card;  // the card itself
    engine::Ref<engine::Text> time, bricks, money, note;
    engine::ObjectRef collect;  // carries the engine::Button
};

// Builds the card as the canvas's last child (drawn over everything), with its pictures where the game
// is drawn at all.
AwayCard BuildAwayCard(engine::Scene& scene, engine::GameObject& canvas, const std::string& assetDir, bool drawn);

}  // namespace content
