/*
 * Keeps coroutine frames in reusable slots and drives them from wait to wait: Start takes a frame
 * over and resumes it, co_await on a Wait comes back through the promise into Suspend, and Finish
 * destroys the frame.
 */
#include "engine/core/routine.h"

#include <cassert>

namespace engine {

void Wait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.scheduler->Suspend(p.slot, seconds);
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

void RoutineScheduler::Clear() {
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].live) Finish(i);
}

void RoutineScheduler::Start(Routine routine, ComponentId owner, uint32_t ownerEpoch) {
    Routine::Handle h = routine.Release();
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[slot];
    e = Entry{};
    e.handle = h;
    e.owner = owner;
    e.epoch = ownerEpoch;
    e.live = true;
    // Set before the first resume, because a Wait reached there finds its entry through the
    // promise.
    h.promise().scheduler = this;
    h.promise().slot = slot;
    ++running_;
    ResumeEntry(slot);
}

void RoutineScheduler::Suspend(uint32_t slot, float seconds) {
    Entry& e = entries_[slot];
    e.waiting = true;
    e.wakeTime = now + double(seconds);
    e.waitFrame = frame;
    e.waitSeq = ++waitSeq_;
}

bool RoutineScheduler::ResumeEntry(uint32_t slot) {
    // Cleared before the resume, since a new wait inside it sets the flag again.
    entries_[slot].waiting = false;
    Routine::Handle h = entries_[slot].handle;
    h.resume();  // may start other routines: entries_ can grow, so no references are held across it
    if (h.done()) {
        Finish(slot);
        return false;
    }
    return true;
}

void RoutineScheduler::Finish(uint32_t slot) {
    Entry& e = entries_[slot];
    assert(e.live);
    Routine::Handle h = e.handle;
    e.live = false;
    e.waiting = false;
    e.handle = nullptr;
    free_.push_back(slot);
    --running_;
    // Destroyed last, through the local copy: destructors in the frame may start a routine that
    // reuses this slot.
    if (h) h.destroy();
}

}  // namespace engine
