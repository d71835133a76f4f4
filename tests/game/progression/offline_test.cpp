// The rule of offline earnings and the pace meter it takes its rate from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/progression/offline_manager.h"

namespace {

using brick::AwayEarnings;
using brick::AwayOutcome;
using brick::GameData;
using brick::Session;

// The sessions store this same folder and the calls pass it as the current one, so only the row
// that overwrites it sees a mismatch.
const std::string kFolder = "/data/brickcrew";
constexpr double kLeft = 1767225600.0;
constexpr uint64_t kSave = 0x5a5e;  // the fingerprint of the save beside the session

// Level 3 (1632 bricks), 100 laid, income 1.5.
GameData Record() {
    GameData d;
    d.totalMoney = 40;
    d.income = 1.5f;
    d.worker2 = 4;
    d.sellIndex = 3;
    d.brickPointIndex = 100;
    return d;
}

// Builds a session that is paid as it stands: the flags paid and selling keep their defaults,
// while save fingerprint, folder and income agree with the record. A failing case then needs to
// change just one thing.
Session SessionOf(const GameData& d, float rate) {
    Session s;
    s.leftAt = kLeft;
    s.folder = kFolder;
    s.record = kSave;
    s.bricksPerSecond = rate;
    s.income = d.income;
    return s;
}

TEST(AwayRule, PaysRateTimesTimeWithinTheTwoCaps) {
    struct Case {
        const char* name;
        float rate;
        double away;
        int32_t laid;  // brickPointIndex at the leave
        int32_t bricks;
        bool complete;
    };
    // The first row lays 2.5 * 60 = 150. At 0.3333 a second, 600 s give 199.98, cut down to 199.
    // But 0.7f is slightly under 0.7, so its exact product with 600 is just under 420, and a bare
    // cut in double would lose a brick. For 2.5 * 3600 = 9000 the building has room for only 1632
    // - 100 = 1532, which completes it.
    const std::vector<Case> cases = {
        {"a minute exactly", 2.5f, 60.0, 100, 150, false},
        {"ten minutes, whole bricks only", 0.3333f, 600.0, 100, 199, false},
        {"a rate a float can't hold exactly", 0.7f, 600.0, 100, 420, false},
        {"two hours", 0.1f, 7200.0, 100, 720, false},
        {"five hours: two hours of work", 0.1f, 5.0 * 3600.0, 100, 720, false},
        {"more than the building takes", 2.5f, 3600.0, 100, 1532, true},
        {"one brick left", 2.5f, 600.0, 1631, 1, true},
    };
    for (const Case& c : cases) {
        GameData d = Record();
        d.brickPointIndex = c.laid;
        AwayEarnings e;
        ASSERT_EQ(brick::AwayEarningsFor(SessionOf(d, c.rate), d, kSave, kFolder, kLeft + c.away, e), AwayOutcome::Paid)
            << c.name;
        EXPECT_EQ(e.bricks, c.bricks) << c.name;
        EXPECT_FLOAT_EQ(e.money, 1.5f * float(c.bricks)) << c.name;
        EXPECT_EQ(e.awaySeconds, c.away) << c.name;
        // Time away is reported in full while time worked stops at 7200 s, so the five-hour row
        // expects 18000 and 7200.
        EXPECT_EQ(e.workedSeconds, std::min(c.away, 7200.0)) << c.name;
        EXPECT_EQ(e.buildingComplete, c.complete) << c.name;
    }
}

// The money is the bricks times the save's income per brick: a session file's own income (damaged, or
// near the float's limit) never sets it, and the sum is a number the purse and the summary can hold.
TEST(AwayRule, PaysWithTheSavesIncome) {
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        float saveIncome, sessionIncome;
        float money;  // for 150 bricks
    };
    const std::vector<Case> cases = {
        {"the session's income is another", 1.5f, 40.0f, 225.0f},
        {"the session's income near the float's limit", 1.5f, 3.0e38f, 225.0f},
        {"the save's income near the float's limit", kMax, 1.5f, kMax},
        {"a negative income", -2.0f, 1.5f, -300.0f},
    };
    for (const Case& c : cases) {
        GameData d = Record();
        d.income = c.saveIncome;
        Session s = SessionOf(d, 2.5f);
        s.income = c.sessionIncome;
        AwayEarnings e;
        ASSERT_EQ(brick::AwayEarningsFor(s, d, kSave, kFolder, kLeft + 60.0, e), AwayOutcome::Paid) << c.name;
        EXPECT_EQ(e.bricks, 150) << c.name;
        EXPECT_EQ(e.money, c.money) << c.name;
    }
}

TEST(AwayRule, PaysNothingWhenItShouldNot) {
    const GameData d = Record();
    const Session good = SessionOf(d, 2.5f);
    struct Case {
        const char* name;
        std::optional<Session> session;
        GameData data;
        double now;
        AwayOutcome outcome;
        // Rows that leave this out get the fingerprint that matches the session.
        uint64_t save = kSave;
    };
    // Works on a copy of the good session, so a change in one row can't leak into another.
    auto changed = [&](auto change) {
        Session s = good;
        change(s);
        return std::optional<Session>(s);
    };
    // Room left is 1632 - 1632 = 0 here and 1632 - 2000 = -368 in the next record. Neither may
    // turn into bricks, least of all a negative number.
    GameData finished = d;
    finished.brickPointIndex = 1632;
    GameData beyond = d;
    beyond.brickPointIndex = 2000;
    GameData noStage = d;
    noStage.sellIndex = -1;
    // Two zero fingerprints are equal, yet must not count as a match. NaN compares false with
    // everything, so a plain "now is before leftAt" would let it through. 59.9 s is too short
    // where exactly 60 s is paid in the test above, and 0.01 * 90 = 0.9 is less than one brick.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, d, kLeft + 3600, AwayOutcome::NoSession},
        {"another data folder", changed([](Session& s) { s.folder = "/elsewhere"; }), d, kLeft + 3600,
         AwayOutcome::OtherFolder},
        {"the game played on after the leave", good, d, kLeft + 3600, AwayOutcome::OtherRecord, kSave + 1},
        {"no save file beside it", changed([](Session& s) { s.record = 0; }), d, kLeft + 3600,
         AwayOutcome::OtherRecord, 0},
        {"already paid", changed([](Session& s) { s.paid = true; }), d, kLeft + 3600, AwayOutcome::AlreadyPaid},
        {"left in a sale", changed([](Session& s) { s.selling = true; }), d, kLeft + 3600, AwayOutcome::Selling},
        {"clock went backwards", good, d, kLeft - 3600, AwayOutcome::ClockWentBack},
        {"clock not a number", good, d, std::nan(""), AwayOutcome::ClockWentBack},
        {"59 s away", good, d, kLeft + 59.9, AwayOutcome::TooShort},
        {"no rate measured", changed([](Session& s) { s.bricksPerSecond = 0; }), d, kLeft + 3600,
         AwayOutcome::NothingToLay},
        {"a slow crew, not one brick", changed([](Session& s) { s.bricksPerSecond = 0.01f; }), d, kLeft + 90,
         AwayOutcome::NothingToLay},
        {"the building waits for its sale", SessionOf(finished, 2.5f), finished, kLeft + 3600,
         AwayOutcome::NothingToLay},
        {"more laid than the building has", SessionOf(beyond, 2.5f), beyond, kLeft + 3600, AwayOutcome::NothingToLay},
        {"a level without a stage", SessionOf(noStage, 2.5f), noStage, kLeft + 3600, AwayOutcome::NothingToLay},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a count left from an earlier row can't hide or cause a
        // failure.
        AwayEarnings e;
        EXPECT_EQ(brick::AwayEarningsFor(c.session, c.data, c.save, kFolder, c.now, e), c.outcome) << c.name;
        EXPECT_EQ(e.bricks, 0) << c.name;
    }
}

TEST(PaceMeter, MeasuresBricksPerCapacityAsIfNobodyTapped) {
    // A crew of 9 bricks a trip that lays 4 bricks every 2.5 s unhurried: 1.6 a second, 1.6 / 9 per
    // brick of capacity.
    brick::PaceMeter calm;
    for (int i = 0; i < 600; ++i) calm.Add(0.5, i % 5 == 0 ? 0 : 1, 9.0, 4.0);
    // The same crew kept at double speed by taps lays twice as fast; the pace is the same.
    brick::PaceMeter tapped;
    // Bricks and the last argument both double against the calm crew, so their ratio, and with it
    // the pace, stays the same.
    for (int i = 0; i < 600; ++i) tapped.Add(0.5, i % 5 == 0 ? 0 : 2, 9.0, 8.0);
    EXPECT_NEAR(calm.PerCapacity(), 1.6 / 9.0, 0.005);
    EXPECT_NEAR(tapped.PerCapacity(), calm.PerCapacity(), 1e-9);
}

TEST(PaceMeter, NeedsTwentySecondsAndFollowsTheLastMinutes) {
    brick::PaceMeter m;
    // One brick every 30 steps of 1/60 s is 2 a second, and a capacity of 3 makes that 2/3.
    for (int i = 0; i < 19 * 60; ++i) m.Add(1.0 / 60.0, i % 30 == 0 ? 1 : 0, 3.0, 4.0);
    EXPECT_EQ(m.PerCapacity(), 0.0);  // 19 s: too little to tell
    // Adds ten seconds to the 19 already fed, so the meter passes its twenty-second minimum
    // without being reset.
    for (int i = 0; i < 10 * 60; ++i) m.Add(1.0 / 60.0, i % 30 == 0 ? 1 : 0, 3.0, 4.0);
    EXPECT_NEAR(m.PerCapacity(), 2.0 / 3.0, 0.05);
    // Ten minutes at a third of that pace: the old pace has faded.
    for (int i = 0; i < 600 * 60; ++i) m.Add(1.0 / 60.0, i % 90 == 0 ? 1 : 0, 3.0, 4.0);
    // One brick every 90 steps is 2/3 a second, divided by 3 is 2/9.
    EXPECT_NEAR(m.PerCapacity(), 2.0 / 9.0, 0.01);
    // A new building keeps the last pace as a first guess.
    m.NewBuilding();
    EXPECT_NEAR(m.PerCapacity(), 2.0 / 9.0, 0.01);
}

}  // namespace
