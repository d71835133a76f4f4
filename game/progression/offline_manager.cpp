#include "game/progression/offline_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "engine/core/files.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/platform/wall_clock.h"
#include "game/site/building_manager.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_tier.h"

namespace brick {

namespace {

// Bricks left on the current building; none when the level has no stage.
int32_t BricksLeft(const GameData& d) {
    const auto stage = StageOfLevel(d.sellIndex);
    if (!stage) return 0;
    return std::max(0, StageBrickTotal(*stage) - std::max(0, d.brickPointIndex));
}

// "45 min", "1 h 5 min", "2 days 3 h".
std::string AwayTimeText(double seconds) {
    const int64_t minutes = int64_t(seconds / 60.0);
    if (minutes < 60) return fmt::format("{} min", minutes);
    const int64_t hours = minutes / 60;
    if (hours < 24) return minutes % 60 ? fmt::format("{} h {} min", hours, minutes % 60) : fmt::format("{} h", hours);
    const int64_t days = hours / 24;
    const std::string d = fmt::format("{} {}", days, days == 1 ? "day" : "days");
    return hours % 24 ? fmt::format("{} {} h", d, hours % 24) : d;
}

// The money with a payout added, held to the float range the save keeps it in.
double AddMoney(double total, double money) {
    const double limit = double(std::numeric_limits<float>::max());
    return std::clamp(total + money, -limit, limit);
}

}  // namespace

AwayOutcome AwayEarningsFor(const std::optional<Session>& session, const GameData& data, uint64_t save,
                            const std::string& folderKey, double now, AwayEarnings& out) {
    // 1. A session of this data folder and of the record the save holds, not yet paid, not in a sale.
    if (!session) return AwayOutcome::NoSession;
    const Session& s = *session;
    if (s.folder != folderKey) return AwayOutcome::OtherFolder;
    if (s.paid) return AwayOutcome::AlreadyPaid;
    if (s.selling) return AwayOutcome::Selling;
    // No save file to compare (0) belongs to no session.
    if (save == 0 || s.record != save) return AwayOutcome::OtherRecord;
    // 2. Away long enough, by a clock that did not go backwards.
    if (!std::isfinite(now) || now < s.leftAt) return AwayOutcome::ClockWentBack;
    const double away = now - s.leftAt;
    if (away < AwayRule::kMinAwaySeconds) return AwayOutcome::TooShort;
    // 3. The bricks: rate x time, the time capped at two hours of work, the bricks at those left.
    const double worked = std::min(away, AwayRule::kMaxWorkSeconds);
    const int32_t left = BricksLeft(data);
    // The rate is a 32-bit value (0.7 is 0.69999999): its rounding must not cost the last whole brick.
    const double byRate = std::floor(double(s.bricksPerSecond) * worked * (1.0 + 1e-7));
    const int32_t bricks = int32_t(std::min(byRate, double(left)));
    if (bricks <= 0) return AwayOutcome::NothingToLay;
    out.awaySeconds = away;
    out.workedSeconds = worked;
    out.bricks = bricks;
    // The save's income: the record the bricks go onto is the one to trust, not a file beside it. Held
    // to the float range, as the money it is added to.
    const double limit = double(std::numeric_limits<float>::max());
    out.money = std::clamp(double(bricks) * double(data.income), -limit, limit);
    out.buildingComplete = bricks == left;
    return AwayOutcome::Paid;
}

void PaceMeter::Add(double dt, int laid, double capacity, double speed) {
    if (dt <= 0.0) return;
    const double keep = std::exp(-dt / kSeconds);
    sums.bricks = sums.bricks * keep + double(std::max(laid, 0));
    sums.work = sums.work * keep + std::max(capacity, 0.0) * std::max(speed, 0.0) / kUnhurriedSpeed * dt;
    sums.seconds = sums.seconds * keep + dt;
}

void PaceMeter::NewBuilding() {
    sums.bricks *= kNewBuildingWeight;
    sums.work *= kNewBuildingWeight;
    sums.seconds *= kNewBuildingWeight;
}

double PaceMeter::PerCapacity() const {
    if (sums.seconds < kLeastSeconds || sums.work <= 0.0) return 0.0;
    return sums.bricks / sums.work;
}

double OfflineManager::CrewCapacity() const {
    const GameManager* gm = GameManager::instance;
    if (!gm) return 0.0;
    const std::vector<engine::ObjectRef>* lists[] = {&gm->workersList, &gm->workers2List, &gm->workers25List,
                                                     &gm->workers3List, &gm->workers4List};
    double capacity = 0.0;
    for (int t = 0; t < 5; ++t) capacity += double(lists[t]->size()) * TierInfo(WorkerTier(t + 1)).load;
    return capacity;
}

namespace {

// The building site among `o` and its children: the object tagged "BuildingArea".
const engine::GameObject* SiteIn(const engine::GameObject* o) {
    if (!o) return nullptr;
    if (o->CompareTag("BuildingArea")) return o;
    for (int i = 0; i < o->ChildCount(); ++i)
        if (const engine::GameObject* site = SiteIn(o->Child(i))) return site;
    return nullptr;
}

}  // namespace

double OfflineManager::UnhurriedBricksPerSecond() const {
    GameManager* gm = GameManager::instance;
    if (!gm || !gm->data) return 0.0;
    const GameData& d = *gm->data;
    // The running level's site; before the game has found it (at a start), the one of its stage.
    const engine::GameObject* site = gm->buildingManager.Get();
    if (!site) {
        const std::optional<int> stage = StageOfLevel(d.sellIndex);
        if (stage) site = SiteIn(gm->BuildingElements(*stage).Get());
    }
    if (!site) return 0.0;
    // The crew as the record holds it, each worker at the brick target the start gives it. Each walks
    // from its spot to the building and back at the walking speed, then lays its load brick by brick,
    // the last one followed by its pause. (A crowd gets in its own way, which the reckoning leaves out:
    // for twelve workers it comes out about a quarter above what they lay.)
    const float counts[5] = {d.worker, d.worker2, d.worker25, d.worker3, d.worker4};
    double rate = 0.0;
    int placed = 0;
    for (int t = 0; t < 5; ++t) {
        const WorkerTierInfo& info = TierInfo(WorkerTier(t + 1));
        for (int i = 0; float(i) < counts[t]; ++i, ++placed) {
            const engine::GameObject* spot = brickTargets[size_t(placed % 12)].Get();
            if (!spot) continue;
            const glm::vec3 to = spot->Position() - site->Position();
            const double walk = 2.0 * double(glm::length(glm::vec2(to.x, to.z))) / PaceMeter::kUnhurriedSpeed;
            const double lay = double(info.load - 1) * double(info.normalInterval) + double(info.normalPause);
            rate += double(info.load) / (walk + lay);
        }
    }
    return rate;
}

float OfflineManager::BricksPerSecond() const {
    if (!pace_.Measured()) return float(UnhurriedBricksPerSecond());
    return float(CrewCapacity() * pace_.PerCapacity());
}

void OfflineManager::OnCreate() {
    GameManager* gm = GameManager::instance;
    if (!clock || !gm || !gm->data) return;
    std::optional<Session> session = SessionManager::Read();
    // No game has left this folder: a leave as long ago as asked for (--away), of the save as it is.
    if (!session && assumedAwaySeconds > 0.0 && !SaveManager::SavingOff() &&
        !engine::FileExists(SessionManager::SessionPath())) {
        Session assumed;
        assumed.leftAt = clock->Now() - assumedAwaySeconds;
        assumed.folder = SessionManager::FolderKey(SaveManager::DataFolder());
        assumed.record = SessionManager::SaveFingerprint();
        assumed.bricksPerSecond = BricksPerSecond();
        assumed.income = gm->data->income;
        session = assumed;
    }
    // The pace of the last run goes on being measured, when the session belongs to this save.
    if (session && session->folder == SessionManager::FolderKeyFor(session, SaveManager::DataFolder()) &&
        session->record == SessionManager::SaveFingerprintFor(session))
        pace_.sums = session->pace;
    startOutcome_ = Pay(session, /*live=*/false);
}

AwayOutcome OfflineManager::Pay(const std::optional<Session>& session, bool live) {
    GameManager* gm = GameManager::instance;
    GameData& data = *gm->data;
    if (live && (gm->isSell || SaveManager::SavesHeld())) return AwayOutcome::Selling;
    AwayEarnings e;
    const double now = clock->Now();
    const AwayOutcome outcome = AwayEarningsFor(session, data, SessionManager::SaveFingerprintFor(session),
                                                SessionManager::FolderKeyFor(session, SaveManager::DataFolder()), now, e);
    switch (outcome) {
        case AwayOutcome::OtherFolder:
            engine::Log("session file {} was written for another data folder; ignored", SessionManager::SessionPath());
            break;
        case AwayOutcome::ClockWentBack:
            engine::Log("the clock stands before the last leave; no offline earnings");
            break;
        default: break;
    }
    if (outcome != AwayOutcome::Paid) return outcome;
    // 1. The bricks onto the building and their money into the purse, at once. At a start the site
    //    puts them back with the laid ones and the crew sets the bar and the label; in the middle of a
    //    run they are put on the building and shown here.
    const int32_t from = data.brickPointIndex;
    data.brickPointIndex += e.bricks;
    data.totalMoney = AddMoney(data.totalMoney, e.money);
    if (live) {
        if (engine::GameObject* site = gm->buildingManager.Get())
            if (auto* bm = site->GetComponent<BuildingManager>()) bm->PutBackBricks(from);
        if (auto* bar = progressBar.Get())
            if (const auto stage = StageOfLevel(data.sellIndex))
                bar->fillAmount = std::min(1.0f, float(data.brickPointIndex) / float(StageBrickTotal(*stage)));
        if (auto* label = totalMoneyText.Get()) label->text = gm->MoneyText();
    }
    // 2. Kept: the save first (as the autosave writes it), on the disk, then the session marked as
    //    paid. A kill in between pays nothing twice: the save no longer matches the session's
    //    fingerprint. A save that failed leaves the session unpaid: the old save is what the next start
    //    finds, and it has not had these bricks.
    if (gm->SaveAndWait()) {
        Session paid = *session;
        paid.paid = true;
        SessionManager::Write(paid);
    }
    lastPayout_ = e;
    paidBricks_ += e.bricks;
    paidMoney_ += e.money;
    paidAwaySeconds_ += e.awaySeconds;
    ShowCard(e);
    return outcome;
}

void OfflineManager::ShowCard(const AwayEarnings& e) {
    engine::GameObject* c = card.Get();
    if (!showCard || !c) return;
    if (auto* t = cardTime.Get()) t->text = "You were away " + AwayTimeText(e.awaySeconds);
    if (auto* t = cardBricks.Get()) t->text = fmt::format("{} {} laid", e.bricks, e.bricks == 1 ? "brick" : "bricks");
    if (auto* t = cardMoney.Get()) t->text = "+" + engine::FormatFixed1(e.money) + "$";
    if (auto* t = cardNote.Get()) {
        if (e.buildingComplete)
            t->text = "The building is finished: sell it!";
        else if (e.awaySeconds > AwayRule::kMaxWorkSeconds)
            t->text = "Your crew works up to 2 h while you are away";
        else
            t->text = "Your crew kept working!";
    }
    c->SetActive(true);
    // It pops up like everything else that arrives.
    c->SetLocalScale(glm::vec3(1.0f));
    GetScene().Tweens().PunchScale(*c, glm::vec3(0.12f), 0.4f, 6, 0.6f);
}

void OfflineManager::Collect() {
    engine::GameObject* c = card.Get();
    if (!c || !c->ActiveSelf()) return;
    // The money flies to the label from here (CollectFeedbackController), which swells as it lands.
    c->SetActive(false);
}

bool OfflineManager::CardOpen() const {
    const engine::GameObject* c = card.Get();
    return c && c->ActiveSelf();
}

void OfflineManager::OnFrame() {
    GameManager* gm = GameManager::instance;
    if (!gm || !gm->data) return;
    const GameData& d = *gm->data;
    if (!measuring_) {
        measuring_ = true;
        lastIndex_ = d.brickPointIndex;
        lastLevel_ = d.sellIndex;
        return;
    }
    if (d.sellIndex != lastLevel_) {
        pace_.NewBuilding();
        lastLevel_ = d.sellIndex;
        lastIndex_ = d.brickPointIndex;
    }
    const int laid = d.brickPointIndex - lastIndex_;
    lastIndex_ = d.brickPointIndex;
    // A finished building waiting for its sale, or being sold, is no time of work.
    if (gm->isSell) return;
    pace_.Add(double(DeltaTime()), laid, CrewCapacity(), double(gm->speed));
}

void OfflineManager::Leave() {
    GameManager* gm = GameManager::instance;
    // With saving off (a save that could not be read is left alone) nothing of this run is kept, so
    // there is nothing for a session to pay on.
    if (!clock || !gm || !gm->data || SaveManager::SavingOff()) return;
    Session s;
    s.leftAt = clock->Now();
    s.folder = SessionManager::FolderKey(SaveManager::DataFolder());
    // The save as the leave's save left it (or as it stood, when a sale holds saves back).
    s.record = SessionManager::SaveFingerprint();
    s.bricksPerSecond = BricksPerSecond();
    s.income = gm->data->income;
    s.selling = gm->isSell || SaveManager::SavesHeld();
    s.pace = pace_.sums;
    SessionManager::Write(s);
    left_ = s;
}

void OfflineManager::Return() {
    if (!clock || !left_ || !GameManager::instance) return;
    const std::optional<Session> session = left_;
    left_.reset();
    Pay(session, /*live=*/true);
}

}  // namespace brick
