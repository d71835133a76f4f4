// The browser's late files: the page fetches what the build left out of its download (web/shell.html,
// Module.brickLateFile) and writes it at its path. Under node (the web build's tools and headless game)
// the files are on the real disk and the page's fetch is not there.
#include <emscripten.h>

#include "engine/core/files.h"
#include "engine/platform/late_file.h"

namespace engine {
namespace {

// 0: not asked for or failed, 1: on its way, 2: no page to fetch it (every file is on disk).
EM_JS(int, PageLateFile, (const char* path, int fetch), {
    var late = Module['brickLateFile'];
    return late ? late(UTF8ToString(path), !!fetch) : 2;
});

}  // namespace

LateFile LateFileAt(const std::string& path, bool fetch) {
    if (FileExists(path)) return LateFile::Here;
    switch (PageLateFile(path.c_str(), fetch ? 1 : 0)) {
        case 1: return LateFile::Fetching;
        case 2: return LateFile::Here;
        default: return LateFile::Missing;
    }
}

}  // namespace engine
