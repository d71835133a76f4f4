#pragma once
// Offline earnings: the crew goes on laying bricks while the player is away.
//
// When the game leaves (quit, closed, sent to the background) it writes "session.json" with the
// calendar time and the crew's rate. At the next start, right after the game manager has loaded the
// record, the bricks the crew would have laid in the time away are laid at once and paid:
//
//   bricks = rate x away time, with the away time capped at two hours of work and the bricks capped at
//            those left on the current building (a finished building waits for the player's sale);
//   money  = bricks x the income per brick (the save's, which the session's copy never overrides).
//
// They advance brickPointIndex (the building site puts them back with the laid ones) and are paid into
// totalMoney, the save is written and the session is marked as paid, so a restart does not pay twice.
// Nothing is paid when the time away is under a minute, the clock went backwards, the file is missing,
// damaged or written for another data folder or another record, or the leave fell in a sale.
//
// The rate: the crew's bricks a trip (tier by tier) times its measured pace, the bricks it really laid
// per brick of crew capacity over the last minutes of play on the current building. Taps speed the crew
// up only while someone taps, so the pace is measured as at the unhurried walking speed: nobody taps
// while the player is away. Until enough is measured (a first look of a few seconds), the rate is
// reckoned from the crew's trips at that walking speed instead.
#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "game/state/game_data.h"
#include "game/state/session_manager.h"

namespace engine {
class WallClock;
}

namespace brick {

// A payout of the time away, for the card and the summary.
struct AwayEarnings {
    double awaySeconds = 0;    // since the leave
    double workedSeconds = 0;  // the part the crew worked: at most two hours
    int32_t bricks = 0;
    double money = 0;
    bool buildingComplete = false;  // the bricks finished the building
};

// Why a start paid what it paid.
enum class AwayOutcome { Paid, NoSession, OtherFolder, OtherRecord, AlreadyPaid, Selling, ClockWentBack, TooShort,
                         NothingToLay };

struct AwayRule {
    static constexpr double kMinAwaySeconds = 60.0;
    static constexpr double kMaxWorkSeconds = 2.0 * 3600.0;
};

// The rule, without side effects: what `session` pays on `data` (loaded from a save file with the
// fingerprint `save`) at calendar time `now` in the data folder `folderKey` (SessionManager::FolderKeyFor).
// `out` is filled only when the outcome is Paid.
AwayOutcome AwayEarningsFor(const std::optional<Session>& session, const GameData& data, uint64_t save,
                            const std::string& folderKey, double now, AwayEarnings& out);

// The pace meter: decaying sums over the time the crew works (not while a finished building waits or
// is sold), so the last minutes weigh most.
class PaceMeter {
public:
    static constexpr double kSeconds = 120.0;       // time constant of the decay
    static constexpr double kLeastSeconds = 20.0;   // less measured than this: no rate yet
    static constexpr double kUnhurriedSpeed = 4.0;  // the crew's walking speed when nobody taps
    static constexpr double kNewBuildingWeight = 0.25;  // what the last building's pace still counts

    // One frame of dt seconds in which `laid` bricks were laid by a crew of `capacity` bricks a trip
    // walking at `speed`.
    void Add(double dt, int laid, double capacity, double speed);
    // A new building: the last one's pace fades into a first guess the new one soon outweighs.
    void NewBuilding();
    // Bricks laid per brick of crew capacity per second at the unhurried speed; 0 until enough is measured.
    double PerCapacity() const;
    bool Measured() const { return sums.seconds >= kLeastSeconds; }

    Pace sums;
};

class OfflineManager : public engine::Cloneable<OfflineManager> {
public:
    engine::WallClock* clock = nullptr;  // the platform's calendar clock; null: no offline earnings
    // The "While you were away" card, shown only where a player sees it (the window, the browser).
    bool showCard = false;
    engine::ObjectRef card;
    engine::Ref<engine::Text> cardTime, cardBricks, cardMoney, cardNote;
    engine::ObjectRef moneyDisplay;  // punched when the player collects
    // The twelve brick targets at the truck, in order: the n-th worker placed goes to brickTargets[n % 12].
    std::array<engine::ObjectRef, 12> brickTargets;
    // Where no game has left this data folder (no "session.json"), a start stands for a leave this many
    // seconds ago (0: none), with the save as it is and the crew at its walking pace.
    double assumedAwaySeconds = 0;
    // What a payout in the middle of a run updates at once (a start leaves them to their owners).
    engine::Ref<engine::Image> progressBar;
    engine::Ref<engine::Text> totalMoneyText;

    // Creation hook: runs right after the game manager's, before anything reads the record.
    void OnCreate() override;
    // Per frame: the pace meter.
    void OnFrame() override;

    // The game leaves or goes to the background: writes "session.json". Safe to call at any moment
    // (a page hiding itself calls it too) and more than once.
    void Leave();
    // Back in front without a restart: pays the time spent in the background, as a start would.
    void Return();
    // The card's Collect button (and the phone's back key while the card shows).
    void Collect();
    bool CardOpen() const;

    // The current crew's bricks a second at the measured pace (reckoned from its trips until measured).
    float BricksPerSecond() const;
    // This run's payouts: of the start and of every return.
    const std::optional<AwayEarnings>& LastPayout() const { return lastPayout_; }
    int32_t PaidBricks() const { return paidBricks_; }
    double PaidMoney() const { return paidMoney_; }
    double PaidAwaySeconds() const { return paidAwaySeconds_; }
    AwayOutcome StartOutcome() const { return startOutcome_; }

private:
    AwayOutcome Pay(const std::optional<Session>& session, bool live);
    void ShowCard(const AwayEarnings& earnings);
    double CrewCapacity() const;
    double UnhurriedBricksPerSecond() const;

    PaceMeter pace_;
    int32_t lastIndex_ = 0;
    int32_t lastLevel_ = 0;
    bool measuring_ = false;
    std::optional<Session> left_;  // written by the last Leave of this run
    std::optional<AwayEarnings> lastPayout_;
    AwayOutcome startOutcome_ = AwayOutcome::NoSession;
    int32_t paidBricks_ = 0;
    double paidMoney_ = 0;
    double paidAwaySeconds_ = 0;
};

}  // namespace brick
