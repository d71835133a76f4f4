#include "game/progression/collect_feedback_controller.h"

#include <algorithm>
#include <cmath>

#include "game/progression/offline_manager.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

float SmoothStep(float u) {
    const float x = std::clamp(u, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

glm::vec2 Centre(const engine::GameObject& o) {
    const glm::vec4 r = engine::SubtreeRect(o);
    return {r.x + 0.5f * r.z, r.y + 0.5f * r.w};
}

}  // namespace

void CollectFeedbackController::PlaceCard() {
    engine::GameObject* c = card.Get();
    const auto* rect = c ? c->GetComponent<engine::UiRect>() : nullptr;
    if (!rect || !c->Parent()) return;
    // Its place above the middle, or higher where a sell button shows under it (a short screen).
    float rise = cardRise;
    if (const engine::GameObject* sell = sellButton.Get(); sell && sell->ActiveInHierarchy()) {
        const glm::vec4 r = engine::SubtreeRect(*sell);
        const float middle = c->Parent()->Position().y;
        rise = std::max(rise, r.y + r.w + cardGap + 0.5f * rect->size.y - middle);
    }
    if (c->LocalPosition().y != rise) c->SetLocalPosition({c->LocalPosition().x, rise, c->LocalPosition().z});
}

void CollectFeedbackController::Launch() {
    engine::GameObject* c = canvas.Get();
    if (!c) return;
    engine::Scene& scene = GetScene();
    for (int i = 0; i < bills; ++i) {
        engine::GameObject& bill = scene.CreateObject("CollectBill", c);
        bill.SetPosition({from_.x, from_.y, 0.0f});
        bill.SetLocalEulerAngles({0.0f, 0.0f, -20.0f + 6.0f * float(i)});
        bill.AddComponent<engine::UiRect>().size = {84, 46};
        auto& img = bill.AddComponent<engine::Image>();
        img.picture = "bill";
        img.cornerRadius = 8;
        bill.SetActive(false);  // until its launch
        flying_.push_back(&bill);
    }
}

void CollectFeedbackController::Fly() {
    const double now = Time();
    const engine::GameObject* target = coin.Get();
    const glm::vec2 to = target ? Centre(*target) : from_;
    // 1. Each bill on its arc: up and over from the card's money line, down onto the coin.
    for (size_t i = 0; i < flying_.size(); ++i) {
        engine::GameObject* bill = flying_[i].Get();
        if (!bill) continue;
        const float u = float(now - collectedAt_ - double(i) * double(spacing)) / flightSeconds;
        if (u < 0.0f) continue;
        if (u >= 1.0f) {
            GetScene().Destroy(bill);
            flying_[i] = engine::ObjectRef();
            ++landed_;
            lastLanding_ = now;
            if (engine::AudioSourceComponent* s = sound.Get()) s->PlayNamed(kCash);
            continue;
        }
        if (!bill->ActiveSelf()) bill->SetActive(true);
        const float e = SmoothStep(u);
        const glm::vec2 side(90.0f * std::sin(float(i) * 2.1f), 0.0f);
        const glm::vec2 mid = 0.5f * (from_ + to) + side + glm::vec2(0.0f, 140.0f);
        const glm::vec2 p = (1.0f - e) * (1.0f - e) * from_ + 2.0f * (1.0f - e) * e * mid + e * e * to;
        bill->SetPosition({p.x, p.y, 0.0f});
        const float s = 1.0f - 0.45f * e;
        bill->SetLocalScale({s, s, 1.0f});
    }
    // 2. The label counts up from the first landing to the last, reaching the whole sum with it.
    const double first = collectedAt_ + double(flightSeconds);
    const double last = first + double(std::max(bills - 1, 0)) * double(spacing);
    const double k = last > first ? std::clamp((now - first) / (last - first), 0.0, 1.0) : (now >= first ? 1.0 : 0.0);
    manager->moneyHeldBack = startHeld_ * (1.0 - k);
    // 3. The coin swells as each bill lands.
    if (engine::GameObject* c = coin.Get()) {
        const float since = lastLanding_ >= 0.0 ? float(now - lastLanding_) : 1.0f;
        const float s = 1.0f + 0.22f * std::max(0.0f, 1.0f - since / 0.18f);
        c->SetLocalScale({s, s, 1.0f});
    }
    if (landed_ >= int(flying_.size())) Finish();
}

void CollectFeedbackController::Finish() {
    for (engine::ObjectRef& b : flying_) GetScene().Destroy(b.Get());
    flying_.clear();
    manager->moneyHeldBack = 0.0;
    collectedAt_ = -1.0;
    if (engine::GameObject* c = coin.Get()) c->SetLocalScale(glm::vec3(1.0f));
}

void CollectFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    OfflineManager* o = offline.Get();
    const bool open = o && o->CardOpen();
    // 1. A card opens: its money is held back from the label (a count still running ends first).
    if (open && !wasOpen_) {
        if (Counting()) Finish();
        if (const auto& payout = o->LastPayout()) manager->moneyHeldBack = std::max(payout->money, 0.0);
    }
    // 2. While it shows: clear of the sell button, and where its money line is. 3. Collected: the bills
    //    set off.
    if (open) {
        PlaceCard();
        if (const engine::GameObject* m = cardMoney.Get()) from_ = Centre(*m);
    }
    if (!open && wasOpen_ && manager->moneyHeldBack > 0.0) {
        collectedAt_ = Time();
        startHeld_ = manager->moneyHeldBack;
        landed_ = 0;
        lastLanding_ = -1.0;
        Launch();
    }
    wasOpen_ = open;
    if (Counting()) Fly();
    // The label while money is held back (the rules set it whenever the money changes otherwise).
    if (manager->moneyHeldBack > 0.0 || Counting() || heldShown_) {
        if (engine::Text* t = totalMoneyText.Get()) {
            std::string text = manager->MoneyText();
            if (t->text != text) t->text = std::move(text);
        }
        heldShown_ = manager->moneyHeldBack > 0.0 || Counting();
    }
}

}  // namespace brick
