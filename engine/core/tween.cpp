#include "engine/core/tween.h"
#include "engine/core/portable_math.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"

namespace engine {

float ApplyEase(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::OutCubic: {
            const float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::InCubic: return t * t * t;
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
            const float u = t - 1.0f;
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

namespace {

// The punch's swing, in line in the tween pass: the punches are the most tweens there, and the call was a
// fifth of a punch's own work.
[[gnu::always_inline]] inline glm::vec3 Swing(glm::vec3 punch, float t, int vibrato, float elasticity,
                                              float swingDecay) {
    if (t <= 0.0f || t >= 1.0f) return glm::vec3(0.0f);
    // vibrato half-swings whose amplitude decays to nothing; elasticity 1 lets each swing go as far past
    // the start as the one before went toward the punch, 0 only springs toward it.
    const float swings = float(std::max(1, vibrato));
    const float s = Sin(t * swings * glm::pi<float>());
    const float side = s >= 0.0f ? 1.0f : std::clamp(elasticity, 0.0f, 1.0f);
    if (swingDecay <= 0.0f) return punch * (s * side * (1.0f - t));
    // A bounce: each half-swing keeps its own height, a fixed part of the one before. Every half-swing
    // starts and ends at the start value, so the steps between them do not show.
    // Powers by products, the same to the bit on every platform.
    const int k = std::min(int(t * swings), vibrato);
    float decay = 1.0f;
    for (int i = 0; i < k; ++i) decay *= std::min(swingDecay, 1.0f);
    return punch * (s * side * decay);
}

}  // namespace

glm::vec3 PunchOffset(glm::vec3 punch, float t, int vibrato, float elasticity, float swingDecay) {
    return Swing(punch, t, vibrato, elasticity, swingDecay);
}

float JumpHeight(float power, int numJumps, float t) {
    const int n = std::max(1, numJumps);
    float f = t * float(n);
    f -= std::floor(f);
    if (t >= 1.0f) f = 0.0f;
    return power * 4.0f * f * (1.0f - f);
}

Tween& TweenSystem::Add(Tween::Kind kind, ObjectId target, glm::vec3 to, float duration) {
    auto t = std::make_unique<Tween>();
    t->kind = kind;
    t->target = target;
    t->to = to;
    t->duration = duration;
    t->startTime = scene_.Time();
    tweens_.push_back(std::move(t));
    return *tweens_.back();
}

Tween& TweenSystem::Move(GameObject& o, glm::vec3 to, float d) { return Add(Tween::Kind::Move, o.Id(), to, d); }
Tween& TweenSystem::Scale(GameObject& o, glm::vec3 to, float d) { return Add(Tween::Kind::Scale, o.Id(), to, d); }
Tween& TweenSystem::Rotate(GameObject& o, glm::vec3 to, float d, RotateMode mode) {
    Tween& t = Add(Tween::Kind::Rotate, o.Id(), to, d);
    t.rotateMode = mode;
    return t;
}
Tween& TweenSystem::Delay(float d) { return Add(Tween::Kind::Delay, ObjectId{}, glm::vec3(0.0f), d); }
Tween& TweenSystem::PunchScale(GameObject& o, glm::vec3 punch, float d, int vibrato, float elasticity) {
    Tween& t = Add(Tween::Kind::Punch, o.Id(), punch, d);
    t.vibrato = vibrato;
    t.elasticity = elasticity;
    return t;
}
Tween& TweenSystem::Jump(GameObject& o, glm::vec3 to, float power, int numJumps, float d) {
    Tween& t = Add(Tween::Kind::Jump, o.Id(), to, d);
    t.power = power;
    t.jumps = numJumps;
    return t;
}

bool TweenSystem::Apply(Tween& t, double now) {
    const double elapsed = now - t.startTime - double(t.delay);
    // Progress as the moving kinds measure it, so a Delay ends in the frame a tween of its length does.
    const auto progress = [&] {
        return t.duration <= 0.0f ? 1.0f : float(std::clamp(elapsed / double(t.duration), 0.0, 1.0));
    };
    if (t.kind == Tween::Kind::Delay) return elapsed >= -1e-9 && progress() >= 1.0f;
    GameObject* o = scene_.Get(t.target);
    if (!o) {
        t.killed = true;  // its object is gone: stop without the callback
        return true;
    }
    if (elapsed < -1e-9) return false;
    // 1. The start value is taken when the tween begins (after its delay).
    if (!t.begun) {
        t.begun = true;
        switch (t.kind) {
            case Tween::Kind::Move:
            case Tween::Kind::Jump: t.from = o->Position(); break;
            case Tween::Kind::Scale:
            case Tween::Kind::Punch: t.from = o->LocalScale(); break;
            case Tween::Kind::Rotate: {
                t.from = o->EulerAngles();
                // The shorter way per axis: a difference over 180 degrees goes the other way.
                if (t.rotateMode == RotateMode::Shortest)
                    for (int i = 0; i < 3; ++i) t.to[i] = t.from[i] + WrapAngle180(t.to[i] - t.from[i]);
                break;
            }
            case Tween::Kind::Delay: break;
        }
    }
    // 2. Progress, eased; the end value is set exactly.
    const float p = progress();
    const bool finished = p >= 1.0f;
    const float e = finished ? 1.0f : ApplyEase(t.ease, p);
    switch (t.kind) {
        case Tween::Kind::Move: o->SetPosition(finished ? t.to : glm::mix(t.from, t.to, e)); break;
        case Tween::Kind::Scale: o->SetLocalScale(finished ? t.to : glm::mix(t.from, t.to, e)); break;
        case Tween::Kind::Rotate: o->SetEulerAngles(finished ? t.to : glm::mix(t.from, t.to, e)); break;
        case Tween::Kind::Punch:
            o->SetLocalScale(finished ? t.from : t.from + Swing(t.to, p, t.vibrato, t.elasticity, t.swingDecay));
            break;
        case Tween::Kind::Jump: {
            glm::vec3 pos = finished ? t.to : glm::mix(t.from, t.to, e);
            if (!finished) pos.y += JumpHeight(t.power, t.jumps, p);
            o->SetPosition(pos);
            break;
        }
        case Tween::Kind::Delay: break;
    }
    return finished;
}

void TweenSystem::Advance(double now) {
    // Callbacks may add tweens: an index loop over the growing list. Count() stays what it was before
    // the pass until the pass is over, so a callback sees this frame's finished tweens still counted.
    const uint64_t clearsBefore = clears_, killsBefore = Tween::kills;
    size_t over = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = *tweens_[i];
        if (t.Done()) {
            ++over;
            if (t.killed && t.onComplete) t.onComplete = nullptr;  // killed since the last frame
            continue;
        }
        if (!Apply(t, now)) continue;
        ++over;
        if (t.killed) {
            t.onComplete = nullptr;  // what it holds goes now, as when the tween itself went
            continue;
        }
        t.done = true;
        if (t.onComplete) {
            auto fn = std::move(t.onComplete);
            fn();
        }
    }
    // 1. A callback that cleared the list, or killed a tween the pass had gone by, leaves a count this
    //    pass cannot know: every tween over is taken out now, as they always were.
    // 2. Otherwise the ones over stay until they are a quarter of the list.
    if (clears_ != clearsBefore || Tween::kills != killsBefore || over * 4 > tweens_.size()) {
        std::erase_if(tweens_, [](const std::unique_ptr<Tween>& t) { return t->Done(); });
        over_ = 0;
    } else {
        over_ = over;
    }
}

}  // namespace engine
