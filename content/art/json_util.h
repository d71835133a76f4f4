#pragma once
// Small readers for designer JSON: each returns the fallback (and logs one line) when a value is
// missing or of the wrong type, so bad data never throws out of content code.
#include <string>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace content {

// One line through the engine's log (engine::Log), marked as the content's.
void LogContent(const std::string& message);

float ReadFloat(const nlohmann::json& object, const char* key, float fallback);
int ReadInt(const nlohmann::json& object, const char* key, int fallback);
std::string ReadString(const nlohmann::json& object, const char* key, const std::string& fallback);
// Colours are "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1.
glm::vec4 ParseColor(const nlohmann::json& value, const glm::vec4& fallback);
glm::vec4 ReadColor(const nlohmann::json& object, const char* key, const glm::vec4& fallback);
glm::vec2 ReadVec2(const nlohmann::json& value, const glm::vec2& fallback);
glm::vec3 ReadVec3(const nlohmann::json& object, const char* key, const glm::vec3& fallback);

// Reads a whole JSON file; a missing or unparsable file gives a null value and a log line.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace content
