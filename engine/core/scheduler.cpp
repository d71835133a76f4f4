#include "engine/core/scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object_store.h"

namespace engine {

namespace {
bool Later(double dueA, uint64_t seqA, double dueB, uint64_t seqB) { return dueA != dueB ? dueA > dueB : seqA > seqB; }
}  // namespace

// The next call of a repeating timer: the first point of the grid start + delay + k * period after now,
// so a timer calls at most once a frame however long the frame was. One huge frame (1e17 s) would take
// as many steps of one period as it spans, so k jumps close to the answer first:
// 1. k at least one on, and at most two below the point where the grid passes now (the division rounds).
// 2. Step k up to the first grid point after now, exactly as one step at a time would end.
// 3. Where the game time is so large that the grid no longer moves between steps, the call simply
//    comes a period from now.
void Scheduler::NextGridPoint(Timer& t, double& due) const {
    const double base = t.start + double(t.delay), period = double(t.period), now = time_ + 1e-9;
    double k = double(t.k) + 1.0;
    const double q = (now - base) / period;
    constexpr double kMaxK = 4611686018427387904.0;  // 2^62: k stays a whole int64_t
    // A timer called on time is under two periods short of the next point, and q < k + 2 (k whole and
    // below 2^52, so k + 2 is exact) puts floor(q) - 1 at k or below: no jump, without the floor.
    if (!(k < 0x1p52 && q < k + 2.0)) {
        const double passed = std::floor(q) - 1.0;
        if (passed > k) k = std::min(passed, kMaxK);
    }
    t.k = int64_t(k);
    for (int step = 0; step < 8; ++step) {
        due = base + double(t.k) * period;
        if (due > now) return;
        ++t.k;
    }
    due = time_ + period;
}

void Scheduler::InvokeRepeating(ComponentId owner, std::function<void()> fn, float delay, float period) {
    uint32_t index;
    if (!freeTimers_.empty()) {
        index = freeTimers_.back();
        freeTimers_.pop_back();
        *timerPool_[index] = {time_, delay, period, 0, owner, std::move(fn)};
    } else {
        index = uint32_t(timerPool_.size());
        timerPool_.push_back(std::make_unique<Timer>(Timer{time_, delay, period, 0, owner, std::move(fn)}));
    }
    const TimerEntry e{time_ + double(delay), ++timerSeq_, index};
    // One added by a timer's call and due already fires in this same run, in its place in the order.
    if (runningTimers_ && e.due <= time_ + 1e-9) {
        timerLate_.push_back(e);
        std::push_heap(timerLate_.begin(), timerLate_.end(),
                       [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); });
        return;
    }
    QueueTimer(e);
}

inline void Scheduler::QueueTimer(const TimerEntry& e) {
    // Bucket numbers grow with the due time (a division and a floor never go down), so buckets taken in
    // turn, each sorted, come out in order. One whose bucket has passed waits in the first one left.
    if (e.due >= 0.0 && e.due < kTimerWheelEnd) {
        // The product is not negative here: its integer part is its floor.
        const int64_t bucket = std::max(int64_t(e.due * kTimerBucketsPerSecond), timerCursor_);
        if (bucket - timerCursor_ < kTimerBuckets) {
            timerWheel_[size_t(bucket & (kTimerBuckets - 1))].push_back(e);
            return;
        }
    }
    timerFar_.push_back(e);
    std::push_heap(timerFar_.begin(), timerFar_.end(),
                   [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); });
}

void Scheduler::RunTimers() {
    auto later = [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); };
    auto earlier = [](const TimerEntry& a, const TimerEntry& b) { return Later(b.due, b.seq, a.due, a.seq); };
    auto release = [this](uint32_t index) {
        timerPool_[index]->fn = nullptr;
        freeTimers_.push_back(index);
    };
    const double now = time_ + 1e-9;
    // 1. What is due, in order: the wheel's buckets up to now, each sorted, then the heap's, merged in.
    timersDue_.clear();
    const int64_t last = now < kTimerWheelEnd ? int64_t(std::floor(now * kTimerBucketsPerSecond))
                                              : timerCursor_ + kTimerBuckets;
    const int64_t end = std::min(last, timerCursor_ + kTimerBuckets - 1);
    for (int64_t b = timerCursor_; b <= end; ++b) {
        // In the order they were queued, which is mostly the firing order already: thousands of timers
        // made in one frame (a scene built at once) come round together.
        std::vector<TimerEntry>& bucket = timerWheel_[size_t(b & (kTimerBuckets - 1))];
        const size_t first = timersDue_.size();
        size_t kept = 0;
        for (const TimerEntry& e : bucket) {
            if (e.due <= now)
                timersDue_.push_back(e);
            else
                bucket[kept++] = e;
        }
        bucket.resize(kept);
        const auto from = timersDue_.begin() + std::ptrdiff_t(first);
        if (!std::is_sorted(from, timersDue_.end(), earlier)) std::sort(from, timersDue_.end(), earlier);
    }
    timerCursor_ = std::max(timerCursor_, std::min(last, int64_t(kTimerWheelEnd * kTimerBucketsPerSecond)));
    if (!timerFar_.empty() && timerFar_.front().due <= now) {
        const size_t middle = timersDue_.size();
        while (!timerFar_.empty() && timerFar_.front().due <= now) {
            std::pop_heap(timerFar_.begin(), timerFar_.end(), later);
            timersDue_.push_back(timerFar_.back());
            timerFar_.pop_back();
        }
        std::inplace_merge(timersDue_.begin(), timersDue_.begin() + std::ptrdiff_t(middle), timersDue_.end(), earlier);
    }
    // 2. Each call in turn, with those that calls add and that are due already taken in their place.
    runningTimers_ = true;
    for (size_t i = 0;;) {
        TimerEntry e;
        if (!timerLate_.empty() && (i == timersDue_.size() || earlier(timerLate_.front(), timersDue_[i]))) {
            std::pop_heap(timerLate_.begin(), timerLate_.end(), later);
            e = timerLate_.back();
            timerLate_.pop_back();
        } else if (i < timersDue_.size()) {
            e = timersDue_[i++];
        } else {
            break;
        }
        Timer& t = *timerPool_[e.timer];
        if (!objects_.GetComponent(t.owner)) {  // the timer ends with its component
            release(e.timer);
            continue;
        }
        t.fn();
        if (t.period > 0.0f) {
            // Straight back into the wheel: this run's calls were taken out of it above, so whatever
            // goes in now waits for a later run, and each bucket is put in (due, seq) order when due.
            NextGridPoint(t, e.due);
            QueueTimer(e);
        } else {
            release(e.timer);
        }
    }
    runningTimers_ = false;
}

}  // namespace engine
