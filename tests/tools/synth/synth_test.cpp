#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9)); }

double PeakDb(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return Db(peak / 32768.0);
}

double RmsDb(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += (s[i] / 32768.0) * (s[i] / 32768.0);
    return Db(std::sqrt(sum / double(to - from)));
}

// Zero crossings per second over half: a rough "main frequency" of a window.
double CrossingHz(const std::vector<int16_t>& s, double fromSec, double toSec, double rate = synth::kSampleRate) {
    const size_t from = size_t(fromSec * rate), to = size_t(toSec * rate);
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / 2.0 / (toSec - fromSec);
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Level {
    const char* name;
    engine::PcmClip (*make)();
    double minMs, maxMs, peakLo, peakHi, rmsLo, rmsHi;
};

TEST(Synth, ClipsAreShortCleanAndAtTheirLevels) {
    const Level levels[] = {
        {"brick", synth::BrickClick, 60, 90, -6.5, -5.5, -30, -20},
        {"jump", synth::BuildingJump, 750, 850, -3.5, -2.5, -26, -17},
        {"chime", synth::CompleteChime, 1200, 1400, -6.5, -5.5, -30, -16},
        {"cash", synth::CashPing, 200, 300, -9.5, -8.5, -40, -20},
        {"button", synth::ButtonPop, 30, 60, -12.5, -11.5, -40, -18},
        {"purchase", synth::PurchaseKaching, 350, 450, -6.5, -5.5, -34, -14},
        {"refused", synth::RefusedBonk, 150, 250, -10.5, -9.5, -40, -16},
        {"merge", synth::MergePop, 600, 800, -6.5, -5.5, -34, -14},
    };
    for (const Level& l : levels) {
        const engine::PcmClip c = l.make();
        EXPECT_TRUE(c.sampleRate == 44100 || c.sampleRate == synth::kEffectRate) << l.name;
        EXPECT_EQ(c.channels, 1) << l.name;
        EXPECT_GE(c.Seconds() * 1000.0, l.minMs) << l.name;
        EXPECT_LE(c.Seconds() * 1000.0, l.maxMs) << l.name;
        EXPECT_GE(PeakDb(c.samples), l.peakLo) << l.name;
        EXPECT_LE(PeakDb(c.samples), l.peakHi) << l.name;
        EXPECT_GE(RmsDb(c.samples), l.rmsLo) << l.name;
        EXPECT_LE(RmsDb(c.samples), l.rmsHi) << l.name;
        // Starts and ends silent, so back-to-back plays do not click at the seams.
        EXPECT_LE(std::abs(int(c.samples.front())), 64) << l.name;
        EXPECT_LE(std::abs(int(c.samples.back())), 64) << l.name;
        double mean = 0.0;
        for (int16_t v : c.samples) mean += v / 32768.0;
        EXPECT_LT(std::abs(mean / c.samples.size()), 0.005) << l.name << " has a DC offset";
    }
}

TEST(Synth, ClicksAreBrightAndTheJumpRisesThenThumps) {
    const engine::PcmClip brick = synth::BrickClick();
    EXPECT_GT(CrossingHz(brick.samples, 0.0, 0.03), 1500.0);

    const engine::PcmClip jump = synth::BuildingJump();
    const double early = CrossingHz(jump.samples, 0.05, 0.15);
    const double late = CrossingHz(jump.samples, 0.35, 0.45);
    const double thump = CrossingHz(jump.samples, 0.53, 0.70);
    EXPECT_GT(late, 2.0 * early) << "the whoosh should sweep upwards";
    EXPECT_LT(thump, 400.0) << "the landing should be low";
    // The landing is the loudest part, the swell starts quiet.
    const auto at = [](double sec) { return size_t(sec * synth::kSampleRate); };
    EXPECT_GT(RmsDb(jump.samples, at(0.50), at(0.60)), RmsDb(jump.samples, at(0.35), at(0.45)));
    EXPECT_GT(RmsDb(jump.samples, at(0.35), at(0.45)), RmsDb(jump.samples, at(0.0), at(0.1)) + 6.0);
}

// The music: eight seconds under the sounds, looping without a seam (the end runs into the start as
// smoothly as any two samples inside), with a beat every half second.
TEST(Synth, TheMusicLoopsWithoutASeamUnderTheSounds) {
    const engine::PcmClip m = synth::MusicLoop();
    EXPECT_EQ(m.sampleRate, synth::kMusicRate);
    EXPECT_EQ(m.channels, 1);
    EXPECT_NEAR(m.Seconds(), 8.0, 1e-3);
    EXPECT_NEAR(PeakDb(m.samples), -23.0, 0.5);
    // The jump across the seam against the steps inside.
    std::vector<int> steps;
    for (size_t i = 1; i < m.samples.size(); ++i) steps.push_back(std::abs(m.samples[i] - m.samples[i - 1]));
    std::sort(steps.begin(), steps.end());
    const int seam = std::abs(m.samples.front() - m.samples.back());
    EXPECT_LE(seam, steps[steps.size() * 99 / 100]) << "the seam jumps like a sample in a hundred";
    // Louder on the beats (the kick) than between them, all through.
    const size_t beat = size_t(0.5 * m.sampleRate);
    double on = 0.0, between = 0.0;
    for (size_t b = 0; b + beat <= m.samples.size(); b += beat) {
        for (size_t i = 0; i < beat / 8; ++i) on += std::abs(m.samples[b + i]);
        for (size_t i = beat / 2; i < beat / 2 + beat / 8; ++i) between += std::abs(m.samples[b + i]);
    }
    EXPECT_GT(on, 1.1 * between);
}

// A refused press is low, a purchase bright: the two are told apart at once.
TEST(Synth, ARefusedPressIsLowAndAPurchaseBright) {
    EXPECT_LT(CrossingHz(synth::RefusedBonk().samples, 0.005, 0.07, synth::kEffectRate), 400.0);
    EXPECT_GT(CrossingHz(synth::PurchaseKaching().samples, 0.005, 0.06, synth::kEffectRate), 1500.0);
}

// The chime rises through its four notes and rings on after the last.
TEST(Synth, TheChimeRisesAndRingsOn) {
    const engine::PcmClip chime = synth::CompleteChime();
    const double first = CrossingHz(chime.samples, 0.01, 0.07, chime.sampleRate);
    const double last = CrossingHz(chime.samples, 0.27, 0.4, chime.sampleRate);
    EXPECT_NEAR(first, 1046.5, 150.0);
    EXPECT_GT(last, 1.6 * first);
    const auto at = [&](double sec) { return size_t(sec * chime.sampleRate); };
    EXPECT_GT(RmsDb(chime.samples, at(0.8), at(1.0)), RmsDb(chime.samples, at(0.25), at(0.4)) - 20.0) << "it rings on";
}

TEST(Synth, TwentySevenClicksInASecondDoNotClip) {
    // A row of bricks landing one after another within a second, summed the way the mixer would.
    const engine::PcmClip brick = synth::BrickClick();
    std::vector<int> mix(synth::kSampleRate + brick.samples.size(), 0);
    for (int n = 0; n < 27; ++n) {
        const size_t start = size_t(n) * synth::kSampleRate / 27;
        for (size_t i = 0; i < brick.samples.size(); ++i) mix[start + i] += brick.samples[i];
    }
    const int peak = *std::max_element(mix.begin(), mix.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(peak), 32767 * 0.9);
}

TEST(Synth, ToolWritesTheSameBytesEveryRun) {
    // Two runs of the real tool into fresh folders (made by the tool), compared with each other and
    // with what the library makes in process.
    const test_support::ScratchDir scratch("synth");
    const fs::path root = scratch.Path();
    for (const char* run : {"a", "b"}) {
        const std::string cmd = std::string("\"") + BRICK_SYNTH_EXE + "\" --out \"" + (root / run).string() + "\" >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    for (const synth::NamedClip& named : synth::kClips) {
        const std::vector<uint8_t> a = ReadFile(root / "a" / named.file);
        EXPECT_EQ(a, ReadFile(root / "b" / named.file)) << named.file;
        EXPECT_EQ(a, engine::EncodeWav(named.make())) << named.file;
    }
}

}  // namespace
