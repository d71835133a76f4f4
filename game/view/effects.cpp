#include "game/view/scene_view_internal.h"

#include <algorithm>
#include <cmath>

namespace brick {

namespace {

// A card thrown out from `from` (sideways by `out`, upwards by `up`, metres a second at first), held back
// by the air (`drag` per second) and falling slowly (`fall`, metres a second squared).
glm::vec3 Thrown(glm::vec3 from, float angle, float out, float up, float age, float drag, float fall) {
    const float k = (1.0f - std::exp(-drag * age)) / drag;
    glm::vec3 p = from + glm::vec3(std::cos(angle) * out, up, std::sin(angle) * out) * k;
    p.y -= fall * age * age;
    return p;
}

}  // namespace

void SceneView::Impl::Particle(glm::vec3 p, float size, glm::vec4 c, bool additive, ParticleShape shape,
                                float rotation) {
    renderer.DrawParticle(p, size, c, additive, shape, rotation);
    ++stats.particles;
}

void SceneView::Impl::DrawSmoke(ParticleEffect& fx) {
    constexpr float kLife = 0.65f;
    Smoke& s = smoke[fx.Id().Key()];
    const double now = scene->Time();
    const glm::vec3 at = fx.Object().Position();
    // 1. Emit while playing, one puff per 1/rate of game time. 2. Age and drop old puffs. 3. Draw.
    if (fx.IsPlaying()) {
        const double step = 1.0 / double(std::max(fx.rate, 1.0f));
        if (s.emitted < 0.0 || s.emitted < now - 0.5) s.emitted = now - step;
        while (s.emitted + step <= now) {
            s.emitted += step;
            s.puffs.push_back({at, float(s.emitted), s.count++});
        }
    } else {
        s.emitted = -1.0;
    }
    std::erase_if(s.puffs, [&](const Puff& p) { return float(now) - p.birth > kLife; });
    for (const Puff& p : s.puffs) {
        const float age = float(now) - p.birth, k = age / kLife;
        const uint64_t seed = fx.Id().Key();
        const glm::vec3 drift((Hash01(seed, p.seed * 3) - 0.5f) * 0.8f, 0.9f, (Hash01(seed, p.seed * 3 + 1) - 0.5f) * 0.8f);
        Particle(p.pos + drift * age, 0.35f + 0.9f * k, glm::vec4(0.97f, 0.95f, 0.92f, 0.7f * (1.0f - k)), false);
    }
}

void SceneView::Impl::DrawBills(ParticleEffect& fx) {
    const float age = float(scene->Time()) - fx.PlayStart();
    if (!fx.IsPlaying() || age < 0.0f) return;
    const glm::vec3 c = fx.Object().Position();
    const uint64_t seed = fx.Id().Key();
    const float fade = glm::clamp((fx.duration - age) / 0.4f, 0.0f, 1.0f);
    if (age < 0.3f) Particle(c, 3.5f * (0.5f + age * 2.0f), glm::vec4(0.6f, 1.0f, 0.55f, 0.8f * (1.0f - age / 0.3f)), true);
    const int n = std::clamp(int(fx.rate * 0.45f), 12, 48);
    for (int i = 0; i < n; ++i) {
        const float a = Hash01(seed, uint32_t(i * 4)) * 2.0f * kPi;
        const float h = 2.0f + 3.5f * Hash01(seed, uint32_t(i * 4 + 1));
        const float up = 3.0f + 6.0f * Hash01(seed, uint32_t(i * 4 + 2));
        // Bills flutter: strong air drag, a slow fall.
        glm::vec3 p = Thrown(c, a, h, up, age, 2.2f, 1.6f);
        p.y = std::max(p.y, 0.05f);
        const float spin = Hash01(seed, uint32_t(i * 4 + 3)) * 6.0f + age * (3.0f + float(i % 5));
        Particle(p, 0.55f, glm::vec4(0.33f, 0.78f, 0.35f, fade), false, ParticleShape::Card, spin);
    }
}

void SceneView::Impl::DrawFire(ParticleEffect& fx) {
    const float age = float(scene->Time()) - fx.PlayStart();
    if (!fx.IsPlaying() || age < 0.0f) return;
    const glm::vec3 c = fx.Object().Position() + glm::vec3(0, 0.9f, 0);
    const uint64_t seed = fx.Id().Key();
    // 1. The fireball: grows fast, cools from yellow to red and fades. Blended flames keep their colour
    //    on the bright sand; a small additive core gives the flash.
    const float k = glm::clamp(age / 0.55f, 0.0f, 1.0f);
    if (k < 1.0f) {
        const glm::vec4 hot(1.0f, 0.72f, 0.15f, 1.0f), cool(0.93f, 0.25f, 0.06f, 1.0f);
        for (int i = 0; i < 7; ++i) {
            const float a = float(i) / 7.0f * 2.0f * kPi;
            const glm::vec3 off(std::cos(a) * 0.7f * k, 0.4f * std::sin(a * 2.0f) * k + 0.3f * k, std::sin(a) * 0.7f * k);
            glm::vec4 col = glm::mix(hot, cool, k);
            col.w = 0.95f * (1.0f - k * k);
            Particle(c + off, 1.1f + 1.8f * k, col, false);
        }
        Particle(c, 1.6f * (0.5f + k), glm::vec4(1.0f, 0.8f, 0.3f, 0.9f * (1.0f - k)), true);
    }
    // 2. A ring of flame along the ground, spreading out.
    const float rk = glm::clamp(age / 0.5f, 0.0f, 1.0f);
    if (rk < 1.0f)
        for (int i = 0; i < 18; ++i) {
            const float a = float(i) / 18.0f * 2.0f * kPi;
            const float r = 0.4f + 2.2f * (1.0f - (1.0f - rk) * (1.0f - rk));
            Particle(c + glm::vec3(std::cos(a) * r, -0.6f, std::sin(a) * r), 0.6f,
                     glm::vec4(1.0f, 0.45f, 0.08f, 1.0f - rk), false, ParticleShape::Disc);
        }
    // 3. Sparks: thrown up and out, falling back.
    for (int i = 0; i < 30; ++i) {
        const float life = 0.45f + 0.45f * Hash01(seed, uint32_t(i * 5));
        if (age > life) continue;
        const float a = Hash01(seed, uint32_t(i * 5 + 1)) * 2.0f * kPi;
        const float h = 2.5f + 4.0f * Hash01(seed, uint32_t(i * 5 + 2));
        const float up = 2.0f + 5.0f * Hash01(seed, uint32_t(i * 5 + 3));
        const glm::vec3 p = c + glm::vec3(std::cos(a) * h, up, std::sin(a) * h) * age + glm::vec3(0, -6.0f * age * age, 0);
        Particle(p, 0.18f, glm::vec4(1.0f, 0.78f, 0.2f, 1.0f - age / life), false, ParticleShape::Disc);
    }
    // 4. A little dark smoke once the flash is gone.
    if (age > 0.25f)
        for (int i = 0; i < 6; ++i) {
            const float sk = glm::clamp((age - 0.25f) / 0.75f, 0.0f, 1.0f);
            const float a = float(i) * 1.7f;
            Particle(c + glm::vec3(std::cos(a) * 0.8f, 0.5f + 1.2f * sk, std::sin(a) * 0.8f), 0.9f + 1.2f * sk,
                     glm::vec4(0.35f, 0.32f, 0.3f, 0.45f * (1.0f - sk)), false);
        }
}

void SceneView::Impl::DrawConfetti(ParticleEffect& fx) {
    const float age = float(scene->Time()) - fx.PlayStart();
    if (!fx.IsPlaying() || age < 0.0f) return;
    const glm::vec3 top = fx.Object().Position();
    const uint64_t seed = fx.Id().Key();
    const float fade = glm::clamp((fx.duration - age) / 0.5f, 0.0f, 1.0f);
    // 1. A flash over the roof.
    if (age < 0.25f) Particle(top, 4.0f * (0.4f + 2.4f * age), glm::vec4(1.0f, 0.95f, 0.7f, 0.85f * (1.0f - age / 0.25f)), true);
    // 2. Confetti: bright cards thrown up and out, slowed by the air, fluttering down as they spin.
    const glm::vec4 colours[6] = {{0.95f, 0.3f, 0.3f, 1}, {1.0f, 0.8f, 0.15f, 1}, {0.25f, 0.55f, 0.95f, 1},
                                  {0.3f, 0.8f, 0.4f, 1},  {0.95f, 0.45f, 0.8f, 1}, {1.0f, 1.0f, 1.0f, 1}};
    const int n = std::clamp(int(fx.rate * 0.8f), 24, 96);
    for (int i = 0; i < n; ++i) {
        const float a = Hash01(seed, uint32_t(i * 5)) * 2.0f * kPi;
        const float out = 2.5f + 5.0f * Hash01(seed, uint32_t(i * 5 + 1));
        const float up = 6.0f + 8.0f * Hash01(seed, uint32_t(i * 5 + 2));
        glm::vec3 p = Thrown(top, a, out, up, age, 2.6f, 1.3f);
        // The flutter: a little sway sideways as it falls.
        p.x += 0.3f * std::sin(age * 7.0f + float(i));
        p.y = std::max(p.y, 0.05f);
        const float spin = Hash01(seed, uint32_t(i * 5 + 3)) * 6.0f + age * (5.0f + float(i % 7));
        glm::vec4 c = colours[i % 6];
        c.w = fade;
        Particle(p, 0.32f, c, false, ParticleShape::Card, spin);
    }
    // 3. Sparkles twinkling around the roof for the first second.
    if (age < 1.3f)
        for (int i = 0; i < 14; ++i) {
            const float a = Hash01(seed, uint32_t(900 + i * 3)) * 2.0f * kPi;
            const float r = 1.5f + 3.5f * Hash01(seed, uint32_t(901 + i * 3));
            const float h = -1.0f + 4.0f * Hash01(seed, uint32_t(902 + i * 3));
            const float twinkle = std::max(0.0f, std::sin(age * 11.0f + float(i) * 1.7f));
            const float life = 1.0f - age / 1.3f;
            Particle(top + glm::vec3(std::cos(a) * r, h + age, std::sin(a) * r), 0.2f + 0.45f * twinkle,
                     glm::vec4(1.0f, 0.95f, 0.6f, life * twinkle), true, ParticleShape::Disc);
        }
    // 4. Dust rolling out from the building's foot as the scaffolding comes away.
    const float dk = glm::clamp(age / 1.1f, 0.0f, 1.0f);
    if (dk < 1.0f) {
        const glm::vec3 foot(top.x, 0.3f, top.z);
        for (int i = 0; i < 20; ++i) {
            const float a = float(i) / 20.0f * 2.0f * kPi + Hash01(seed, uint32_t(1000 + i)) * 0.3f;
            const float r = 3.0f + 4.0f * (1.0f - (1.0f - dk) * (1.0f - dk));
            Particle(foot + glm::vec3(std::cos(a) * r, 0.5f * dk, std::sin(a) * r), 1.4f + 1.8f * dk,
                     glm::vec4(0.93f, 0.86f, 0.72f, 0.55f * (1.0f - dk)), false);
        }
    }
}

void SceneView::Impl::DrawEffects() {
    for (ComponentId id : effects) {
        auto* fx = static_cast<ParticleEffect*>(scene->GetComponent(id));
        if (!fx || !fx->IsActiveAndEnabled()) continue;
        if (fx->style == "smoke")
            DrawSmoke(*fx);
        else if (fx->style == "bills")
            DrawBills(*fx);
        else if (fx->style == "fire")
            DrawFire(*fx);
        else if (fx->style == "confetti")
            DrawConfetti(*fx);
    }
}

}  // namespace brick
