#pragma once
// What game time brings round, for the components that asked: repeating timers, timed routines and
// tweens. Step (d) of the frame runs the timers and routines whose time has come, step (e) the
// tweens (component.h). Each ends with its owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/core/tween.h"

namespace engine {

class ObjectStore;
class Scene;

class Scheduler {
public:
    // `time` is the scene's game time, read whenever a timer is set or run; `objects` tells whether a
    // timer's owner still exists.
    Scheduler(Scene& scene, const double& time, const ObjectStore& objects)
        : time_(time), objects_(objects), tweens_(scene) {}

    // Calls `fn` `delay` seconds from now, then every `period` seconds (once, for a period of 0), for
    // as long as `owner` exists.
    void InvokeRepeating(ComponentId owner, std::function<void()> fn, float delay, float period);
    // Every timer due by now, in the order of (due time, order of setting).
    void RunTimers();

    RoutineScheduler& Routines() { return routines_; }
    TweenSystem& Tweens() { return tweens_; }
    // Routines and tweens end (they may hold references into objects about to go).
    void EndRoutinesAndTweens() {
        routines_.Clear();
        tweens_.Clear();
    }

private:
    // A repeating timer lives in a pool; the queues hold small entries pointing at it, so ordering
    // them never moves a std::function.
    struct Timer {
        double start;
        float delay, period;
        int64_t k;  // at most 2^62, converted to and from double in one instruction each way
        ComponentId owner;
        std::function<void()> fn;
    };
    struct TimerEntry {
        double due;
        uint64_t seq;
        uint32_t timer;  // index into timerPool_
    };
    void NextGridPoint(Timer& timer, double& due) const;
    void QueueTimer(const TimerEntry& e);

    const double& time_;
    const ObjectStore& objects_;
    // The timers waiting, by due time. They fire in (due, seq) order, as one heap of them all would give
    // them; a heap of the ~700 a busy scene keeps (many timers of 0.1 s) cost ~440
    // instructions a call, ~50 calls a frame. So the next few seconds are a wheel of buckets a few
    // milliseconds wide, each sorted only when it falls due, and only what lies further out (or at times
    // too large for a bucket number) waits in a heap.
    static constexpr double kTimerBucketsPerSecond = 256.0;  // a power of two: the product is exact
    static constexpr int64_t kTimerBuckets = 1024;            // 4 s ahead; a power of two
    static constexpr double kTimerWheelEnd = 1e12;             // later dues: the heap
    std::vector<std::vector<TimerEntry>> timerWheel_ = std::vector<std::vector<TimerEntry>>(kTimerBuckets);
    int64_t timerCursor_ = 0;              // the first bucket that may hold a timer
    std::vector<TimerEntry> timerFar_;     // a binary heap by (due, seq)
    std::vector<TimerEntry> timerLate_;    // a heap: timers added while RunTimers runs, due in this run
    std::vector<TimerEntry> timersDue_;    // scratch of RunTimers: this frame's, in order
    bool runningTimers_ = false;
    std::vector<std::unique_ptr<Timer>> timerPool_;  // each on its own: a timer stays put while its call adds timers
    std::vector<uint32_t> freeTimers_;
    uint64_t timerSeq_ = 0;
    RoutineScheduler routines_;
    TweenSystem tweens_;
};

}  // namespace engine
