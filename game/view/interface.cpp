#include "game/view/scene_view_internal.h"

#include <algorithm>
#include <cmath>

namespace brick {

namespace {

glm::vec4 Greyed(glm::vec4 c) {
    // Locked: a cool grey that keeps a trace of the colour, so the three buttons still read apart.
    const float l = Luma(c);
    return glm::vec4(glm::mix(glm::vec3(c), glm::vec3(0.66f, 0.69f, 0.74f) * (0.9f + 0.2f * l), 0.93f), c.w);
}

}  // namespace

ScreenRect SceneView::Impl::ToScreen(glm::vec4 rc, const UiContext& ctx) const {
    const glm::vec2 min = ctx.offset + glm::vec2(rc.x, rc.y) * ctx.scale;
    const glm::vec2 size = glm::vec2(rc.z, rc.w) * ctx.scale;
    return {{min.x * uiScale, (canvasSize.y - (min.y + size.y)) * uiScale}, size * uiScale};
}

float SceneView::Impl::ButtonScale(const Button& b, GameObject& o) const {
    const float t = float(scene->Time());
    float s = 1.0f;
    if (auto* a = o.GetComponent<Animator>())
        if (a->GetBool("isWorker") || a->GetBool("isMerge") || a->GetBool("isIncome"))
            s *= 1.0f + 0.03f * std::sin(t * 5.0f + float(o.Id().index));
    // Squash on press: a quick dip that springs back.
    const float u = t - b.pressTime;
    if (u >= 0.0f && u < 0.45f) s *= 1.0f - 0.13f * std::exp(-7.0f * u) * std::cos(16.0f * u);
    return s;
}

void SceneView::Impl::DrawImage(const Image& img, GameObject& o, const ScreenRect& r, const UiContext& ctx,
                                 bool isButton) {
    const glm::vec4 color = ctx.grey ? Greyed(img.color) : img.color;
    if (r.size.x <= 0.0f || r.size.y <= 0.0f || color.w <= 0.0f) return;
    const float radius = img.cornerRadius * ctx.scale * uiScale;
    if (!img.picture.empty()) {
        if (ImageId id = ImageFor(img.picture)) {
            // A round picture (the stage badge) sits on a white disc with a rim.
            if (img.cornerRadius > 0.0f && !isButton && img.picture != "bill") {
                RectStyle badge;
                badge.fill = glm::vec4(1.0f);
                badge.radius = radius;
                badge.borderWidth = 4.0f * uiScale;
                badge.borderColor = glm::vec4(0.95f, 0.62f, 0.19f, 1.0f);
                badge.shadowOffset = {0.0f, 4.0f * uiScale};
                renderer.DrawRoundedRect(r, badge);
                const glm::vec2 inset = r.size * 0.16f;
                renderer.DrawImage(id, {r.min + inset, r.size - 2.0f * inset}, ctx.grey ? Greyed(color) : color);
                return;
            }
            if (img.picture == "bill") {
                RectStyle shade;
                shade.fill = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
                shade.radius = 6.0f * uiScale;
                shade.shadowOffset = {0.0f, 5.0f * uiScale};
                shade.shadowColor = {0.0f, 0.1f, 0.0f, 0.35f};
                renderer.DrawRoundedRect(r, shade);
            }
            const bool fill = img.fillAmount < 1.0f;
            renderer.DrawImage(id, r, ctx.grey ? glm::vec4(0.92f, 0.92f, 0.94f, color.w) : color,
                               fill ? img.fillAmount : 1.0f, fill ? FillMode::Horizontal : FillMode::None);
            return;
        }
    }
    RectStyle s;
    s.fill = color;
    s.radius = radius;
    s.shadowColor.w = 0.0f;
    ScreenRect rect = r;
    if (o.Name() == "Slider") {
        // The progress fill: a glossy pill growing from the left.
        const float f = glm::clamp(img.fillAmount, 0.0f, 1.0f);
        if (f <= 0.0f) return;
        rect.size.x = std::max(rect.size.x * f, std::min(rect.size.x, 2.0f * radius));
        s.gloss = 0.9f;
    } else if (isButton) {
        s.borderWidth = 5.0f * uiScale;
        s.borderColor = glm::vec4(1.0f);
        s.gloss = 0.75f;
        s.shadowOffset = {0.0f, 10.0f * uiScale * ctx.scale};
        s.shadowBlur = 2.0f;
        s.shadowColor = glm::vec4(glm::vec3(color) * 0.55f, 0.95f);
    } else if (color.w > 0.6f && radius > 0.0f) {
        s.borderWidth = 3.0f * uiScale;
        s.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.9f);
        s.shadowColor = {0.0f, 0.0f, 0.0f, 0.2f};
        s.shadowOffset = {0.0f, 4.0f * uiScale};
    }
    renderer.DrawRoundedRect(rect, s);
}

void SceneView::Impl::DrawText(const Text& t, GameObject& o, const ScreenRect& r, const UiContext& ctx) {
    if (t.text.empty()) return;
    // The text scales with its object, as its rectangle does (a button shrinking away).
    float size = t.fontSize * t.fitScale * std::abs(o.LossyScale().y) * ctx.scale * uiScale;
    if (size < 1.0f) return;
    // Numbers never spill out of their box: shrink to fit.
    const glm::vec2 m = renderer.MeasureText(t.text, size);
    if (r.size.x > 0.0f && m.x > r.size.x * 0.98f) size *= r.size.x * 0.98f / m.x;
    TextStyle s;
    s.size = size;
    s.color = t.color;
    s.outlineColor = ctx.outline.w > 0.0f ? ctx.outline : t.outline;
    if (ctx.grey) s.outlineColor = glm::vec4(0.45f, 0.47f, 0.5f, 1.0f);
    s.outlineWidth = std::max(2.0f, size * 0.1f);
    glm::vec2 at = r.min + r.size * 0.5f;
    s.anchor = {0.5f, 0.5f};
    if (t.align == Text::Align::Left) {
        at.x = r.min.x;
        s.anchor.x = 0.0f;
    } else if (t.align == Text::Align::Right) {
        at.x = r.min.x + r.size.x;
        s.anchor.x = 1.0f;
    }
    renderer.DrawText(t.text, at, s);
}

// A tap's ring: grows fast and slows (ease-out), thins and fades; sparks fly out and fall away.
void SceneView::Impl::DrawRipple(const Ripple& rp, GameObject& o, const UiContext& ctx) {
    const float u = float(scene->Time() - rp.birth) / std::max(rp.duration, 1e-3f);
    if (u < 0.0f || u >= 1.0f) return;
    const glm::vec3 p = o.Position();
    const float grow = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
    const float radius = rp.radius * (0.25f + 0.75f * grow);
    const float fade = 1.0f - u * u;
    RectStyle ring;
    ring.fill = glm::vec4(glm::vec3(rp.color), rp.color.w * 0.18f * fade);
    ring.radius = radius * ctx.scale * uiScale;
    ring.borderWidth = std::max(1.5f, (7.0f - 5.0f * u)) * uiScale;
    ring.borderColor = glm::vec4(glm::vec3(rp.color), rp.color.w * fade);
    ring.shadowColor.w = 0.0f;
    renderer.DrawRoundedRect(ToScreen({p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius}, ctx), ring);
    for (int i = 0; i < rp.sparks; ++i) {
        const float a = (float(i) + 0.5f * Hash01(o.Id().Key(), uint32_t(i))) / float(rp.sparks) * 2.0f * kPi;
        const float d = radius * (0.9f + 0.5f * grow);
        const float s = 9.0f * (1.0f - u);
        if (s < 1.0f) continue;
        RectStyle dot;
        dot.fill = glm::vec4(1.0f, 0.9f, 0.45f, fade);
        dot.radius = 0.5f * s * ctx.scale * uiScale;
        dot.shadowColor.w = 0.0f;
        const glm::vec2 c(p.x + std::cos(a) * d, p.y + std::sin(a) * d);
        renderer.DrawRoundedRect(ToScreen({c.x - 0.5f * s, c.y - 0.5f * s, s, s}, ctx), dot);
    }
}

void SceneView::Impl::DrawUi(GameObject& o, UiContext ctx) {
    if (!o.ActiveInHierarchy()) return;
    const auto* rect = o.GetComponent<UiRect>();
    const glm::vec4 rc = rect ? rect->CanvasRect() : glm::vec4(o.Position().x, o.Position().y, 0.0f, 0.0f);
    const auto* button = o.GetComponent<Button>();
    if (button && rect) {
        const float s = ButtonScale(*button, o);
        const glm::vec2 c(rc.x + 0.5f * rc.z, rc.y + 0.5f * rc.w);
        ctx.offset += c * (1.0f - s) * ctx.scale;
        ctx.scale *= s;
        ctx.grey = ctx.grey || !button->interactable;
    }
    // The reason a grey button gives is read in its own colours (the tier's colour in "need 3").
    if (o.Name() == "Reason") ctx.grey = false;
    const ScreenRect r = ToScreen(rc, ctx);
    if (const auto* img = o.GetComponent<Image>(); img && img->Enabled()) {
        DrawImage(*img, o, r, ctx, button != nullptr);
        if (button) ctx.outline = glm::vec4(glm::vec3(img->color) * 0.5f, 1.0f);
    }
    if (const auto* t = o.GetComponent<Text>(); t && t->Enabled() && !t->worldSpace) DrawText(*t, o, r, ctx);
    if (const auto* rp = o.GetComponent<Ripple>(); rp && rp->Enabled()) DrawRipple(*rp, o, ctx);
    for (int i = 0; i < o.ChildCount(); ++i) DrawUi(*o.Child(i), ctx);
}

// A landscape window shows the game as a column with the backdrop beside it: the yard fades into the
// backdrop at the column's sides instead of stopping at a hard edge. Each fade is a picture of the
// backdrop's own gradient (as the renderer clears it beside the column), opaque at the edge.
void SceneView::Impl::DrawSideFades(const ScreenLayout& screen) {
    if (screen.view.z >= screen.drawable.x || screen.drawable.y <= 0) return;
    const glm::ivec3 key(screen.view.y, screen.view.w, screen.drawable.y);
    if (!sideFades[0] || key != sideFadeKey) {
        for (ImageId& id : sideFades)
            if (id) renderer.DestroyImage(id);
        constexpr int kW = 32, kH = 128;
        const engine::RendererConfig& rc = renderer.Config();
        for (int side = 0; side < 2; ++side) {
            std::vector<uint8_t> px(size_t(kW * kH * 4));
            for (int y = 0; y < kH; ++y) {
                // This row's height in the drawable, 0 at its bottom: the backdrop's colour there.
                const float at = float(screen.view.y) + (float(y) + 0.5f) / float(kH) * float(screen.view.w);
                const glm::vec3 c = glm::mix(rc.backdropBottom, rc.backdropTop, 1.0f - at / float(screen.drawable.y));
                for (int x = 0; x < kW; ++x) {
                    const float u = (float(x) + 0.5f) / float(kW);
                    const float in = side == 0 ? u : 1.0f - u;  // 0 at the column's edge
                    const float a = 1.0f - in * in * (3.0f - 2.0f * in);
                    uint8_t* o = &px[size_t((y * kW + x) * 4)];
                    o[0] = uint8_t(c.x * 255.0f + 0.5f);
                    o[1] = uint8_t(c.y * 255.0f + 0.5f);
                    o[2] = uint8_t(c.z * 255.0f + 0.5f);
                    o[3] = uint8_t(a * 255.0f + 0.5f);
                }
            }
            sideFades[size_t(side)] = renderer.CreateImage(kW, kH, px.data());
        }
        sideFadeKey = key;
    }
    const glm::vec2 canvas = renderer.CanvasSize();
    const float w = kSideFade * uiScale;
    renderer.DrawImage(sideFades[0], {{0.0f, 0.0f}, {w, canvas.y}});
    renderer.DrawImage(sideFades[1], {{canvas.x - w, 0.0f}, {w, canvas.y}});
}

void SceneView::Impl::DrawInterface(const ScreenLayout& screen) {
    GameObject* c = canvasObject.Get();
    if (!c || !c->ActiveInHierarchy()) {
        c = scene->FindWithTag("Canvas");
        canvasObject = c;
    }
    if (!c) return;
    // The renderer's canvas and the scene's follow the same rule, so one scene pixel is one
    // renderer pixel; the measure is in scene pixels.
    uiScale = renderer.CanvasSize().x / std::max(screen.canvasSize.x, 1.0f);
    engine::LayoutCanvas(*c, screen, [this](std::string_view text, float size) {
        return renderer.MeasureText(text, size * uiScale) / uiScale;
    });
    if (auto* canvas = c->GetComponent<Canvas>()) canvasSize = canvas->size;
    // The top bar's backdrop (the canvas's first child) fades out with the yard; the rest stays sharp.
    for (int i = 0; i < c->ChildCount(); ++i) {
        if (i == 1 || c->ChildCount() == 1) DrawSideFades(screen);
        DrawUi(*c->Child(i), UiContext{});
    }
}

}  // namespace brick
