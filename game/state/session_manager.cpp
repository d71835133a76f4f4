#include "game/state/session_manager.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/save_manager.h"

namespace brick {

namespace {

using nlohmann::json;

// A session is a few hundred bytes; anything much bigger is not one.
constexpr size_t kMaxSessionBytes = size_t(64) << 10;

// No crew lays this many bricks a second: a larger rate is a damaged file, not a fast crew.
constexpr double kMaxBricksPerSecond = 10000.0;

// Fills from the lowest four bits at the right end and keeps leading zeros, because FromHex takes
// exactly 16 digits: 0x1f becomes "000000000000001f".
std::string Hex(uint64_t v) {
    char buf[17];
    for (int i = 15; i >= 0; --i) {
        buf[i] = "0123456789abcdef"[v & 15u];
        v >>= 4;
    }
    buf[16] = '\0';
    return buf;
}

std::optional<uint64_t> FromHex(const std::string& s) {
    if (s.size() != 16) return std::nullopt;
    uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // from_chars stops without an error at the first character that is no hex digit, so the end
    // pointer must be checked too.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A finite number within [lo, hi], or nothing.
std::optional<double> Number(const json& j, const char* name, double lo, double hi) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // Both bounds are allowed. A NaN compares false with each of them, so the range test alone
    // would let it through.
    if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<bool> Flag(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// JSON text carries only UTF-8: a path with other bytes is written with replacement characters, and
// compared in that same form.
std::string JsonText(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string SessionManager::SessionPath() {
    return SaveManager::DataFolder() + engine::PathSeparator() + "session.json";
}

namespace {

std::filesystem::path Absolute(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    return ec ? std::filesystem::path(folder) : p;
}

std::string KeyText(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return json::parse(JsonText(json(s))).get<std::string>();
}

}  // namespace

std::string SessionManager::FolderKey(const std::string& folder) {
    // Through its links: the folder is the same whichever link the game was started through.
    std::error_code ec;
    const std::filesystem::path absolute = Absolute(folder);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    return KeyText(ec ? absolute : resolved);
}

std::string SessionManager::FolderKeyFor(const std::optional<Session>& session, const std::string& folder) {
    const std::string key = FolderKey(folder);
    // Files of older games named the folder as it was given, links and all.
    if (session && session->folder != key && session->folder == KeyText(Absolute(folder))) return session->folder;
    return key;
}

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
// Version 1 of the file began its hash here.
constexpr uint64_t kVersion1Basis = 1469598103934665603ull;

uint64_t Fnv1a(const std::string& bytes, uint64_t h) {
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Read as the save is read: a regular file of at most a megabyte.
std::optional<std::string> SaveBytes() { return engine::ReadWholeFile(SaveManager::SavePath(), size_t(1) << 20); }

}  // namespace

uint64_t SessionManager::Fingerprint(const std::string& bytes) { return Fnv1a(bytes, kFnvOffsetBasis); }

uint64_t SessionManager::SaveFingerprint() {
    const auto text = SaveBytes();
    return text ? Fingerprint(*text) : 0;
}

uint64_t SessionManager::SaveFingerprintFor(const std::optional<Session>& session) {
    if (!session || !session->olderRecord) return SaveFingerprint();
    const auto text = SaveBytes();
    return text ? Fnv1a(*text, kVersion1Basis) : 0;
}

std::string SessionManager::Serialize(const Session& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // A session read from a file of version 1 (then marked paid) keeps that version's hash, and says so.
    j["version"] = s.olderRecord ? 1 : 2;
    j["leftAt"] = s.leftAt;
    j["folder"] = s.folder;
    j["record"] = Hex(s.record);
    j["bricksPerSecond"] = s.bricksPerSecond;
    j["income"] = s.income;
    j["selling"] = s.selling;
    j["paid"] = s.paid;
    j["pace"] = nlohmann::ordered_json::array({s.pace.bricks, s.pace.work, s.pace.seconds});
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Session> SessionManager::Parse(const std::string& text) {
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // Version 1 differs only in the hash of its record.
    const auto version = j.find("version");
    if (version == j.end() || !version->is_number_integer()) return std::nullopt;
    const int64_t v = version->get<int64_t>();
    if (v != 1 && v != 2) return std::nullopt;
    Session s;
    s.olderRecord = v == 1;
    const double kFloat = double(std::numeric_limits<float>::max());
    const auto leftAt = Number(j, "leftAt", 0.0, 1e12);
    const auto rate = Number(j, "bricksPerSecond", 0.0, kMaxBricksPerSecond);
    const auto income = Number(j, "income", -kFloat, kFloat);
    const auto selling = Flag(j, "selling");
    const auto paid = Flag(j, "paid");
    if (!leftAt || !rate || !income || !selling || !paid) return std::nullopt;
    auto folder = j.find("folder");
    auto record = j.find("record");
    if (folder == j.end() || !folder->is_string() || record == j.end() || !record->is_string()) return std::nullopt;
    const auto fingerprint = FromHex(record->get<std::string>());
    if (!fingerprint) return std::nullopt;
    auto pace = j.find("pace");
    if (pace == j.end() || !pace->is_array() || pace->size() != 3) return std::nullopt;
    double sums[3];
    for (size_t i = 0; i < 3; ++i) {
        const json& v = (*pace)[i];
        if (!v.is_number()) return std::nullopt;
        sums[i] = v.get<double>();
        if (!std::isfinite(sums[i]) || sums[i] < 0.0 || sums[i] > 1e12) return std::nullopt;
    }
    s.leftAt = *leftAt;
    s.folder = folder->get<std::string>();
    s.record = *fingerprint;
    s.bricksPerSecond = float(*rate);
    s.income = float(*income);
    s.selling = *selling;
    s.paid = *paid;
    s.pace = {sums[0], sums[1], sums[2]};
    return s;
}

std::optional<Session> SessionManager::Read() {
    const std::string path = SessionPath();
    const engine::ReadResult r = engine::ReadTextFile(path, kMaxSessionBytes);
    if (r.status == engine::ReadStatus::Missing) return std::nullopt;
    // A damaged file is not moved aside as a damaged save is; it stays until the next Write
    // replaces it.
    std::optional<Session> s = r.status == engine::ReadStatus::Ok ? Parse(r.text) : std::nullopt;
    if (!s) engine::Log("session file {} is unreadable or damaged; ignored", path);
    return s;
}

void SessionManager::RemoveLeftoverTemporaries() { engine::RemoveLeftoverTemporaries(SessionPath()); }

bool SessionManager::Write(const Session& session) {
    return bool(engine::WriteFileAtomic(SessionPath(), Serialize(session)));
}

}  // namespace brick
