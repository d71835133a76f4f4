#pragma once
// One line on stderr for bad outside data and failed operations. Never for expected outcomes.
#include <cstring>
#include <string>

#include <fmt/core.h>

namespace engine {

void LogLine(const std::string& line);
template <class... Args>
void Log(fmt::format_string<Args...> f, Args&&... args) {
    LogLine(fmt::format(f, std::forward<Args>(args)...));
}
// Tests silence the log or capture it.
void SetLogSink(void (*sink)(const std::string&));

}  // namespace engine
