// The event bus: order, duplicates, removal of the last equal callback, empty entries, two tables.
#include <gtest/gtest.h>

#include <string>

#include "game/state/event_manager.h"

namespace {

using brick::Callback;
using brick::CallbackWithValue;
using brick::EventManager;
using brick::GameEvent;

// Every listener call appends its name, a letter for the operation and a space, so one string
// comparison checks which callbacks ran, how often and in what order.
std::string trace;

struct Listener {
    std::string name;
    void A() { trace += name + "A "; }
    void B() { trace += name + "B "; }
    // The value must point to a live int: x called with 7 adds "xV7 ".
    void V(void* v) { trace += name + "V" + std::to_string(*static_cast<int*>(v)) + " "; }
    // Removes A of the same listener while a broadcast may be running, to show whether the running
    // list is affected.
    void Unsub() {
        trace += name + "U ";
        EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(this));
    }
};

// The bus is static and outlives each test, so it is emptied both before and after.
class Bus : public ::testing::Test {
protected:
    void SetUp() override {
        EventManager::Reset();
        trace.clear();
    }
    // Callbacks hold the addresses of listeners local to a test body; none may remain for the next
    // test.
    void TearDown() override { EventManager::Reset(); }
};

TEST_F(Bus, BroadcastsInSubscriptionOrderAndNothingWithoutSubscribers) {
    Listener x{"x"};
    EventManager::Broadcast(GameEvent::OnBrickSound);
    // Removing from an event that has no entry is allowed and must not create one.
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EXPECT_FALSE(EventManager::HasEntry(GameEvent::OnBrickSound));
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::B>(&x));
    EventManager::Broadcast(GameEvent::OnBrickSound);
    // Has no subscribers, so the trace below holds only the two calls from the first event.
    EventManager::Broadcast(GameEvent::OnBuildingJump);
    EXPECT_EQ(trace, "xA xB ");
}

TEST_F(Bus, DuplicatesRunTwiceAndRemovalTakesTheLastEqualOne) {
    Listener x{"x"}, y{"y"};
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&y));
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::Broadcast(GameEvent::OnBrickSound);
    EXPECT_EQ(trace, "xA yA xA ");
    trace.clear();
    // A callback made afresh for the same object and operation is equal.
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::Broadcast(GameEvent::OnBrickSound);
    // The order shows which copy went: taking the first x would have left "yA xA ".
    EXPECT_EQ(trace, "xA yA ");
    // Another operation of the same object is not equal.
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::B>(&x));
    // Still two, so the removal of B found no match and took nothing.
    EXPECT_EQ(EventManager::Count(GameEvent::OnBrickSound), 2u);
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&y));
    // The entry itself disappears with its last callback.
    EXPECT_FALSE(EventManager::HasEntry(GameEvent::OnBrickSound));
    trace.clear();
    EventManager::Broadcast(GameEvent::OnBrickSound);
    EXPECT_EQ(trace, "");
}

TEST_F(Bus, TheTwoTablesAreIndependentAndABroadcastRunsTheListAsItBegan) {
    Listener x{"x"};
    int seven = 7;
    // Both handlers sit under the same event; passing a value or not decides which table is run.
    EventManager::AddHandler(GameEvent::OnBuildingJump, CallbackWithValue::Bind<&Listener::V>(&x));
    EventManager::AddHandler(GameEvent::OnBuildingJump, Callback::Bind<&Listener::B>(&x));
    EventManager::Broadcast(GameEvent::OnBuildingJump, &seven);
    EXPECT_EQ(trace, "xV7 ");
    trace.clear();
    EventManager::Broadcast(GameEvent::OnBuildingJump);
    EXPECT_EQ(trace, "xB ");

    trace.clear();
    // Unsub must come before A, so that A is removed before its turn in the first broadcast.
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::Unsub>(&x));
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&Listener::A>(&x));
    EventManager::Broadcast(GameEvent::OnBrickSound);  // A still runs: removed during the broadcast
    EventManager::Broadcast(GameEvent::OnBrickSound);
    // The first broadcast gives "xU xA ", the second only "xU ", whose removal then finds nothing.
    EXPECT_EQ(trace, "xU xA xU ");
}

// The value-carrying table removes as the other one does: the last equal callback, and the entry with
// the last callback.
TEST_F(Bus, RemovingAValueHandlerTakesItsLastCopyAndTheEntryWithTheLast) {
    Listener x{"x"}, y{"y"};
    int one = 1;
    EventManager::AddHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&x));
    EventManager::AddHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&y));
    EventManager::AddHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&x));
    EventManager::RemoveHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&x));
    EventManager::Broadcast(GameEvent::OnBrickSound, &one);
    EXPECT_EQ(trace, "xV1 yV1 ");
    EventManager::RemoveHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&x));
    EventManager::RemoveHandler(GameEvent::OnBrickSound, CallbackWithValue::Bind<&Listener::V>(&y));
    EXPECT_FALSE(EventManager::HasValueEntry(GameEvent::OnBrickSound));
    trace.clear();
    EventManager::Broadcast(GameEvent::OnBrickSound, &one);
    EXPECT_EQ(trace, "");
}

}  // namespace
