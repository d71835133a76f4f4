// The replay checksum sees every part of the state it claims to cover: a replay that went elsewhere
// shows as the first checksum that differs only if the difference reaches the hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/recording.h"
#include "content/world/game_world.h"
#include "game/state/game_manager.h"
#include "game/workers/worker_manager.h"
#include "tests/content/world/world_from_save.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kCentimetre = 0.01f;

class Checksum : public test_support::WorldFromSave {
protected:
    Checksum() : WorldFromSave("checksum") {}
};

// Nudges an object by a centimetre along an axis; the returned step puts it back.
std::function<void()> Nudge(engine::GameObject* o, glm::vec3 axis) {
    const glm::vec3 was = o->Position();
    o->SetPosition(was + kCentimetre * axis);
    return [o, was] { o->SetPosition(was); };
}

TEST_F(Checksum, EachCoveredPartChangesItAndPuttingItBackRestoresIt) {
    // One worker of every tier, a building under way; eight seconds in, the crew walks and carries.
    auto& w = Start("{\"worker\":1,\"worker2\":1,\"worker25\":1,\"worker3\":1,\"worker4\":1,\"brickPointIndex\":20}");
    for (int i = 0; i < int(8.0f / kDt); ++i) w.Frame(kDt);
    brick::GameManager& gm = *brick::GameManager::instance;
    engine::GameObject* site = gm.buildingManager.Get();
    ASSERT_TRUE(site && site->ChildCount() >= 20);
    const engine::ObjectRef* tiers[] = {&gm.workersParent, &gm.workers2Parent, &gm.workers25Parent,
                                        &gm.workers3Parent, &gm.workers4Parent};
    engine::GameObject* carrier = nullptr;
    for (const engine::ObjectRef* t : tiers) {
        ASSERT_EQ((*t)->ChildCount(), 1);
        auto* wm = (*t)->Child(0)->GetComponent<brick::WorkerManager>();
        if (!carrier && !wm->carryingBricks.empty()) carrier = (*t)->Child(0);
    }
    ASSERT_NE(carrier, nullptr) << "no worker carries bricks eight seconds in";

    const struct {
        const char* part;
        std::function<std::function<void()>()> change;  // changes the part; returns the step that undoes it
    } cases[] = {
        {"the record", [&] { ++w.Data().tapIndex; return [&] { --w.Data().tapIndex; }; }},
        {"a worker of tier 1 across", [&] { return Nudge((*tiers[0])->Child(0), {1, 0, 0}); }},
        {"a worker of tier 2 along", [&] { return Nudge((*tiers[1])->Child(0), {0, 0, 1}); }},
        {"a worker of tier 2.5 up", [&] { return Nudge((*tiers[2])->Child(0), {0, 1, 0}); }},
        {"a worker of tier 3 across", [&] { return Nudge((*tiers[3])->Child(0), {-1, 0, 0}); }},
        {"a worker of tier 4 along", [&] { return Nudge((*tiers[4])->Child(0), {0, 0, -1}); }},
        {"the bricks a worker carries",
         [&] {
             auto& carried = carrier->GetComponent<brick::WorkerManager>()->carryingBricks;
             const engine::ObjectRef last = carried.back();
             carried.pop_back();
             return [&carried, last] { carried.push_back(last); };
         }},
        {"the first laid brick", [&] { return Nudge(site->Child(0), {1, 0, 0}); }},
        {"the last laid brick", [&] { return Nudge(site->Child(site->ChildCount() - 1), {0, 1, 0}); }},
    };
    const uint64_t before = app::StateChecksum(w);
    for (const auto& c : cases) {
        const std::function<void()> undo = c.change();
        EXPECT_NE(app::StateChecksum(w), before) << c.part << " is not in the checksum";
        undo();
        ASSERT_EQ(app::StateChecksum(w), before) << c.part << " was not put back";
    }
}

}  // namespace
