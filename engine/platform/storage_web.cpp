// The browser's lasting storage for the data folder: IndexedDB through emscripten's IDBFS, mounted and
// read before main (web/pre.js). Writes land in memory first; each one starts a push of the folder, and
// a push asked for while one is running follows it, so the last write always gets there.
#include "engine/platform/storage.h"

#include <emscripten.h>

#include "engine/core/files.h"

namespace engine {
namespace {

EM_JS(void, PushFolder, (), {
    var s = Module['brickStorage'] || (Module['brickStorage'] = {running: false, again: false, pushes: 0, errors: 0});
    if (s.running) {
        s.again = true;
        return;
    }
    s.running = true;
    FS.syncfs(false, function(err) {
        s.running = false;
        s.pushes++;
        if (err) {
            s.errors++;
            console.warn('[storage] cannot push the data folder: ' + err);
        }
        if (s.again) {
            s.again = false;
            _brick_push_again();
        }
    });
});

EM_JS(int, PushRunning, (), {
    var s = Module['brickStorage'];
    return s && (s.running || s.again) ? 1 : 0;
});

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void brick_push_again() { PushFolder(); }

void PushDataFolderWrites() {
    SetAfterWriteHook([](const std::string&) { PushFolder(); });
}

bool DataFolderPushPending() { return PushRunning() != 0; }

}  // namespace engine
