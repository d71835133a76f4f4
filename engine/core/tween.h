#pragma once
// Tweens on an object's transform, advanced once a frame in creation order (step (e)).
// Each has a duration, an easing, an optional delay and a completion callback that runs once, after the
// end value is set. A tween whose object is gone stops silently, without its callback. A Delay has no
// object: its callback runs when its time is up, whatever became of the objects around it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/handle.h"

namespace engine {

class Scene;
class GameObject;

// OutBack overshoots the end by about a tenth and settles back onto it.
enum class Ease { Linear, OutCubic, InCubic, OutBack };
// How a rotation reaches its Euler angles: the shorter way per axis, or by the whole difference from
// where the object stands (0 to 360 about y is one full turn, not none).
enum class RotateMode { Shortest, Full };
float ApplyEase(Ease ease, float t);

// A damped oscillation toward start + punch that ends exactly at the start value. With swingDecay 0
// the swings shrink linearly to nothing over the tween; with swingDecay d in (0, 1) the first swing
// goes the whole way to the punch and each later one d times as far as the one before.
glm::vec3 PunchOffset(glm::vec3 punch, float t, int vibrato, float elasticity, float swingDecay = 0.0f);
// Height of the jump arcs at progress t (0..1): numJumps arcs of the given height, 0 at both ends.
float JumpHeight(float power, int numJumps, float t);

class Tween {
public:
    enum class Kind { Move, Scale, Rotate, Punch, Jump, Delay };
    Tween& SetDelay(float seconds) {
        delay = seconds;
        return *this;
    }
    Tween& SetEase(Ease e) {
        ease = e;
        return *this;
    }
    // Punches: how much of each swing the next one keeps (see PunchOffset); 0 is the linear fade.
    Tween& SetSwingDecay(float perSwing) {
        swingDecay = perSwing;
        return *this;
    }
    Tween& OnComplete(std::function<void()> fn) {
        onComplete = std::move(fn);
        return *this;
    }
    void Kill() {
        killed = true;
        ++kills;
    }
    bool Done() const { return done || killed; }

    Kind kind = Kind::Move;
    ObjectId target;
    glm::vec3 from{0.0f}, to{0.0f};
    float duration = 0, delay = 0;
    double startTime = 0;
    Ease ease = Ease::Linear;
    RotateMode rotateMode = RotateMode::Shortest;
    float power = 0;
    int jumps = 1;
    int vibrato = 10;
    float elasticity = 1;
    float swingDecay = 0;
    bool begun = false;
    bool done = false;
    bool killed = false;
    std::function<void()> onComplete;
    // Kills anywhere, counted so the frame's pass can tell whether a callback killed a tween the pass had
    // already gone by (one frame-loop thread: a plain counter).
    static inline uint64_t kills = 0;
};

class TweenSystem {
public:
    explicit TweenSystem(Scene& scene) : scene_(scene) {}

    // World position to a point.
    Tween& Move(GameObject& o, glm::vec3 to, float duration);
    // Local scale to a vector.
    Tween& Scale(GameObject& o, glm::vec3 to, float duration);
    // World rotation to Euler angles (degrees), the shorter way per axis unless told otherwise.
    Tween& Rotate(GameObject& o, glm::vec3 eulerTo, float duration, RotateMode mode = RotateMode::Shortest);
    // Local scale punch toward start + punch, back to the start.
    Tween& PunchScale(GameObject& o, glm::vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
    // World position jump: numJumps arcs of height power, arriving exactly at the point.
    Tween& Jump(GameObject& o, glm::vec3 to, float power, int numJumps, float duration);
    // Nothing moves: the completion callback runs `duration` from now, in creation order with the others.
    Tween& Delay(float duration);

    void Advance(double now);
    // The tweens not known to be over: those still running and those killed since the last frame.
    size_t Count() const { return tweens_.size() - over_; }
    void Clear() {
        tweens_.clear();
        over_ = 0;
        ++clears_;
    }

private:
    Tween& Add(Tween::Kind kind, ObjectId target, glm::vec3 to, float duration);
    bool Apply(Tween& t, double now);  // true when finished
    Scene& scene_;
    // Finished and killed tweens are not taken out every frame (the oldest finish first and sit in front,
    // so every live one would move down each time): `over_` of them stay in the list, passed over, until
    // they are a quarter of it.
    std::vector<std::unique_ptr<Tween>> tweens_;
    size_t over_ = 0;
    uint64_t clears_ = 0;  // so Advance sees a Clear from inside a callback
};

}  // namespace engine
