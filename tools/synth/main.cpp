// brick_synth: writes the game's sound effects as 16-bit mono 44.1 kHz WAV files.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "tools/synth/synth.h"

int main(int argc, char** argv) {
    CLI::App app{"Synthesises BrickSound.wav and BuildingJumpSound.wav"};
    std::string outDir = ".";
    app.add_option("-o,--out", outDir, "Folder to write the clips into (made if missing)");
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        fmt::print(stderr, "brick_synth: cannot make '{}': {}\n", outDir, ec.message());
        return EXIT_FAILURE;
    }

    struct Job {
        const char* name;
        engine::PcmClip clip;
    };
    const Job jobs[] = {{"BrickSound.wav", synth::BrickClick()}, {"BuildingJumpSound.wav", synth::BuildingJump()}};
    for (const Job& job : jobs) {
        const std::string path = (std::filesystem::path(outDir) / job.name).string();
        std::string why;
        if (!engine::WriteWavFile(path, job.clip, &why)) {
            fmt::print(stderr, "brick_synth: {}\n", why);
            return EXIT_FAILURE;
        }
        int peak = 0;
        for (int16_t s : job.clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        fmt::print("{}: {:.0f} ms, peak {:.1f} dBFS\n", path, job.clip.Seconds() * 1000.0,
                   20.0 * std::log10(std::max(peak, 1) / 32768.0));
    }
    return EXIT_SUCCESS;
}
