#include "game/progression/guide_controller.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/portable_math.h"
#include "engine/core/log.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace brick {

namespace {

constexpr const char* kKeys[3] = {"hire", "merge", "income"};
// What the hand says over each button.
constexpr const char* kLines[3] = {"Hire a worker!", "Merge 3 into 1!", "More $ per brick!"};

// The price of each step's purchase: every purchase raises its own, and nothing else does.
float Price(const GameData& d, int step) {
    return step == 0 ? d.workerMoney : step == 1 ? d.mergeMoney : d.incomeMoney;
}

// A record with play in it (a tap, a laid brick, a sold building).
bool UnderWay(const GameData& d) { return d.tapIndex > 0 || d.brickPointIndex > 0 || d.sellIndex > 1; }

}  // namespace

std::string GuideController::Serialize(const std::array<bool, 3>& done) {
    nlohmann::json j = nlohmann::json::object();
    for (int i = 0; i < 3; ++i) j[kKeys[i]] = done[size_t(i)];
    return j.dump();
}

std::optional<std::array<bool, 3>> GuideController::Parse(const std::string& text) {
    std::array<bool, 3> done{};
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (auto it = j.find(kKeys[i]); it != j.end() && it->is_boolean()) done[size_t(i)] = it->get<bool>();
    return done;
}

std::string GuideController::FilePath() {
    const std::string& folder = SaveManager::DataFolder();
    return (folder.empty() ? std::string(".") : folder) + engine::PathSeparator() + kFileName;
}

void GuideController::Load(const GameData& d) {
    const std::optional<std::string> text = engine::ReadWholeFile(FilePath());
    if (text)
        if (const auto done = Parse(*text)) {
            done_ = *done;
            return;
        }
    // 1. No file yet: a new game starts its guide (and says so on the disk, so that a restart after the
    //    first taps still finds it); 2. a game from before the guide is not taught what it knows, and
    //    neither is one whose file is damaged (better a step missed than the guide back).
    if (text) engine::Log("{} is damaged; the guide goes on as the save has it", FilePath());
    if (UnderWay(d)) done_ = {true, true, true};
    Save();
}

void GuideController::Save() const {
    const engine::FileResult r = engine::WriteFileAtomic(FilePath(), Serialize(done_));
    if (!r) engine::Log("could not write {}: {}", FilePath(), engine::FileErrorText(r.error));
}

void GuideController::OnStart() {
    if (!manager || !manager->data) return;
    const GameData& d = *manager->data;
    Load(d);
    for (int i = 0; i < 3; ++i) lastPrice_[size_t(i)] = Price(d, i);
    if (engine::GameObject* p = pointer.Get()) {
        p->SetActive(false);
        if (p->ChildCount() > 0) handRest_ = p->Child(0)->LocalPosition();
    }
}

GuideController::Step GuideController::Current() const {
    for (int i = 0; i < 3; ++i)
        if (!done_[size_t(i)]) return Step(i);
    return Step::Done;
}

bool GuideController::Ready(Step step) const {
    // The step's button can be pressed: affordable, and (for MERGE) three of a tier stand.
    const engine::Button* b = buttons[size_t(step)].Get();
    return b && b->interactable && b->IsActiveAndEnabled();
}

void GuideController::OnFrame() {
    if (!manager || !manager->data) return;
    const GameData& d = *manager->data;
    // 1. A purchase ends its step, whether its hand was showing or not.
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        const float price = Price(d, i);
        if (price > lastPrice_[size_t(i)] && !done_[size_t(i)]) {
            done_[size_t(i)] = true;
            changed = true;
        }
        lastPrice_[size_t(i)] = price;
    }
    if (changed) Save();
    // 2. The step now, and whether its hand shows: its button is ready, the tap hint is gone (or the
    //    button has waited long enough beside it), and no sale is on.
    const Step step = Current();
    const engine::GameObject* hint = tapTapTap.Get();
    const bool hinting = hint && hint->ActiveInHierarchy();
    const bool ready = step != Step::Done && !manager->isSell && Ready(step);
    waited_ = ready ? waited_ + DeltaTime() : 0.0f;
    showing_ = ready && (!hinting || waited_ >= patience);
    engine::GameObject* p = pointer.Get();
    if (!p) return;
    if (p->ActiveSelf() != showing_) p->SetActive(showing_);
    if (!showing_) return;
    // 3. Over its button, gliding there from where it was (the middle of the screen at first, where the
    //    tap hint's hand was).
    const engine::Button* b = buttons[size_t(step)].Get();
    const auto* rect = b->Object().GetComponent<engine::UiRect>();
    if (!rect) return;
    const glm::vec4 r = rect->CanvasRect();
    const glm::vec2 target(r.x + 0.5f * r.z, r.y + r.w);
    if (!placed_) {
        const engine::GameObject* canvas = p->Parent();
        const auto* cv = canvas ? canvas->GetComponent<engine::Canvas>() : nullptr;
        at_ = cv ? 0.5f * cv->size : target;
        placed_ = true;
    }
    const float k = 1.0f - std::exp(-glideRate * DeltaTime());
    at_ += (target - at_) * k;
    p->SetPosition({at_.x, at_.y, p->Position().z});
    if (step != shownStep_ && p->ChildCount() > 1)
        if (auto* line = p->Child(1)->GetComponent<engine::Text>()) line->text = kLines[size_t(step)];
    shownStep_ = step;
    // The line stays inside the safe area, however close to the edge its button is.
    if (p->ChildCount() > 1) {
        engine::GameObject* line = p->Child(1);
        const engine::GameObject* canvas = p->Parent();
        const auto* cv = canvas ? canvas->GetComponent<engine::Canvas>() : nullptr;
        const auto* lr = line->GetComponent<engine::UiRect>();
        if (cv && lr) {
            const float half = 0.5f * lr->size.x, lo = cv->safeArea.x + half + 8.0f;
            const float hi = cv->safeArea.x + cv->safeArea.z - half - 8.0f;
            const float x = lo <= hi ? std::clamp(at_.x, lo, hi) : at_.x;
            line->SetLocalPosition({x - at_.x, line->LocalPosition().y, line->LocalPosition().z});
        }
    }
    // 4. The hand taps: down onto the button and back, twice a second.
    if (p->ChildCount() > 0) {
        engine::GameObject* hand = p->Child(0);
        const float tap = 0.5f + 0.5f * engine::Sin(float(Time()) * 2.0f * 3.14159265f * 1.6f);
        hand->SetLocalPosition(handRest_ - glm::vec3(0.0f, 18.0f * tap * tap, 0.0f));
    }
}

}  // namespace brick
