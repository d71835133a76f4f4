#include "game/progression/completion_feedback_controller.h"

#include <algorithm>
#include <optional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/platform/haptics.h"
#include "engine/render/mesh.h"
#include "engine/render/scene_components.h"
#include "game/state/building_stage.h"
#include "engine/core/tween.h"
#include "game/state/game_manager.h"

namespace brick {

void CompletionFeedbackController::Celebrate(int stage) {
    engine::Scene& scene = GetScene();
    // 1. The reward on the button: the seven bills of this level.
    if (engine::Text* t = reward.Get()) {
        const std::optional<float> bill = MoneyPerBill(manager->data->sellIndex);
        t->text = bill ? "+" + engine::FormatPlain(7.0f * *bill) + "$" : std::string();
    }
    // 2. The burst over the roof: the top of the finished building's model where it has one (a headless
    //    world has no meshes), else a storey or two up.
    if (engine::GameObject* burst = scene.LoadTemplate(kBurst)) {
        const engine::GameObject* b = buildings[size_t(stage - 1)].Get();
        glm::vec3 at = b ? b->Position() + glm::vec3(0.0f, 4.0f, 0.0f) : glm::vec3(0.0f, 4.0f, 0.0f);
        if (b && b->ChildCount() > 0)
            if (const auto* mr = b->Child(0)->GetComponent<engine::MeshRenderer>())
                if (auto mesh = scene.GetResources().Load<engine::MeshData>(mr->mesh); mesh && !mesh->vertices.empty()) {
                    float top = 0.0f;
                    for (const engine::MeshVertex& v : mesh->vertices) top = std::max(top, v.position.y);
                    at = b->Child(0)->LocalToWorld() * glm::vec4(0.0f, top, 0.0f, 1.0f);
                }
        scene.Instantiate(*burst, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    // 3. The chime.
    if (engine::AudioSourceComponent* s = sound.Get(); s && !s->PlayNamed(kChime) && !chimeMissingLogged_) {
        engine::Log("sound clip \"{}\" is missing; playing nothing for it", kChime);
        chimeMissingLogged_ = true;
    }
    // 4. A thump in the hand, 5. the button pops in from nothing.
    if (auto* h = scene.GetSystem<engine::HapticsSystem>()) h->Pulse(kBuzz);
    poppedAt_ = Time();
}

void CompletionFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    engine::GameObject* sell = sellButton.Get();
    if (!sell) return;
    const auto* button = sell->GetComponent<engine::Button>();
    // Complete and not yet sold: the check shows the button, and the press locks it.
    const bool complete = sell->ActiveInHierarchy() && button && button->interactable && manager->isSell;
    if (complete && !wasComplete_)
        if (const std::optional<int> stage = StageOfLevel(manager->data->sellIndex)) Celebrate(*stage);
    wasComplete_ = complete;
    float s = 1.0f;
    if (poppedAt_ >= 0.0) {
        const float u = float(Time() - poppedAt_) / std::max(popSeconds, 1e-3f);
        if (u >= 1.0f || !sell->ActiveInHierarchy())
            poppedAt_ = -1.0;
        else
            s = std::max(engine::ApplyEase(engine::Ease::OutBack, std::clamp(u, 0.0f, 1.0f)), 0.0f);
    }
    if (sell->LocalScale() != glm::vec3(s, s, 1.0f)) sell->SetLocalScale({s, s, 1.0f});
}

}  // namespace brick
