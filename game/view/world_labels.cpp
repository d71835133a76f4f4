#include "game/view/scene_view_internal.h"

#include <algorithm>
#include <cmath>

namespace brick {

namespace {

// The interface the popups keep off, by the names the scene gives it: the top group (the band starts
// under it), the upgrade panel (the band ends over it), and what may stand in the band between.
constexpr const char* kTopGroup[] = {"TopBar", "Progress", "MoneyDisplay", "SettingsButton"};
constexpr const char* kBottomGroup[] = {"UpgradePanel"};
constexpr const char* kInBand[] = {"SellButton", "TapTapTap", "TapToSpeedUp", "SpeedMeter", "Guide"};

template <size_t N>
bool Named(const std::string& name, const char* const (&names)[N]) {
    return std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; }) != std::end(names);
}

// A crowd of popups, 0 for a few and 1 for a big crew's shower of them.
float Crowd(size_t labels) { return std::clamp((float(labels) - 6.0f) / 30.0f, 0.0f, 1.0f); }

}  // namespace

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

void SceneView::Impl::LabelRoom() {
    // The free band (renderer canvas pixels, top-left origin): inside the safe area, under the top
    // group and over the panel, a few pixels in, and the rectangles of the interface inside it.
    spreader.keepOut.clear();
    const glm::vec2 screen = renderer.CanvasSize();
    glm::vec4 band(0.0f, 0.0f, screen.x, screen.y);
    GameObject* c = canvasObject.Get();
    const auto* canvas = c ? c->GetComponent<Canvas>() : nullptr;
    if (canvas) {
        // Scene canvas (bottom-left origin) to the renderer's.
        const auto toScreen = [&](glm::vec4 r) {
            return glm::vec4(r.x, canvasSize.y - (r.y + r.w), r.x + r.z, canvasSize.y - r.y) * uiScale;
        };
        const glm::vec4 safe = toScreen(canvas->safeArea);
        band = glm::vec4(std::max(band.x, safe.x), std::max(band.y, safe.y), std::min(band.z, safe.z),
                         std::min(band.w, safe.w));
        for (int i = 0; i < c->ChildCount(); ++i) {
            const GameObject& o = *c->Child(i);
            if (!o.ActiveInHierarchy()) continue;
            const std::string& name = o.Name();
            const bool top = Named(name, kTopGroup), bottom = Named(name, kBottomGroup), inBand = Named(name, kInBand);
            if (!top && !bottom && !inBand) continue;
            const glm::vec4 r = engine::SubtreeRect(o);
            if (r.z <= 0.0f || r.w <= 0.0f) continue;
            const glm::vec4 s = toScreen(r);
            if (top) band.y = std::max(band.y, s.w);
            if (bottom) band.w = std::min(band.w, s.y);
            if (inBand) spreader.keepOut.push_back(s);
        }
    }
    constexpr float kInset = 6.0f;
    spreader.bounds = band + glm::vec4(kInset, kInset, -kInset, -kInset);
}

// Money popups: when a big worker lays 27 bricks in a second, their labels would pile into one
// smear over the building. Each keeps its text and its point, pops in, and is nudged to a free spot
// nearby, inside the band between the top group and the panel and off the interface in it. A crowd
// of them is drawn smaller, fainter and for a shorter time, so the building stays in sight.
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
    // 1. How crowded: the more popups, the fainter and the sooner they fade, and the smaller (the
    //    total area of those still showing held to a share of the band).
    LabelRoom();
    const glm::vec4 band = spreader.bounds;
    const float crowd = Crowd(worldLabels.size());
    const float alpha = 1.0f - 0.3f * crowd;
    const float life = 1.0f - 0.45f * crowd;  // a popup alone shows for its whole second
    constexpr float kFade = 0.2f;
    shown.clear();
    float area = 0.0f;
    for (size_t i = 0; i < worldLabels.size(); ++i) {
        const WorldLabel& l = worldLabels[i];
        const float fade = std::clamp((life - l.age) / kFade, 0.0f, 1.0f);
        if (fade <= 0.0f) continue;
        shown.push_back({i, fade});
        const glm::vec2 m = renderer.MeasureText(l.text->text, l.size);
        area += m.x * m.y;
    }
    const float budget = 0.05f * std::max(band.z - band.x, 1.0f) * std::max(band.w - band.y, 1.0f);
    const float shrink = area > budget ? std::clamp(std::sqrt(budget / area), 0.45f, 1.0f) : 1.0f;
    // 2. Placed apart: each box as big as it is ever drawn (the pop-in's peak, the outline).
    spreader.crowdFloor = 1.0f;
    spreader.Begin();
    for (const ShownLabel& v : shown) {
        const WorldLabel& l = worldLabels[v.label];
        const float size = l.size * shrink;
        const glm::vec2 box = renderer.MeasureText(l.text->text, size * 1.1f) + glm::vec2(2.0f * std::max(2.0f, size * 0.12f));
        spreader.Add(l.object->Id().Key(), glm::vec2(renderer.WorldToCanvas(l.position)), box);
    }
    spreader.Solve();
    for (size_t i = 0; i < shown.size(); ++i) {
        const WorldLabel& l = worldLabels[shown[i].label];
        const float a = l.age;
        // Pop in: up past full size in a tenth of a second, then settle.
        const float pop = a < 0.1f ? 0.55f + 0.55f * (a / 0.1f) : a < 0.2f ? 1.1f - 0.1f * ((a - 0.1f) / 0.1f) : 1.0f;
        TextStyle s;
        s.size = l.size * shrink * pop;
        s.color = l.text->color;
        s.outlineColor = l.text->outline;
        s.color.w *= alpha * shown[i].fade;
        s.outlineColor.w *= alpha * shown[i].fade;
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
