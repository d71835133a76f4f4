#include "app/headless.h"

#include <cmath>
#include <cstdio>

#include <fmt/core.h>

#include "content/game_world.h"
#include "engine/core/files.h"
#include "engine/platform/window.h"
#include "game/state/save_manager.h"

namespace app {

std::string DefaultDataDir() {
    std::string p = engine::Window::PrefPath("BrickCrew", "BrickCrew");
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p.empty() ? std::string(".") : p;
}

int RunHeadless(const Options& o) {
    // 1. The world, from the content files and the save in the data folder.
    content::WorldOptions wo;
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    wo.seed = o.seed;
    engine::MakeDirectories(wo.dataDir);
    content::GameWorld world(wo);
    const int startLevel = world.Data().sellIndex;
    // 2. Fixed steps until the game time is reached.
    const double seconds = o.seconds < 0 ? 60.0 : o.seconds;
    const float dt = float(o.dt > 0 ? o.dt : 1.0 / 60.0);
    const uint64_t frames = uint64_t(std::llround(seconds / double(dt)));
    for (uint64_t i = 0; i < frames; ++i) world.Frame(dt);
    // 3. Leaving saves once more; then the summary line.
    world.Leave();
    std::string record = brick::SaveManager::Serialize(world.Data());
    record.pop_back();  // the closing brace: the summary adds its own members
    fmt::print("{},\"time\":{:.4f},\"frames\":{},\"levelsSold\":{},\"saves\":{}}}\n", record,
               world.Scene().Time(), frames, world.Data().sellIndex - startLevel,
               brick::SaveManager::SavesWritten());
    std::fflush(stdout);
    return 0;
}

int Run(const Options& o) {
    // The window arrives with the renderer; until then every run is headless.
    return RunHeadless(o);
}

}  // namespace app
