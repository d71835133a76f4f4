#include "engine/platform/frame_pacer.h"

namespace engine {

double FramePacer::Delay(double now) {
    if (period_ <= 0.0) return 0.0;
    // 1. The first frame starts the grid; every later one has the slot after the last.
    if (next_ < 0.0) {
        next_ = now;
        return 0.0;
    }
    next_ += period_;
    // 2. Overrun by a whole slot: start again from now, no sleep.
    if (now > next_) {
        next_ = now;
        return 0.0;
    }
    // 3. Late by less than a slot (a display that paces, a frame a little slow): no sleep, and the
    //    grid follows the frames; early: sleep to the slot. Half a millisecond is the clock's and the
    //    sleep's own slack.
    const double wait = next_ - now;
    if (wait < 0.0005) {
        next_ = now;
        return 0.0;
    }
    return wait;
}

}  // namespace engine
