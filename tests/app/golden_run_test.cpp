// The seeded run that pins the game's rules: a fresh game, autoplayed for ten minutes of game time,
// prints the same summary line on every build. Any change to what the crew does, earns or pays, or
// where the authored world puts things, shows here; a change of the rules made on purpose updates
// the line below in the same commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/scratch_dir.h"

namespace {

// To regenerate, from a build:
//   build/app/brickcrew --headless --autoplay --seconds 600 --data-dir "$(mktemp -d)"
// and paste the line it prints; say in the commit message what changed the numbers.
constexpr const char* kGoldenSummary =
    R"({"totalMoney":64.7001861333847,"workerMoney":820,"workerLevel":1,"mergeMoney":315,"mergeLevel":1,)"
    R"("income":2.5999997,"incomeMoney":770,"incomeLevel":1,"worker":2,"worker2":3,"worker25":2,"worker3":1,)"
    R"("worker4":0,"brickPointIndex":1842,"sellIndex":4,"tapIndex":1800,"time":600.0000,"frames":36000,)"
    R"("levelsSold":3,"saves":61,"sessions":1,"awaySeconds":0.0,"offlineBricks":0,"offlineMoney":0.0})";

TEST(GoldenRun, TenSeededMinutesEndInTheRecordedSummary) {
    const test_support::ScratchDir data("golden");
    const std::string cmd =
        std::string(BRICKCREW_EXE) + " --headless --autoplay --seconds 600 --data-dir " + data.String() + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << cmd;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out, kGoldenSummary) << "the rules changed: if on purpose, update kGoldenSummary (see above it)";
}

}  // namespace
