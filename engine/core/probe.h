#pragma once
// Timing of the sections of a frame, for benchmarks and profiling. The engine reads no clock: whoever
// wants the figures (a benchmark) installs a probe that does. Without one a section costs a null test.
namespace engine {

enum class Section : int {
    Triggers,        // step (a): posing the colliders, the trigger world's step and the hooks
    Starts,          // steps (b) and (f)
    FrameHooks,      // step (c)
    TimersRoutines,  // step (d)
    Tweens,          // step (e)
    Navigation,      // step (g), all of it
    CrowdUpdate,     // inside navigation: the crowd's own update (steering, avoidance, integration)
    Destruction,     // step (h)
    Count
};

class SectionProbe {
public:
    virtual ~SectionProbe() = default;
    virtual void Begin(Section s) = 0;
    virtual void End(Section s) = 0;
};

// One frame-loop thread: a plain global is enough.
inline SectionProbe* sectionProbe = nullptr;
inline void SetSectionProbe(SectionProbe* probe) { sectionProbe = probe; }

class ProbeScope {
public:
    explicit ProbeScope(Section s) : section_(s) {
        if (sectionProbe) sectionProbe->Begin(s);
    }
    ~ProbeScope() {
        if (sectionProbe) sectionProbe->End(section_);
    }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    Section section_;
};

}  // namespace engine
