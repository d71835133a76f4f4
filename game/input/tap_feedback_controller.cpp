#include "game/input/tap_feedback_controller.h"

#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/input/input_controller.h"
#include "game/state/game_manager.h"

namespace brick {

void TapFeedbackController::SpawnRipple(glm::vec2 at, int level) {
    engine::GameObject* c = canvas.Get();
    if (!c) return;
    engine::Scene& scene = GetScene();
    engine::GameObject& o = scene.CreateObject("Ripple", c);
    o.SetPosition({at.x, at.y, 0.0f});
    auto& r = o.AddComponent<engine::Ripple>();
    r.birth = scene.Time();
    // Faster crews ring wider and warmer.
    r.radius = 52.0f + 8.0f * float(level);
    r.color = glm::mix(glm::vec4(1.0f, 1.0f, 1.0f, 0.9f), glm::vec4(1.0f, 0.75f, 0.3f, 0.95f), float(level - 1) / 4.0f);
    scene.Destroy(&o, r.duration);
}

void TapFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    GameManager& gm = *manager;
    const engine::Input* input = GetScene().GetSystem<engine::Input>();
    // The level the crew has this frame (the tap controller ran before us), one while nothing holds.
    const int level = std::max(1, SpeedLevelOf(gm.speedCooldown));
    // 1. A ripple at each tap, where the pointer is.
    if (input && input->PointerDown()) {
        const engine::GameObject* c = canvas.Get();
        if (const auto* cv = c ? c->GetComponent<engine::Canvas>() : nullptr)
            SpawnRipple(engine::PointerToCanvas(input->PointerPosition(), input->Viewport(), cv->size), level);
    }
    // 2. The meter: shown once the player has tapped, hidden in a sale and while the reminder shows
    //    (the tap controller, earlier in the frame, has set it).
    engine::GameObject* m = meter.Get();
    if (!m) return;
    const engine::GameObject* r = reminder.Get();
    const bool reminding = r && r->ActiveSelf();
    m->SetActive(gm.data->tapIndex > 0 && !gm.isSell && !reminding);
    if (!m->ActiveSelf()) return;
    for (int i = 0; i < 5; ++i)
        if (engine::GameObject* b = bars[size_t(i)].Get())
            if (auto* img = b->GetComponent<engine::Image>())
                img->color = i < level ? glm::mix(barLit, barTop, float(i) / 4.0f) : barDark;
    // 3. The flame: bigger with the level, flickering at the top two, when the crew raises dust.
    if (engine::GameObject* f = flame.Get()) {
        const float t = float(Time());
        const float flicker = level >= 4 ? 0.06f * engine::Sin(t * 23.0f) + 0.04f * engine::Sin(t * 37.0f) : 0.0f;
        const float s = 0.7f + 0.1f * float(level) + flicker;
        f->SetLocalScale({s, s, 1.0f});
        if (auto* img = f->GetComponent<engine::Image>()) img->color = glm::vec4(1.0f, 1.0f, 1.0f, level > 1 ? 1.0f : 0.55f);
    }
}

}  // namespace brick
