#pragma once
// The time away's earnings, collected: while their card shows, the money label behind it still shows
// the money from before the break; on COLLECT bills fly from the card's money line to the label, which
// counts up to the whole sum as they land and swells with each. The purse itself was paid at the start
// (or at the return): only what the label shows waits (GameManager::moneyHeldBack). The card itself
// stays clear of a sell button that shows under it, on however short a screen.
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio_component.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace brick {

class GameManager;
class OfflineManager;

class CollectFeedbackController : public engine::Cloneable<CollectFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::Ref<OfflineManager> offline;
    engine::Ref<engine::Text> totalMoneyText;
    engine::ObjectRef canvas;     // the bills fly under it
    engine::ObjectRef cardMoney;  // the card's money line: where they start
    engine::ObjectRef coin;       // the money label's coin: where they land
    engine::ObjectRef card;       // the card (the panel, under the dim)
    engine::ObjectRef sellButton;
    float cardRise = 128.0f;      // the card's place above the screen's middle, canvas pixels
    float cardGap = 16.0f;        // kept between it and a sell button under it
    engine::Ref<engine::AudioSourceComponent> sound;
    int bills = 8;
    float flightSeconds = 0.55f;
    float spacing = 0.07f;  // between two bills' launches

    static constexpr const char* kCash = "CashSound";  // each bill's landing

    void OnFrame() override;
    bool Counting() const { return collectedAt_ >= 0.0; }

private:
    void PlaceCard();
    void Launch();
    void Fly();
    void Finish();
    bool wasOpen_ = false;
    glm::vec2 from_{360.0f, 640.0f};
    double collectedAt_ = -1.0;
    double startHeld_ = 0.0;
    double lastLanding_ = -1.0;
    int landed_ = 0;
    bool heldShown_ = false;  // the label showed money held back: set it once more when that ends
    std::vector<engine::ObjectRef> flying_;
};

}  // namespace brick
