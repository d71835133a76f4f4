#pragma once
// Timed routines as C++20 coroutines:
//
//   engine::Routine Foo::Blink() { Hide(); co_await engine::Wait(0.5f); Show(); }
//   StartRoutine(*this, Blink());
//
// Starting one runs it at once up to its first wait. A wait resumes on a later frame: the first frame
// whose time has reached the wait's end. The scheduler owns the coroutine frame and destroys it when the
// routine ends or its owner goes away (see the lifecycle contract in component.h).
#include <algorithm>
#include "engine/core/toolchain.h"
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

class RoutineScheduler;

class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        uint32_t slot = 0;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();  // never started
    }
    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// co_await Wait(seconds)
struct Wait {
    explicit Wait(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

class RoutineScheduler {
public:
    ~RoutineScheduler();
    // Runs the routine up to its first wait. ownerEpoch ties it to its owner's activation (component.h).
    void Start(Routine routine, ComponentId owner, uint32_t ownerEpoch);
    // Resumes every waiting routine whose end has come and that began waiting before this frame.
    // stillOwned(owner, epoch) says whether the owner lives and is still in the same activation.
    template <class StillOwned>
    void Resume(double now, uint64_t frame, StillOwned&& stillOwned);
    void Clear();
    size_t Running() const { return running_; }

    // Called by Wait::await_suspend.
    void Suspend(uint32_t slot, float seconds);

private:
    struct Entry {
        Routine::Handle handle;
        ComponentId owner;
        uint32_t epoch = 0;
        double wakeTime = 0;
        uint64_t waitFrame = 0;  // frame in which the wait began
        uint64_t waitSeq = 0;    // order of waits, so resumption order is stable
        bool waiting = false;
        bool live = false;
    };
    void Finish(uint32_t slot);
    bool ResumeEntry(uint32_t slot);  // false when it finished

    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> due_;
    size_t running_ = 0;
    uint64_t waitSeq_ = 0;

public:
    double now = 0;       // set by the scene each frame before hooks
    uint64_t frame = 0;
};

template <class StillOwned>
void RoutineScheduler::Resume(double nowTime, uint64_t frameIndex, StillOwned&& stillOwned) {
    now = nowTime;
    frame = frameIndex;
    due_.clear();
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!e.live || !e.waiting) continue;
        // A routine whose owner went away ends here, whether or not its time has come.
        if (!stillOwned(e.owner, e.epoch)) {
            Finish(i);
            continue;
        }
        if (e.waitFrame < frameIndex && e.wakeTime <= nowTime + 1e-9) due_.push_back(i);
    }
    // Resume in the order the waits began, so two routines due together keep their order.
    std::sort(due_.begin(), due_.end(),
              [&](uint32_t a, uint32_t b) { return entries_[a].waitSeq < entries_[b].waitSeq; });
    for (uint32_t slot : due_) {
        Entry& e = entries_[slot];
        if (!e.live || !e.waiting) continue;
        if (!stillOwned(e.owner, e.epoch)) {
            Finish(slot);
            continue;
        }
        ResumeEntry(slot);
    }
}

}  // namespace engine
