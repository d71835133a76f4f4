#include "content/art/json_util.h"

#include <fstream>

#include <fmt/core.h>

#include "engine/core/log.h"

namespace content {

void LogContent(const std::string& message) { engine::Log("[content] {}", message); }

float ReadFloat(const nlohmann::json& object, const char* key, float fallback) {
    // The contains test must come first: operator[] on a const object has undefined behaviour for
    // a missing key.
    if (!object.is_object() || !object.contains(key)) return fallback;
    const auto& v = object[key];
    if (!v.is_number()) {
        LogContent(fmt::format("'{}' is not a number, using {}", key, fallback));
        return fallback;
    }
    return v.get<float>();
}

int ReadInt(const nlohmann::json& object, const char* key, int fallback) {
    if (!object.is_object() || !object.contains(key)) return fallback;
    const auto& v = object[key];
    if (!v.is_number()) {
        LogContent(fmt::format("'{}' is not a number, using {}", key, fallback));
        return fallback;
    }
    // Fractions pass the is_number test and are cut towards zero, so 2.7 reads as 2.
    return v.get<int>();
}

std::string ReadString(const nlohmann::json& object, const char* key, const std::string& fallback) {
    if (!object.is_object() || !object.contains(key)) return fallback;
    const auto& v = object[key];
    if (!v.is_string()) {
        LogContent(fmt::format("'{}' is not a string, using '{}'", key, fallback));
        return fallback;
    }
    return v.get<std::string>();
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

glm::vec4 ParseColor(const nlohmann::json& value, const glm::vec4& fallback) {
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            glm::vec4 c{1.0f};
            bool ok = true;
            // k steps over digit pairs behind the '#', so k / 2 is the channel. "#80ff00" gives
            // 128/255, 1 and 0, and alpha keeps its initial 1; nine characters add a fourth pair
            // for alpha.
            for (size_t k = 0; k + 1 < s.size(); k += 2) {
                const int hi = HexDigit(s[k + 1]);
                const int lo = HexDigit(s[k + 2]);
                // A bad digit's -1 still goes into the sum below, but ok then keeps that colour
                // from being returned.
                if (hi < 0 || lo < 0) ok = false;
                c[static_cast<int>(k / 2)] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return c;
        }
    } else if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
        glm::vec4 c{1.0f};
        bool ok = true;
        for (size_t k = 0; k < value.size(); ++k) {
            if (!value[k].is_number()) ok = false;
            else c[static_cast<int>(k)] = value[k].get<float>();
        }
        // Array channels are already fractions, so [255, 0, 0] clamps to plain red, not scaled by
        // 255.
        if (ok) return glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f));
    }
    LogContent(fmt::format("bad colour {}, using the default", value.dump()));
    return fallback;
}

glm::vec4 ReadColor(const nlohmann::json& object, const char* key, const glm::vec4& fallback) {
    if (!object.is_object() || !object.contains(key)) return fallback;
    return ParseColor(object[key], fallback);
}

// Takes the value itself, not an object and key, so it also suits array elements; anything but two
// numbers is logged.
glm::vec2 ReadVec2(const nlohmann::json& value, const glm::vec2& fallback) {
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
        return {value[0].get<float>(), value[1].get<float>()};
    LogContent(fmt::format("expected [x, z], got {}", value.dump()));
    return fallback;
}

glm::vec3 ReadVec3(const nlohmann::json& object, const char* key, const glm::vec3& fallback) {
    if (!object.is_object() || !object.contains(key)) return fallback;
    const auto& v = object[key];
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    LogContent(fmt::format("'{}' should be [x, y, z], got {}", key, v.dump()));
    return fallback;
}

nlohmann::json ReadJsonFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        LogContent(fmt::format("cannot open {}", path));
        return nullptr;
    }
    // With exceptions off, a syntax error yields a discarded value, which is turned into null
    // below.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        LogContent(fmt::format("{} is not valid JSON", path));
        return nullptr;
    }
    return j;
}

}  // namespace content
