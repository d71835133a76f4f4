#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

glm::vec4 UiRect::CanvasRect() const {
    const glm::vec3 p = Object().Position();
    const glm::vec3 s = Object().LossyScale();
    // A negative scale (an element flipped over) mirrors the element; its rectangle is the same.
    const glm::vec2 sz = size * glm::abs(glm::vec2(s.x, s.y));
    return {p.x - pivot.x * sz.x, p.y - pivot.y * sz.y, sz.x, sz.y};
}

ScreenLayout FitScreen(glm::ivec2 drawable, Insets insets, float widestAspect, float leastScale) {
    ScreenLayout s;
    s.drawable = glm::max(drawable, glm::ivec2(1));
    const glm::vec2 d(s.drawable);
    // 1. The view.
    int w = s.drawable.x;
    if (d.x / d.y > widestAspect) w = std::max(1, int(std::lround(d.y * widestAspect)));
    s.view = {(s.drawable.x - w) / 2, 0, w, s.drawable.y};
    // 2. The canvas.
    const glm::vec2 v(float(w), d.y);
    s.scale = std::max(std::min(v.x / kReferenceCanvas.x, v.y / kReferenceCanvas.y), 1e-4f);
    if (std::isfinite(leastScale)) s.scale = std::max(s.scale, std::min(leastScale, 1e4f));
    s.canvasSize = v / s.scale;
    // 3. The safe area. Insets come from outside (a web page's CSS): anything not a sane number is
    //    none, and no edge may take more than a third of the view. A side inset only counts as far as
    //    it reaches into the view.
    auto sane = [](float x, float limit) { return std::isfinite(x) ? std::clamp(x, 0.0f, limit) : 0.0f; };
    const float left = sane(insets.left - float(s.view.x), v.x / 3.0f);
    const float right = sane(insets.right - (d.x - float(s.view.x + w)), v.x / 3.0f);
    const float top = sane(insets.top, v.y / 3.0f), bottom = sane(insets.bottom, v.y / 3.0f);
    s.safeArea = glm::vec4(left, bottom, v.x - left - right, v.y - top - bottom) / s.scale;
    return s;
}

glm::vec2 PointerToCanvas(glm::vec2 pixels, glm::vec2 viewport, glm::vec2 canvasSize) {
    if (viewport.x <= 0 || viewport.y <= 0) return {0, 0};
    return {pixels.x / viewport.x * canvasSize.x, (1.0f - pixels.y / viewport.y) * canvasSize.y};
}

namespace {

// Every digit as the widest one: the width a number's text takes whatever its digits are.
std::string SteadyDigits(std::string_view text, const TextMeasure& measure, float size) {
    char widest = '0';
    float most = -1.0f;
    for (char c = '0'; c <= '9'; ++c)
        if (const float w = measure(std::string_view(&c, 1), size).x; w > most) {
            most = w;
            widest = c;
        }
    std::string s(text);
    for (char& c : s)
        if (c >= '0' && c <= '9') c = widest;
    return s;
}

void LayoutRow(GameObject& rowObject, const UiRow& row, const UiRect& rect, const TextMeasure& measure) {
    // 1. Each active child's width: its rectangle's, or for a text its steady measured width.
    struct Item {
        GameObject* object;
        UiRect* rect;
        Text* text;
        float width;
    };
    std::vector<Item> items;
    float fixed = 0.0f, texts = 0.0f;
    for (int i = 0; i < rowObject.ChildCount(); ++i) {
        GameObject* c = rowObject.Child(i);
        auto* r = c->GetComponent<UiRect>();
        if (!c->ActiveSelf() || !r) continue;
        auto* t = c->GetComponent<Text>();
        if (t && !t->worldSpace) {
            const float w = t->text.empty() ? 0.0f : measure(SteadyDigits(t->text, measure, t->fontSize), t->fontSize).x;
            items.push_back({c, r, t, w});
            texts += w;
        } else {
            items.push_back({c, r, nullptr, r->size.x});
            fixed += r->size.x;
        }
    }
    if (items.empty()) return;
    // 2. The texts shrink, together, until the row fits its rectangle.
    const float gaps = row.spacing * float(items.size() - 1);
    float fit = 1.0f;
    if (texts > 0.0f && fixed + gaps + texts > rect.size.x) fit = std::max(0.2f, (rect.size.x - fixed - gaps) / texts);
    // 3. Side by side from the left of the centred run; positions are the children's pivots.
    float total = gaps;
    for (Item& it : items) {
        if (it.text) {
            it.width *= fit;
            it.text->fitScale = fit;
            it.text->align = Text::Align::Left;
            // A label shrinks itself when its text passes 98 % of its box: this one already fits.
            it.rect->size.x = it.width / 0.98f;
        }
        total += it.width;
    }
    const float centre = (0.5f - rect.pivot.x) * rect.size.x;
    float x = centre - 0.5f * total;
    for (const Item& it : items) {
        glm::vec3 p = it.object->LocalPosition();
        p.x = x + it.rect->pivot.x * it.rect->size.x;
        it.object->SetLocalPosition(p);
        x += it.width + row.spacing;
    }
}

}  // namespace

void LayoutCanvas(GameObject& canvasObject, const ScreenLayout& screen, const TextMeasure& measure) {
    auto* canvas = canvasObject.GetComponent<Canvas>();
    if (!canvas) return;
    canvas->size = screen.canvasSize;
    canvas->safeArea = screen.safeArea;
    const glm::vec2 origin(screen.safeArea.x, screen.safeArea.y), extent(screen.safeArea.z, screen.safeArea.w);
    // Parents before children: a row reads its own place, set just before.
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        auto* r = o.GetComponent<UiRect>();
        if (r && r->anchored) {
            const glm::vec2 p = origin + r->anchor * extent + r->offset;
            o.SetPosition({p.x, p.y, o.Position().z});
        }
        if (auto* row = o.GetComponent<UiRow>(); row && r && measure) LayoutRow(o, *row, *r, measure);
        for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
    };
    walk(canvasObject);
}

glm::vec4 SubtreeRect(const GameObject& object) {
    glm::vec2 lo(1e30f), hi(-1e30f);
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        if (!o.ActiveInHierarchy()) return;
        if (const auto* r = o.GetComponent<UiRect>()) {
            const glm::vec4 rc = r->CanvasRect();
            lo = glm::min(lo, glm::vec2(rc.x, rc.y));
            hi = glm::max(hi, glm::vec2(rc.x + rc.z, rc.y + rc.w));
        }
        for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
    };
    walk(object);
    if (lo.x > hi.x) return glm::vec4(0.0f);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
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
