#pragma once
// At most `hz` frames a second where nothing else paces the loop (vsync off, or absent as under a
// virtual display): a phone's battery pays for every frame nobody can see. Frames are given slots on
// an even grid, start + k / hz, and the loop sleeps until its next slot, so the frames come evenly
// rather than in a rush and a wait. A frame that comes late (a slow frame, or a display that already
// paces at that rate) gets no sleep; one that overruns a whole slot starts a new grid instead of
// hurrying to catch up. Pure arithmetic on the caller's clock: the caller sleeps.
namespace engine {

class FramePacer {
public:
    explicit FramePacer(double hz = 60.0) : period_(hz > 0.0 ? 1.0 / hz : 0.0) {}

    // Called once a frame, after it was shown, with the clock in seconds; returns how long to sleep.
    double Delay(double now);
    double Period() const { return period_; }

private:
    double period_;
    double next_ = -1.0;  // the next slot; < 0 before the first frame
};

}  // namespace engine
