#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace synth {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDt = 1.0 / kSampleRate;

// PCG32: tiny, fast and the same on every platform (the std distributions are not).
class Noise {
 public:
    explicit Noise(uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    // Uniform in [-1, 1).
    double Next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = static_cast<uint32_t>(old >> 59u);
        const uint32_t x = (shifted >> rot) | (shifted << ((32u - rot) & 31u));
        return (x >> 8) * (2.0 / 16777216.0) - 1.0;
    }

 private:
    uint64_t state_;
};

// Zero-delay-feedback state-variable filter: stays stable while its centre sweeps every sample.
class Svf {
 public:
    struct Out {
        double low, band, high;
    };
    Out Step(double in, double hz, double q) {
        const double g = std::tan(kPi * std::min(hz, 0.45 * kSampleRate) / kSampleRate);
        const double k = 1.0 / q;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = in - ic2_;
        const double v1 = a1 * ic1_ + a2 * v3;
        const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        // k * v1 is the band-pass with unity gain at the centre, whatever the Q.
        return {v2, k * v1, in - k * v1 - v2};
    }

 private:
    double ic1_ = 0.0, ic2_ = 0.0;
};

// A decaying sine partial whose pitch glides from `startHz` to `endHz` with time constant `glide`.
struct Partial {
    double startHz, endHz, glide, amp, decay;
};

double Decay(double t, double tau) { return std::exp(-t / tau); }

// Raised-cosine ramp from 0 at `from` to 1 at `to` (or down when from > to).
double Ramp(double t, double from, double to) {
    const double x = std::clamp((t - from) / (to - from), 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// Sums partials starting at `start` seconds into `out`.
void AddPartials(std::vector<double>& out, double start, const std::vector<Partial>& partials) {
    for (const Partial& p : partials) {
        double phase = 0.0;
        for (size_t i = static_cast<size_t>(start * kSampleRate); i < out.size(); ++i) {
            const double t = i * kDt - start;
            const double hz = p.endHz + (p.startHz - p.endHz) * Decay(t, p.glide);
            out[i] += p.amp * Decay(t, p.decay) * std::sin(phase);
            phase += 2.0 * kPi * hz * kDt;
        }
    }
}

// Each `factor` samples averaged into one (a gentle low-pass before the samples are thinned out): the
// clip at a fraction of the rate, where nothing above the new rate's half was made.
std::vector<double> Thinned(const std::vector<double>& x, size_t factor) {
    if (factor <= 1) return x;
    std::vector<double> out(x.size() / factor);
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < factor; ++k) sum += x[factor * i + k];
        out[i] = sum / double(factor);
    }
    return out;
}

// Last steps shared by the clips:
// 1. a gentle high-pass at 30 Hz removes any DC the noise left,
// 2. a short fade makes the last sample silent,
// 3. at `rate` (a whole fraction of the synthesis rate; a lower one keeps the page's download small, and
//    gets a millisecond's fade in),
// 4. scale so the loudest sample sits at `peakDb` dBFS,
// 5. round to 16 bit.
engine::PcmClip Finish(std::vector<double> x, double fadeSeconds, double peakDb, int rate = kSampleRate) {
    const double r = std::exp(-2.0 * kPi * 30.0 * kDt);
    double prevIn = 0.0, prevOut = 0.0;
    for (double& s : x) {
        const double y = s - prevIn + r * prevOut;
        prevIn = s;
        prevOut = y;
        s = y;
    }
    const double end = x.size() * kDt;
    for (size_t i = 0; i < x.size(); ++i) x[i] *= Ramp(i * kDt, end, end - fadeSeconds);
    // Thinned, the first sample would average in the attack: a millisecond's fade in keeps it silent.
    if (rate != kSampleRate)
        for (size_t i = 0; i < x.size() && i * kDt < 0.001; ++i) x[i] *= Ramp(i * kDt, 0.0, 0.001);
    x = Thinned(x, size_t(kSampleRate / rate));
    double peak = 0.0;
    for (double s : x) peak = std::max(peak, std::abs(s));
    const double gain = peak > 0.0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
    engine::PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = 1;
    clip.samples.reserve(x.size());
    for (double s : x) clip.samples.push_back(static_cast<int16_t>(std::lround(s * gain * 32767.0)));
    return clip;
}

}  // namespace

engine::PcmClip BrickClick() {
    constexpr double kLength = 0.075;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);

    // 1. The contact: band-passed noise around 4.5 kHz, a sub-millisecond rise and a 5 ms fall.
    Noise noise(0xB51C);
    Svf bright;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i * kDt;
        const double env = Ramp(t, 0.0, 0.0005) * Decay(t, 0.005);
        x[i] += 1.2 * env * bright.Step(noise.Next(), 4500.0, 0.9).band;
    }

    // 2. The knock: a few inharmonic partials like a small hard block, the lowest dropping slightly
    //    in pitch, which reads as "hit" rather than "beep". A quiet low partial gives it some clay.
    AddPartials(x, 0.0,
                {
                    {2150.0, 1900.0, 0.008, 0.80, 0.009},
                    {3450.0, 3400.0, 0.008, 0.50, 0.006},
                    {5700.0, 5600.0, 0.008, 0.30, 0.004},
                    {540.0, 450.0, 0.010, 0.30, 0.010},
                });
    return Finish(std::move(x), 0.008, -6.0);
}

engine::PcmClip BuildingJump() {
    constexpr double kLength = 0.80;
    constexpr double kThumpAt = 0.50;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);

    // 1. The whoosh: noise through a band-pass whose centre rises from 250 Hz to 3.2 kHz as the
    //    building lifts, swelling in and cut off just as it lands.
    Noise noise(0x7A3B);
    Svf sweep;
    for (size_t i = 0; i < static_cast<size_t>((kThumpAt + 0.02) * kSampleRate); ++i) {
        const double t = i * kDt;
        const double hz = 250.0 * std::pow(3200.0 / 250.0, std::min(t / kThumpAt, 1.0));
        const double env = std::pow(std::min(t / kThumpAt, 1.0), 1.5) * Ramp(t, kThumpAt + 0.02, kThumpAt - 0.06);
        x[i] += 2.2 * env * sweep.Step(noise.Next(), hz, 1.6).band;
    }

    // 2. The thump: a sine dropping from 130 to 48 Hz, plus a 2nd harmonic and a ~200 Hz body so it
    //    still reads on a phone speaker that cannot play the fundamental.
    AddPartials(x, kThumpAt,
                {
                    {130.0, 48.0, 0.030, 1.00, 0.090},
                    {260.0, 96.0, 0.030, 0.50, 0.050},
                    {210.0, 185.0, 0.020, 0.50, 0.060},
                });

    // 3. The impact itself: a brief burst of low-passed noise on the landing.
    Svf dull;
    for (size_t i = static_cast<size_t>(kThumpAt * kSampleRate); i < x.size(); ++i) {
        const double t = i * kDt - kThumpAt;
        x[i] += 0.8 * Ramp(t, 0.0, 0.001) * Decay(t, 0.012) * dull.Step(noise.Next(), 1200.0, 0.7).low;
    }
    return Finish(std::move(x), 0.040, -3.0);
}

engine::PcmClip CompleteChime() {
    constexpr double kLength = 1.3;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // 1. Four notes up a major chord, each a small bell: the note, its inharmonic 2.76 and 5.4 partials
    //    dying faster, so each strike is bright and the ring under it warm.
    const double notes[4] = {1046.5, 1318.5, 1568.0, 2093.0};
    const double at[4] = {0.0, 0.075, 0.15, 0.25};
    for (int n = 0; n < 4; ++n) {
        const double f = notes[n], loud = n == 3 ? 1.0 : 0.8;
        AddPartials(x, at[n],
                    {
                        {f, f, 1.0, 0.60 * loud, n == 3 ? 0.55 : 0.3},
                        {2.76 * f, 2.76 * f, 1.0, 0.22 * loud, 0.12},
                        {std::min(5.4 * f, 10000.0), std::min(5.4 * f, 10000.0), 1.0, 0.10 * loud, 0.05},
                    });
    }
    // 2. A soft strike on each note: a millisecond of filtered noise.
    Noise noise(0xC41E);
    Svf strike;
    for (double start : at)
        for (size_t i = static_cast<size_t>(start * kSampleRate); i < x.size(); ++i) {
            const double t = i * kDt - start;
            if (t > 0.02) break;
            x[i] += 0.25 * Ramp(t, 0.0, 0.0008) * Decay(t, 0.003) * strike.Step(noise.Next(), 6000.0, 0.8).band;
        }
    return Finish(std::move(x), 0.15, -6.0, kEffectRate);
}

engine::PcmClip CashPing() {
    constexpr double kLength = 0.25;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // 1. The paper: a quick flick of band-passed noise.
    Noise noise(0xCA54);
    Svf paper;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i * kDt;
        x[i] += 0.6 * Ramp(t, 0.0, 0.002) * Decay(t, 0.012) * paper.Step(noise.Next(), 3000.0, 1.2).band;
    }
    // 2. The ping, a moment later: the inharmonic partials of a small coin, bright and short.
    AddPartials(x, 0.012,
                {
                    {2637.0, 2637.0, 1.0, 0.50, 0.07},
                    {4210.0, 4210.0, 1.0, 0.30, 0.045},
                    {6520.0, 6520.0, 1.0, 0.18, 0.03},
                });
    return Finish(std::move(x), 0.03, -9.0, kEffectRate);
}

engine::PcmClip ButtonPop() {
    constexpr double kLength = 0.045;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // A sine falling quickly in pitch (a bubble's pop), with a touch of its octave.
    AddPartials(x, 0.0,
                {
                    {1400.0, 650.0, 0.008, 1.0, 0.012},
                    {2800.0, 1300.0, 0.008, 0.25, 0.006},
                });
    return Finish(std::move(x), 0.006, -12.0, kEffectRate);
}

engine::PcmClip PurchaseKaching() {
    constexpr double kLength = 0.42;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // 1. Two coin pings, the second a fourth above the first.
    for (const auto& [at, f] : {std::pair{0.0, 2093.0}, std::pair{0.07, 2793.0}})
        AddPartials(x, at,
                    {
                        {f, f, 1.0, 0.55, 0.09},
                        {f * 2.02, f * 2.02, 1.0, 0.25, 0.05},
                        {f * 3.1, f * 3.1, 1.0, 0.12, 0.03},
                    });
    // 2. The register's bell under them, ringing a little longer.
    AddPartials(x, 0.07, {{1568.0, 1568.0, 1.0, 0.35, 0.16}, {3920.0, 3920.0, 1.0, 0.1, 0.07}});
    // 3. The drawer: a soft low knock at the start.
    AddPartials(x, 0.0, {{220.0, 160.0, 0.02, 0.35, 0.03}});
    return Finish(std::move(x), 0.05, -6.0, kEffectRate);
}

engine::PcmClip RefusedBonk() {
    constexpr double kLength = 0.2;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // Two low notes a tone apart, stepping down, each with its odd harmonics a little (hollow, woody).
    for (const auto& [at, f] : {std::pair{0.0, 233.0}, std::pair{0.085, 196.0}})
        AddPartials(x, at,
                    {
                        {f, f * 0.97, 0.05, 0.8, 0.05},
                        {3.0 * f, 2.9 * f, 0.05, 0.2, 0.025},
                        {5.0 * f, 4.8 * f, 0.05, 0.08, 0.015},
                    });
    return Finish(std::move(x), 0.03, -10.0, kEffectRate);
}

engine::PcmClip MergePop() {
    constexpr double kLength = 0.7;
    constexpr double kPopAt = 0.32;
    std::vector<double> x(static_cast<size_t>(kLength * kSampleRate), 0.0);
    // 1. The whoosh: noise through a band-pass rising from 400 Hz to 5 kHz, swelling into the pop.
    Noise noise(0x3E26);
    Svf sweep;
    for (size_t i = 0; i < static_cast<size_t>((kPopAt + 0.01) * kSampleRate); ++i) {
        const double t = i * kDt, k = std::min(t / kPopAt, 1.0);
        const double hz = 400.0 * std::pow(5000.0 / 400.0, k);
        x[i] += 1.6 * k * k * Ramp(t, kPopAt + 0.01, kPopAt - 0.03) * sweep.Step(noise.Next(), hz, 2.0).band;
    }
    // 2. The pop: a round tone dropping an octave, with a body under it.
    AddPartials(x, kPopAt,
                {
                    {900.0, 420.0, 0.02, 1.0, 0.06},
                    {180.0, 120.0, 0.03, 0.6, 0.08},
                });
    // 3. The sparkle: a few high bell notes, quick and soft.
    const double sparkle[4] = {3136.0, 3951.0, 4699.0, 5274.0};
    for (int k = 0; k < 4; ++k)
        AddPartials(x, kPopAt + 0.05 + 0.045 * k, {{sparkle[k], sparkle[k], 1.0, 0.18, 0.08}});
    return Finish(std::move(x), 0.06, -6.0, kEffectRate);
}

namespace {

// A struck note of a few partials (ratio to the note, level, decay), written into a looping buffer: a
// note that rings past the end goes on at the start, so the loop has no seam.
struct Overtone {
    double ratio, amp, decay;
};
void AddNote(std::vector<double>& loop, double start, double hz, double level, const std::vector<Overtone>& tones) {
    const size_t n = loop.size();
    for (const Overtone& o : tones) {
        const double life = 7.0 * o.decay;  // down to a thousandth
        const size_t count = static_cast<size_t>(life * kSampleRate);
        const size_t first = static_cast<size_t>(start * kSampleRate);
        const double step = 2.0 * kPi * hz * o.ratio * kDt;
        for (size_t i = 0; i < count; ++i) {
            const double t = i * kDt;
            loop[(first + i) % n] += level * o.amp * Ramp(t, 0.0, 0.004) * Decay(t, o.decay) * std::sin(step * double(i));
        }
    }
}

double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

}  // namespace

engine::PcmClip MusicLoop() {
    constexpr double kBeat = 0.5;  // 120 a minute
    constexpr int kBars = 4;
    const double length = kBars * 4 * kBeat;
    std::vector<double> x(static_cast<size_t>(length * kSampleRate), 0.0);
    // The chords by their roots (semitones from A4) and whether they are minor.
    struct Chord {
        int root;
        bool minor;
    };
    const Chord chords[kBars] = {{-9, false}, {-2, false}, {0, true}, {-4, false}};
    const std::vector<Overtone> pluck = {{1.0, 1.0, 0.22}, {2.0, 0.35, 0.09}, {3.0, 0.12, 0.05}};
    const std::vector<Overtone> marimba = {{1.0, 1.0, 0.16}, {4.0, 0.18, 0.03}, {10.0, 0.04, 0.01}};
    const std::vector<Overtone> bell = {{1.0, 1.0, 0.45}, {2.76, 0.25, 0.15}, {4.1, 0.06, 0.06}};
    // The tune over two bars, in eighths: degrees of the scale (0 = C5), -1 a rest.
    const int tune[16] = {4, -1, 2, 4, 7, -1, 4, -1, 5, 4, 2, -1, 0, -1, 2, -1};
    const int major[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int bar = 0; bar < kBars; ++bar) {
        const double at = bar * 4 * kBeat;
        const Chord c = chords[bar];
        const int third = c.minor ? 3 : 4;
        // 1. The bass: the root on the first and third beats, the fifth on the fourth's off-beat.
        const double root = NoteHz(c.root - 24);
        AddNote(x, at, root, 0.55, pluck);
        AddNote(x, at + 2 * kBeat, root, 0.5, pluck);
        AddNote(x, at + 3.5 * kBeat, root * 1.5, 0.35, pluck);
        // 2. The marimba breaks the chord up and down in eighths.
        const int pattern[8] = {0, third, 7, third, 12, 7, third, 7};
        for (int e = 0; e < 8; ++e) AddNote(x, at + e * 0.5 * kBeat, NoteHz(c.root - 12 + pattern[e]), 0.22, marimba);
        // 3. The bell tune, every bar's half of it, softer in the last bar.
        for (int e = 0; e < 8; ++e) {
            const int degree = tune[(bar % 2) * 8 + e];
            if (degree < 0) continue;
            AddNote(x, at + e * 0.5 * kBeat, NoteHz(3 + major[degree % 7] + 12 * (degree / 7)), bar == kBars - 1 ? 0.12 : 0.18, bell);
        }
        // 4. Soft drums: a round kick on the first and third beats, a shaker on every eighth.
        for (int k : {0, 2}) AddNote(x, at + k * kBeat, 70.0, 0.5, {{1.0, 1.0, 0.07}, {1.5, 0.3, 0.04}});
    }
    Noise noise(0x5A4E);
    Svf shaker;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = std::fmod(i * kDt, 0.5 * kBeat);
        const double accent = std::fmod(i * kDt, kBeat) < 0.5 * kBeat ? 0.6 : 1.0;
        x[i] += 0.07 * accent * Ramp(t, 0.0, 0.003) * Decay(t, 0.025) * shaker.Step(noise.Next(), 4200.0, 1.2).band;
    }
    // 5. Down to a quarter of the rate (nothing above the new rate's half was made), to the level.
    const std::vector<double> half = Thinned(x, size_t(kSampleRate / kMusicRate));
    double peak = 0.0;
    for (double v : half) peak = std::max(peak, std::abs(v));
    const double gain = peak > 0.0 ? std::pow(10.0, -23.0 / 20.0) / peak : 0.0;
    engine::PcmClip clip;
    clip.sampleRate = kMusicRate;
    clip.channels = 1;
    clip.samples.reserve(half.size());
    for (double v : half) clip.samples.push_back(static_cast<int16_t>(std::lround(v * gain * 32767.0)));
    return clip;
}

}  // namespace synth
