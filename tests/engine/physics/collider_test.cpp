#include "engine/physics/collider.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/scene.h"

namespace engine {
namespace {

constexpr float kDt = 1.0f / 60.0f;
using Log = std::vector<std::tuple<int, bool, std::string>>;  // frame, enter, the other's name

// Hears every contact of its object.
class Recorder : public Cloneable<Recorder> {
public:
    Log* log = nullptr;
    const int* frame = nullptr;
    void OnTriggerEnter(Collider& other) override { log->emplace_back(*frame, true, other.Object().Name()); }
    void OnTriggerExit(Collider& other) override { log->emplace_back(*frame, false, other.Object().Name()); }
    bool WantsFrame() const override { return false; }
};

// Hears triggers and does nothing with them: on a brick it makes the brick a listener.
class Ear : public Cloneable<Ear> {
public:
    bool WantsFrame() const override { return false; }
};

// A yard with two listeners, a side wall (a static trigger) and a walker (a moving collider), and a
// silent truck volume; a carrier walks and turns through all of them with a stack of bricks under a
// scaled holder. The bricks tween on the stack, and one jumps over to a site, turns into a trigger there
// and swells with a punch while the walker comes by.
struct Yard {
    PhysicsSystem physics;
    Scene scene;
    int frame = 0;
    Log wallLog, walkerLog;
    std::vector<GameObject*> bricks;
    GameObject* carrier = nullptr;
    GameObject* walker = nullptr;
    GameObject* site = nullptr;

    // `farWalls` more listening walls far off, which no brick reaches: with many listening triggers a
    // stack is bounded brick by brick instead of as one, and with many listeners the site's triggers too.
    // `inCrew`: the carrier walks under a turned, unevenly scaled crew object, as the workers do.
    explicit Yard(bool bricksListen, int farWalls = 0, bool inCrew = false) {
        scene.AddSystem(&physics);
        auto trigger = [&](const char* name, glm::vec3 at, glm::vec3 half, bool listens) {
            GameObject& o = scene.CreateObject(name);
            o.SetPosition(at);
            auto& box = o.AddComponent<BoxCollider>();
            box.isTrigger = true;
            box.shape.halfExtents = half;
            if (listens) {
                auto& r = o.AddComponent<Recorder>();
                r.log = &wallLog;
                r.frame = &frame;
            }
        };
        trigger("wall", {4, 1, 0}, {0.3f, 1, 3}, true);
        trigger("truck", {-2, 1, 0}, {2, 1.5f, 2}, false);
        for (int i = 0; i < farWalls; ++i) trigger("far", {-40.0f + 4.0f * float(i), 1, -40}, {0.3f, 1, 1}, true);
        site = &scene.CreateObject("site");
        site->SetPosition({8, 0, 2});

        walker = &scene.CreateObject("walker");
        walker->SetPosition({11, 0, 8.5f});
        auto& body = walker->AddComponent<CapsuleCollider>();
        body.isMoving = true;
        body.shape.radius = 0.4f;
        body.shape.height = 1.8f;
        body.shape.center = {0, 0.9f, 0};
        auto& r = walker->AddComponent<Recorder>();
        r.log = &walkerLog;
        r.frame = &frame;

        GameObject* crew = nullptr;
        if (inCrew) {
            crew = &scene.CreateObject("crew");
            crew->SetPosition({0.5f, 0.2f, -0.3f});
            crew->SetEulerAngles({0, 25.0f, 0});
            crew->SetLocalScale({1.1f, 0.9f, 1.25f});
        }
        carrier = &scene.CreateObject("carrier", crew);
        carrier->SetPosition({-6, 0, 0.5f});
        GameObject& holder = scene.CreateObject("holder", carrier);
        holder.SetLocalPosition({0, 1.2f, 0.4f});
        holder.SetLocalScale({1.5f, 0.8f, 1.2f});
        for (int i = 0; i < 12; ++i) {
            GameObject& b = scene.CreateObject("brick" + std::to_string(i), &holder);
            b.SetLocalPosition({0.3f * float(i % 3) - 0.3f, 0.2f * float(i / 3), 0.0f});
            b.SetLocalEulerAngles({0, 15.0f * float(i), 0});
            auto& box = b.AddComponent<BoxCollider>();
            box.isMoving = true;
            box.shape.halfExtents = {0.25f, 0.06f, 0.12f};
            box.shape.center = {0.05f, 0, 0};
            if (bricksListen) b.AddComponent<Ear>();
            bricks.push_back(&b);
        }
    }

    void Run() {
        for (frame = 0; frame < 480; ++frame) {
            // The carrier walks east and back, turning as it goes; the walker crosses the site.
            const float t = float(frame) * kDt;
            carrier->SetPosition({-6.0f + 3.0f * t - (t > 5.0f ? 6.0f * (t - 5.0f) : 0.0f), 0, 0.5f});
            carrier->SetEulerAngles({0, 40.0f * t, 0});
            walker->SetPosition({11.0f - 0.5f * t, 0, 8.5f - 1.0f * t});
            if (frame == 30) scene.Tweens().PunchScale(*bricks[4], glm::vec3(2.0f), 0.5f);
            if (frame == 60) scene.Tweens().Move(*bricks[7], bricks[7]->Position() + glm::vec3(0, 0, 1.5f), 0.4f);
            if (frame == 200) {
                bricks[2]->SetParent(site, true);
                scene.Tweens().Jump(*bricks[2], site->Position() + glm::vec3(0, 0.1f, 0.5f), 2.0f, 1, 1.0f);
            }
            if (frame == 300) bricks[2]->GetComponent<BoxCollider>()->SetTrigger(true);
            if (frame == 330) scene.Tweens().PunchScale(*bricks[2], glm::vec3(2.0f), 1.0f);
            scene.Frame(kDt);
        }
    }
};

// Silent bricks are only posed while a listener is near, yet every listener hears exactly what it hears
// when every brick is posed every frame.
TEST(Colliders, SilentBricksAreHeardExactlyAsIfPosedEveryFrame) {
    // A silent yard and the same yard with every brick listening hear the same; the silent one is kept.
    auto silentAsHeard = [](int farWalls, bool inCrew) {
        Yard silent(false, farWalls, inCrew), heard(true, farWalls, inCrew);
        silent.Run();
        heard.Run();
        EXPECT_EQ(silent.wallLog, heard.wallLog) << farWalls << " far walls, in a crew: " << inCrew;
        EXPECT_EQ(silent.walkerLog, heard.walkerLog) << farWalls << " far walls, in a crew: " << inCrew;
        return std::pair{silent.wallLog, silent.walkerLog};
    };
    const auto [wallLog, walkerLog] = silentAsHeard(0, false);
    // More listening triggers than a stack is tried as one against, then more listeners than the site's
    // triggers are: the far walls change nothing near the yard.
    EXPECT_EQ(silentAsHeard(20, false).first, wallLog);
    EXPECT_EQ(silentAsHeard(40, false).second, walkerLog);
    // The stack's holder under a walking carrier under a crew object: the stack is tried from the crew's
    // placement before the holder's own.
    const Log crewWallLog = silentAsHeard(0, true).first;
    size_t crewEnters = 0;
    for (const auto& [f, enter, other] : crewWallLog) crewEnters += enter && other.rfind("brick", 0) == 0;
    EXPECT_GE(crewEnters, 12u);
    // A holder held out ahead of its carrier on a crew stretched three times along the walk: its one brick
    // reaches the wall well before the carrier does, and is heard entering and leaving it on time.
    auto stretched = [](bool brickListens) {
        PhysicsSystem physics;
        Scene scene;
        scene.AddSystem(&physics);
        Log log;
        int frame = 0;
        GameObject& wall = scene.CreateObject("wall");
        wall.SetPosition({4, 1, 0});
        auto& box = wall.AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.shape.halfExtents = {0.3f, 1, 3};
        auto& r = wall.AddComponent<Recorder>();
        r.log = &log;
        r.frame = &frame;
        GameObject& crew = scene.CreateObject("crew");
        crew.SetLocalScale({3, 1, 1});
        GameObject& carrier = scene.CreateObject("carrier", &crew);
        GameObject& holder = scene.CreateObject("holder", &carrier);
        holder.SetLocalPosition({1, 1, 0});
        GameObject& brick = scene.CreateObject("brick", &holder);
        auto& brickBox = brick.AddComponent<BoxCollider>();
        brickBox.isMoving = true;
        brickBox.shape.halfExtents = {0.25f, 0.125f, 0.125f};
        if (brickListens) brick.AddComponent<Ear>();
        for (frame = 0; frame < 120; ++frame) {
            carrier.SetLocalPosition({-3.0f + 0.05f * float(frame), 0, 0});
            scene.Frame(kDt);
        }
        return log;
    };
    const Log stretchedLog = stretched(false);
    EXPECT_EQ(stretchedLog, stretched(true));
    EXPECT_EQ(stretchedLog.size(), 2u);
    // The yard really made contacts: bricks through the wall both ways, the walker and the landed brick.
    size_t brickEnters = 0;
    for (const auto& [f, enter, other] : wallLog) brickEnters += enter && other.rfind("brick", 0) == 0;
    EXPECT_GE(brickEnters, 12u);
    size_t landed = 0;
    for (const auto& [f, enter, other] : walkerLog) landed += enter && other == "brick2";
    // The walker meets the landed brick, loses it while the punch's swing shrinks it, and meets it again.
    EXPECT_EQ(landed, 2u);
}

// Two silent colliders never pair; a listener added to one of them while inside hears the contact enter.
TEST(Colliders, ContactsNeedAListenerAndALateOneHearsTheEnter) {
    PhysicsSystem physics;
    Scene scene;
    scene.AddSystem(&physics);
    GameObject& area = scene.CreateObject("area");
    auto& box = area.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.shape.halfExtents = {2, 2, 2};
    GameObject& brick = scene.CreateObject("brick");
    auto& b = brick.AddComponent<BoxCollider>();
    b.isMoving = true;
    b.shape.halfExtents = {0.2f, 0.1f, 0.1f};
    for (int i = 0; i < 5; ++i) scene.Frame(kDt);
    EXPECT_EQ(physics.World().OverlapCount(), 0u);

    Log log;
    int frame = 7;
    auto& r = brick.AddComponent<Recorder>();
    r.log = &log;
    r.frame = &frame;
    scene.Frame(kDt);
    EXPECT_EQ(log, (Log{{7, true, "area"}}));
    EXPECT_EQ(physics.World().OverlapCount(), 1u);
}

}  // namespace
}  // namespace engine
