#pragma once
// Whole-file text reads and crash-safe writes.
#include <optional>
#include <string>

namespace engine {

std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes to a temporary file in the same folder, flushes it to disk, renames it over the target and
// flushes the folder, so the target is always either the old or the new content, whole.
bool WriteFileAtomic(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool MakeDirectories(const std::string& path);
char PathSeparator();

}  // namespace engine
