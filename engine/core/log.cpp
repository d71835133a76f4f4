/*
 * Hands each finished line to one process-wide sink, or to stderr while none is set.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace engine {

namespace {
void (*logSink)(const std::string&) = nullptr;
}

// Passing null brings the stderr output back.
void SetLogSink(void (*sink)(const std::string&)) { logSink = sink; }

void LogLine(const std::string& line) {
    if (logSink) {
        logSink(line);
        return;
    }
    std::fprintf(stderr, "brickcrew: %s\n", line.c_str());
}

}  // namespace engine
