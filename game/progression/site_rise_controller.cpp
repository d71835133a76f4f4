#include "game/progression/site_rise_controller.h"

#include <algorithm>

#include "engine/core/tween.h"
#include "game/state/game_manager.h"

namespace brick {

void SiteRiseController::SetLook(glm::vec3 scale) {
    // Children 2 and 3: the foundation slab and the scaffolding.
    engine::GameObject& elements = Object();
    for (int i = 2; i <= 3 && i < elements.ChildCount(); ++i)
        if (elements.Child(i)->LocalScale() != scale) elements.Child(i)->SetLocalScale(scale);
}

bool SiteRiseController::BuildingInTheAir() const {
    for (const engine::ObjectRef& ref : buildings) {
        const engine::GameObject* b = ref.Get();
        // At home a finished building has no parent; on its way it is the sale truck's, whose child 1
        // is the load point it lands on.
        if (!b || !b->ActiveInHierarchy() || !b->Parent() || b->Parent()->ChildCount() < 2) continue;
        if (b->Position().y > b->Parent()->Child(1)->Position().y + 0.02f) return true;
    }
    return false;
}

void SiteRiseController::OnEnable() {
    // Switched on in the middle of the routine that swaps the sites, before this frame is drawn: hidden
    // at once. A stage shown at load is simply there.
    if (!manager || !manager->isSell) return;
    shownAt_ = Time();
    risingSince_ = -1.0;
    SetLook(glm::vec3(0.0f));
}

void SiteRiseController::OnDisable() {
    shownAt_ = -1.0;
    SetLook(glm::vec3(1.0f));
}

void SiteRiseController::OnFrame() {
    if (shownAt_ < 0.0) return;
    const double now = Time();
    // 1. It waits for the sold building to land, 2. then springs up.
    if (risingSince_ < 0.0) {
        if (BuildingInTheAir() && now - shownAt_ < double(longestWait)) return;
        risingSince_ = now;
    }
    const float u = float(now - risingSince_) / std::max(riseSeconds, 1e-3f);
    if (u >= 1.0f) {
        shownAt_ = -1.0;
        SetLook(glm::vec3(1.0f));
        return;
    }
    SetLook(glm::vec3(1.0f, std::max(engine::ApplyEase(engine::Ease::OutBack, std::clamp(u, 0.0f, 1.0f)), 0.02f), 1.0f));
}

}  // namespace brick
