#include "engine/ui/ui.h"

#include <algorithm>

namespace engine {

glm::vec4 UiRect::CanvasRect() const {
    const glm::vec3 p = Object().Position();
    const glm::vec3 s = Object().LossyScale();
    const glm::vec2 sz = size * glm::vec2(s.x, s.y);
    return {p.x - pivot.x * sz.x, p.y - pivot.y * sz.y, sz.x, sz.y};
}

glm::vec2 PointerToCanvas(glm::vec2 pixels, glm::vec2 viewport, glm::vec2 canvasSize) {
    if (viewport.x <= 0 || viewport.y <= 0) return {0, 0};
    return {pixels.x / viewport.x * canvasSize.x, (1.0f - pixels.y / viewport.y) * canvasSize.y};
}

void LayoutCanvas(GameObject& canvasObject, glm::vec2 viewport) {
    auto* canvas = canvasObject.GetComponent<Canvas>();
    if (!canvas) return;
    if (viewport.x > 0 && viewport.y > 0) canvas->size = {720.0f, 720.0f * viewport.y / viewport.x};
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (auto* r = o.GetComponent<UiRect>(); r && r->anchored) {
            const glm::vec2 p = r->anchor * canvas->size + r->offset;
            o.SetPosition({p.x, p.y, o.Position().z});
        }
        for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
    };
    walk(canvasObject);
}

namespace {

// Depth first, in drawing order; only active ray cast targets whose rectangle holds the point.
void CollectHits(GameObject& o, glm::vec2 point, std::vector<GameObject*>& hits) {
    if (!o.ActiveInHierarchy()) return;
    if (auto* r = o.GetComponent<UiRect>(); r && r->raycastTarget && r->Enabled()) {
        const glm::vec4 rc = r->CanvasRect();
        if (point.x >= rc.x && point.x <= rc.x + rc.z && point.y >= rc.y && point.y <= rc.y + rc.w) hits.push_back(&o);
    }
    for (int i = 0; i < o.ChildCount(); ++i) CollectHits(*o.Child(i), point, hits);
}

}  // namespace

std::vector<GameObject*> RaycastUi(Scene& scene, glm::vec2 point) {
    // Only what lies under a canvas; later elements draw on top, so the hits are reversed drawing order.
    std::vector<GameObject*> hits;
    for (GameObject* root : scene.Roots())
        if (root->ActiveInHierarchy() && root->GetComponent<Canvas>()) CollectHits(*root, point, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace engine
