// The browser's lasting storage for the data folder: IndexedDB through emscripten's IDBFS, mounted and
// read before main (web/pre.js). Writes land in memory first; each one starts a push of the folder, and
// a push asked for while one is running follows it, so the last write always gets there.
//
// A push is asynchronous, and a page that is reloaded or left is gone before it lands. So every written
// file of the folder is also copied, synchronously, into the page's localStorage: the journal. The next
// start puts back whichever of the journal and IndexedDB is newer (web/pre.js, DataJournal.merge).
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

// The file as it now stands in the folder, into the journal (web/pre.js keeps its format).
EM_JS(void, JournalFile, (const char* path), {
    if (Module['DataJournal']) Module['DataJournal'].keep(FS, UTF8ToString(path));
});

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void brick_push_again() { PushFolder(); }

void PushDataFolderWrites() {
    SetAfterWriteHook([](const std::string& path) {
        JournalFile(path.c_str());
        PushFolder();
    });
}

bool DataFolderPushPending() { return PushRunning() != 0; }

}  // namespace engine
