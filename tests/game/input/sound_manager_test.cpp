// The sound effects on their game events, on the silent device that counts what it would play.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio_component.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "game/input/sound_manager.h"
#include "game/state/event_manager.h"

namespace {

using brick::EventManager;
using brick::GameEvent;

constexpr float kDt = 1.0f / 60.0f;

// Members are destroyed in reverse order, so the scene goes before the audio system it was given
// and the device that system uses. The scene sits behind a pointer so a test can tear it down
// early and still read the device's count.
struct SoundWorld {
    std::unique_ptr<engine::AudioDevice> device = engine::AudioDevice::CreateNull();
    engine::AudioSystem audio{device.get()};
    std::shared_ptr<engine::AudioClip> brickClip, jumpClip;
    std::unique_ptr<engine::Scene> scene = std::make_unique<engine::Scene>();
    engine::GameObject* object = nullptr;
    brick::SoundManager* sounds = nullptr;
    engine::AudioSourceComponent* source = nullptr;

    // The event table is static and outlives a test, so it is cleared before the new manager
    // subscribes. Without clips the two names stay unregistered.
    explicit SoundWorld(bool withClips = true) {
        EventManager::Reset();
        scene->AddSystem(&audio);
        if (withClips) {
            // At 44100 samples a second, 2205 samples last 0.05 s and the 8820 below 0.2 s. Both
            // outlast two frames (0.033 s), so payouts two frames apart overlap.
            engine::PcmClip click{44100, 1, std::vector<int16_t>(2205, 1000)};
            engine::PcmClip thud{44100, 1, std::vector<int16_t>(8820, -2000)};
            brickClip = device->LoadPcm(click);
            jumpClip = device->LoadPcm(thud);
            scene->GetResources().Register<engine::AudioClip>("BrickSound", brickClip);
            scene->GetResources().Register<engine::AudioClip>("BuildingJumpSound", jumpClip);
        }
        object = &scene->CreateObject("SoundManager");
        source = &object->AddComponent<engine::AudioSourceComponent>();
        sounds = &object->AddComponent<brick::SoundManager>();
        // The source is wired before the scene loads; after the load the manager is already
        // subscribed, with no frame run.
        sounds->sound = source;
        scene->Load();
    }
    // This body runs before the members are destroyed, so the table is already empty when the
    // scene and its manager go.
    ~SoundWorld() { EventManager::Reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Frame(kDt);
    }
    // Either event is enough for true, so a false result proves that both subscriptions are gone.
    bool Subscribed() const {
        return EventManager::HasEntry(GameEvent::OnBrickSound) || EventManager::HasEntry(GameEvent::OnBuildingJump);
    }
};

TEST(SoundManager, EveryPayoutPlaysItsOwnOverlappingBrickSound) {
    SoundWorld w;
    // A top-tier load: 27 payouts in about a second, far quicker than the clips end.
    for (int i = 0; i < 27; ++i) {
        EventManager::Broadcast(GameEvent::OnBrickSound);
        w.Frames(2);
    }
    // 27 rounds of two frames take 0.9 s; a manager that waited for the running clip to end would
    // start fewer.
    EXPECT_EQ(w.device->PlaysStarted(), 27);
    EXPECT_EQ(w.source->clip, w.brickClip);
    EventManager::Broadcast(GameEvent::OnBuildingJump);
    EXPECT_EQ(w.device->PlaysStarted(), 28);
    EXPECT_EQ(w.source->clip, w.jumpClip);
    // The unused event plays nothing.
    EventManager::Broadcast(GameEvent::OnStartBrickSound);
    EXPECT_EQ(w.device->PlaysStarted(), 28);
}

// At namespace scope because the sink lambda captures nothing.
int logLines = 0;

TEST(SoundManager, MissingClipsPlayNothingWithOneLineEach) {
    SoundWorld w(false);
    // Zeroed after the world is built, so only lines logged by the broadcasts count.
    logLines = 0;
    engine::SetLogSink([](const std::string&) { ++logLines; });
    for (int i = 0; i < 3; ++i) {
        EventManager::Broadcast(GameEvent::OnBrickSound);
        EventManager::Broadcast(GameEvent::OnBuildingJump);
    }
    // The sink is global, so it is taken out before the checks and cannot count for later tests.
    engine::SetLogSink(nullptr);
    EXPECT_EQ(w.device->PlaysStarted(), 0);
    // Six broadcasts give two lines: one for each missing clip, not one for each event.
    EXPECT_EQ(logLines, 2);
}

TEST(SoundManager, StopsListeningWhenItGoes) {
    struct Case {
        const char* how;
        void (*stop)(SoundWorld&);
    };
    const Case cases[] = {
        {"component disabled", [](SoundWorld& w) { w.sounds->SetEnabled(false); }},
        {"object deactivated", [](SoundWorld& w) { w.object->SetActive(false); }},
        {"component destroyed", [](SoundWorld& w) { w.scene->Destroy(w.sounds); }},
        {"object destroyed", [](SoundWorld& w) { w.scene->Destroy(w.object); }},
        // Tearing the scene down runs no disable hooks; the subscription must still go with it.
        {"scene torn down", [](SoundWorld& w) { w.scene.reset(); }},
    };
    for (const Case& c : cases) {
        // A new world for each case, since each one ends the manager's listening in its own way.
        SoundWorld w;
        ASSERT_TRUE(w.Subscribed());
        c.stop(w);
        // The frame lets a destroy take effect before the checks; after the teardown there is no
        // scene left to run.
        if (w.scene) w.Frames(1);
        EXPECT_FALSE(w.Subscribed()) << c.how;
        EventManager::Broadcast(GameEvent::OnBrickSound);
        EventManager::Broadcast(GameEvent::OnBuildingJump);
        EXPECT_EQ(w.device->PlaysStarted(), 0) << c.how;
    }
}

TEST(SoundManager, EveryEnablingSubscribesOnce) {
    SoundWorld w;
    // With the load, these two rounds make three enablings. A disable that left its handler behind
    // would push the counts below past 1.
    w.sounds->SetEnabled(false);
    w.sounds->SetEnabled(true);
    w.object->SetActive(false);
    w.object->SetActive(true);
    EXPECT_EQ(EventManager::Count(GameEvent::OnBrickSound), 1u);
    EXPECT_EQ(EventManager::Count(GameEvent::OnBuildingJump), 1u);
    EventManager::Broadcast(GameEvent::OnBrickSound);
    EXPECT_EQ(w.device->PlaysStarted(), 1);

    // A copy listens for itself and takes only its own subscriptions when it goes.
    engine::GameObject& copy = w.scene->Instantiate(*w.object, nullptr);
    EXPECT_EQ(EventManager::Count(GameEvent::OnBrickSound), 2u);
    // The copy's reference must point to its own source, not to the original's.
    EXPECT_EQ(copy.GetComponent<brick::SoundManager>()->sound.Get(), copy.GetComponent<engine::AudioSourceComponent>());
    w.scene->Destroy(&copy);
    w.Frames(1);
    EXPECT_EQ(EventManager::Count(GameEvent::OnBrickSound), 1u);
    EXPECT_EQ(EventManager::Count(GameEvent::OnBuildingJump), 1u);
    EventManager::Broadcast(GameEvent::OnBuildingJump);
    // One brick sound earlier plus this jump; a copy still listening would make it 3.
    EXPECT_EQ(w.device->PlaysStarted(), 2);
}

}  // namespace
