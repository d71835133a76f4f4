#include "game/view/scene_view_internal.h"

#include <algorithm>
#include <cmath>

namespace brick {

void SceneView::Impl::CollectWorldLabel(const Text& t, GameObject& o) {
    if (t.text.empty()) return;
    const glm::vec3 p = o.Position();
    const float depth = glm::dot(p - camera.position, camera.Forward());
    if (depth <= camera.nearZ) return;
    // The label's world height (font size / 100) seen from here, in canvas pixels.
    const float canvasH = renderer.CanvasSize().y;
    const float worldH = t.fontSize / 100.0f * std::abs(o.LossyScale().y);
    const float px = worldH * canvasH * 0.5f / (std::tan(camera.fovY * 0.5f) * depth);
    if (px < 4.0f) return;
    const uint64_t key = o.Id().Key();
    const double now = scene->Time();
    const double birth = labelBirth.try_emplace(key, now).first->second;
    worldLabels.push_back({&t, &o, p, std::min(px * 1.6f, 72.0f), float(now - birth)});
}

// Money popups: when a big worker lays 27 bricks in a second, their labels would pile into one
// smear. Each keeps its text and its point, pops in, and is nudged to a free spot nearby; a crowd
// of them is drawn a little smaller.
void SceneView::Impl::DrawWorldLabels() {
    worldLabels.clear();
    // Labels float at the top of the tree (money popups); bricks and crew sit deeper and are skipped.
    scene->ForEachObject([&](GameObject& o) {
        if (o.Parent() || !o.ActiveInHierarchy()) return;
        if (auto* t = o.GetComponent<Text>(); t && t->worldSpace && t->Enabled()) CollectWorldLabel(*t, o);
        for (int i = 0; i < o.ChildCount(); ++i) {
            GameObject* c = o.Child(i);
            if (!c->ActiveInHierarchy()) continue;
            if (auto* t = c->GetComponent<Text>(); t && t->worldSpace && t->Enabled()) CollectWorldLabel(*t, *c);
        }
    });
    spreader.Begin();
    const glm::vec2 screen = renderer.CanvasSize();
    spreader.bounds = {0.0f, 0.0f, screen.x, screen.y};
    for (const WorldLabel& l : worldLabels)
        spreader.Add(l.object->Id().Key(), glm::vec2(renderer.WorldToCanvas(l.position)),
                     renderer.MeasureText(l.text->text, l.size));
    spreader.Solve();
    for (size_t i = 0; i < worldLabels.size(); ++i) {
        const WorldLabel& l = worldLabels[i];
        // Pop in: up past full size in a tenth of a second, then settle.
        const float a = l.age;
        const float pop = a < 0.1f ? 0.55f + 0.55f * (a / 0.1f) : a < 0.2f ? 1.1f - 0.1f * ((a - 0.1f) / 0.1f) : 1.0f;
        TextStyle s;
        s.size = l.size * spreader.Scale() * pop;
        s.color = l.text->color;
        s.outlineColor = l.text->outline;
        s.outlineWidth = std::max(2.0f, s.size * 0.11f);
        s.anchor = {0.5f, 0.5f};
        const glm::vec2 at = glm::vec2(renderer.WorldToCanvas(l.position));
        renderer.DrawWorldText(l.text->text, l.position, s, spreader.Centre(i) - at);
    }
    // Forget the labels that are gone.
    if (labelBirth.size() > 2 * worldLabels.size() + 16) {
        std::unordered_map<uint64_t, double> alive;
        for (const WorldLabel& l : worldLabels) alive[l.object->Id().Key()] = labelBirth[l.object->Id().Key()];
        labelBirth.swap(alive);
    }
}

}  // namespace brick
