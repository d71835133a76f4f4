#include "app/recording.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app/options.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace app {

namespace {

// The whole seconds of a game time, held within 64 bits: a replay's frame may be 1e38 s long.
int64_t WholeSeconds(double time) { return int64_t(std::floor(std::clamp(time, -9.0e18, 9.0e18))); }

// The headless player's actions by their index, as the file names them.
constexpr const char* kPlayerButtons[brick::AutoPlayer::kActions] = {"sell", "hire", "merge", "income"};

// FNV-1a, 64 bits, fed whole values byte by byte in a fixed (little-endian) order.
struct Hash {
    uint64_t h = 14695981039346656037ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void Int(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            const unsigned char b = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
            Bytes(&b, 1);
        }
    }
    void Position(glm::vec3 p) {
        for (int i = 0; i < 3; ++i) Int(std::llround(double(p[i]) * 1e4));
    }
};

}  // namespace

// ---------------------------------------------------------------- recording

ReplayRecorder::ReplayRecorder(const std::string& path, const Replay& header) : headerDt_(header.dt) {
    int error = 0;
    file_ = engine::OpenFileForWriting(path, error);
    if (!file_) {
        engine::Log("cannot write the replay {}: {}", path, engine::FileErrorText(error));
        return;
    }
    // Lines are gathered here and handed over whole; the stream's own 4 KB blocks would cut one.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pending_ = FormatReplayHeader(header);
    Flush();
}

ReplayRecorder::~ReplayRecorder() {
    if (!file_) return;
    Flush();
    std::fclose(file_);
}

void ReplayRecorder::Write(const ReplayEvent& e) {
    if (!file_) return;
    pending_ += FormatReplayEvent(e);
    pending_ += '\n';
}

void ReplayRecorder::Flush() {
    if (!file_ || pending_.empty()) return;
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size() && !writeFailed_) {
        engine::Log("could not write the replay: the file ends early");
        writeFailed_ = true;
    }
    pending_.clear();
}

void ReplayRecorder::AfterFrame(double gameTime) {
    const int64_t second = WholeSeconds(gameTime);
    if (second <= flushedSecond_) return;
    flushedSecond_ = second;
    Flush();
}

void ReplayRecorder::Pointer(uint64_t frame, const engine::Input& input) {
    const bool held = input.PointerHeld();
    const glm::vec2 at = input.PointerPosition();
    if (held == held_ && at == pointer_) return;
    ReplayEvent e;
    e.frame = frame;
    e.pixels = at;
    e.kind = held != held_ ? (held ? ReplayEvent::Kind::Down : ReplayEvent::Kind::Up)
                           : (held ? ReplayEvent::Kind::Move : ReplayEvent::Kind::Hover);
    held_ = held;
    pointer_ = at;
    Write(e);
}

void ReplayRecorder::Press(uint64_t frame, const std::string& button) {
    ReplayEvent e;
    e.frame = frame;
    e.kind = ReplayEvent::Kind::Press;
    e.button = button;
    Write(e);
}

void ReplayRecorder::FrameTime(uint64_t frame, float dt) {
    if (dt == headerDt_) return;
    ReplayEvent e;
    e.frame = frame;
    e.kind = ReplayEvent::Kind::FrameTime;
    e.dt = dt;
    Write(e);
}

void ReplayRecorder::PlayerPresses(uint64_t frame, const brick::AutoPlayer& player) {
    for (int a = 0; a < brick::AutoPlayer::kActions; ++a) {
        const int now = player.Presses(brick::AutoPlayer::Action(a));
        for (; presses_[a] < now; ++presses_[a]) Press(frame, kPlayerButtons[a]);
    }
}

void ReplayRecorder::Finish(uint64_t frames) {
    if (!file_) return;
    pending_ += fmt::format("end {}\n", frames);
    Flush();
}

// ---------------------------------------------------------------- checksums

uint64_t StateChecksum(content::GameWorld& world) {
    Hash h;
    // 1. The record, as the save file writes it.
    const std::string record = brick::SaveManager::Serialize(world.Data());
    h.Bytes(record.data(), record.size());
    const brick::GameManager* gm = brick::GameManager::instance;
    if (!gm) return h.h;
    // 2. The crew, tier by tier in child order: where each stands and what it carries.
    for (const engine::ObjectRef* parent : {&gm->workersParent, &gm->workers2Parent, &gm->workers25Parent,
                                            &gm->workers3Parent, &gm->workers4Parent}) {
        const engine::GameObject* p = parent->Get();
        h.Int(p ? p->ChildCount() : -1);
        for (int i = 0; p && i < p->ChildCount(); ++i) {
            engine::GameObject* worker = p->Child(i);
            h.Position(worker->Position());
            const auto* w = worker->GetComponent<brick::WorkerManager>();
            h.Int(w ? int64_t(w->carryingBricks.size()) : -1);
        }
    }
    // 3. The bricks laid on the active building site.
    if (const engine::GameObject* site = gm->buildingManager.Get()) {
        h.Int(site->ChildCount());
        for (int i = 0; i < site->ChildCount(); ++i) h.Position(site->Child(i)->Position());
    }
    return h.h;
}

void ChecksumPrinter::AfterFrame(content::GameWorld& world) {
    // The same rule for a recording and its replay: the first frame at or past each whole second.
    const int64_t second = WholeSeconds(world.Scene().Time());
    if (second <= printed_) return;
    printed_ = second;
    fmt::print(out_, "checksum {} {:016x}\n", second, StateChecksum(world));
}

// ---------------------------------------------------------------- headless runs

HeadlessTrace::HeadlessTrace(const Options& o, const std::optional<std::string>& startSave, float dt,
                             const engine::Input& input) {
    if (!o.recordPath.empty()) {
        Replay header;
        header.seed = o.seed;
        header.dt = dt;
        header.viewport = input.Viewport();
        header.save = startSave;
        recorder_.emplace(o.recordPath, header);
    }
    if (o.checksums) checksums_.emplace(stdout);
}

void HeadlessTrace::BeforeFrame(uint64_t frame, content::GameWorld& world, const brick::AutoPlayer* player) {
    if (!recorder_) return;
    recorder_->Pointer(frame, world.Input());
    if (player) recorder_->PlayerPresses(frame, *player);
}

void HeadlessTrace::AfterFrame(content::GameWorld& world) {
    if (recorder_) recorder_->AfterFrame(world.Scene().Time());
    if (checksums_) checksums_->AfterFrame(world);
}

void HeadlessTrace::Finish(uint64_t frames) {
    if (recorder_) recorder_->Finish(frames);
}

}  // namespace app
