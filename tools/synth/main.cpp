// brick_synth: writes the game's sound effects as 16-bit mono 44.1 kHz WAV files.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/core.h>

#include "tools/synth/synth.h"

namespace {

// One option: a full argument parser would make this the slowest compile of the build.
constexpr const char* kUsage =
    "brick_synth: synthesises the game's sound effects (BrickSound.wav, BuildingJumpSound.wav, ...)\n"
    "usage: brick_synth [-o|--out DIR]   (DIR is made if missing; default: the current folder)\n";

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            fmt::print("{}", kUsage);
            return EXIT_SUCCESS;
        }
        if ((arg == "-o" || arg == "--out") && i + 1 < argc) {
            outDir = argv[++i];
        } else if (arg.rfind("--out=", 0) == 0) {
            outDir = arg.substr(6);
        } else {
            fmt::print(stderr, "brick_synth: unexpected argument '{}'\n{}", arg, kUsage);
            return EXIT_FAILURE;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        fmt::print(stderr, "brick_synth: cannot make '{}': {}\n", outDir, ec.message());
        return EXIT_FAILURE;
    }

    for (const synth::NamedClip& named : synth::kClips) {
        const engine::PcmClip clip = named.make();
        const std::string path = (std::filesystem::path(outDir) / named.file).string();
        std::string why;
        if (!engine::WriteWavFile(path, clip, &why)) {
            fmt::print(stderr, "brick_synth: {}\n", why);
            return EXIT_FAILURE;
        }
        int peak = 0;
        for (int16_t s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        fmt::print("{}: {:.0f} ms, peak {:.1f} dBFS\n", path, clip.Seconds() * 1000.0,
                   20.0 * std::log10(std::max(peak, 1) / 32768.0));
    }
    return EXIT_SUCCESS;
}
