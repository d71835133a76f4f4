// Timers, routines and tweens against the frame clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Ticker : engine::Cloneable<Ticker> {
    std::vector<double> fires;
    std::vector<std::pair<int, uint64_t>> steps;
    void OnStart() override {
        GetScene().InvokeRepeating(*this, [this] { fires.push_back(Time()); }, 0.1f, 0.1f);
    }
    engine::Routine Steps(int id, float wait) {
        steps.push_back({id, GetScene().FrameCount()});
        co_await engine::Wait(wait);
        steps.push_back({id, GetScene().FrameCount()});
        co_await engine::Wait(0.0f);
        steps.push_back({id, GetScene().FrameCount()});
    }
};

void Frames(engine::Scene& s, int frames, float dt = kDt) {
    for (int i = 0; i < frames; ++i) s.Frame(dt);
}

TEST(Timers, FireOnTheGridEvenWhileDisabledAndEndWithTheComponent) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    auto& t = o.AddComponent<Ticker>();
    scene.Load();
    Frames(scene, 1);  // start at t = 1/60
    t.SetEnabled(false);
    o.SetActive(false);
    Frames(scene, 60);
    ASSERT_GE(t.fires.size(), 9u);
    for (size_t k = 0; k < t.fires.size(); ++k) {
        const double due = kDt + 0.1 + 0.1 * double(k);
        EXPECT_GE(t.fires[k], due - 1e-6);
        EXPECT_LT(t.fires[k], due + kDt + 1e-6);
    }
    // A timer ends with its component: a fresh ticker on the same object sees only its own calls.
    scene.Destroy(&t);
    Frames(scene, 1);
    o.SetActive(true);
    auto& t2 = o.AddComponent<Ticker>();
    Frames(scene, 7);
    EXPECT_EQ(t2.fires.size(), 1u);
}

// One very long frame (a replay's "dt 1e38", --dt 1e17) calls a timer once and returns at once; where
// the game time can still hold a period the grid goes on from there as before.
TEST(Timers, AHugeFrameCallsOnceThenTheGridGoesOn) {
    struct Case {
        double frame;
        bool gridHolds;  // the game time after the frame still resolves 0.1 s
    };
    for (const Case c : {Case{1e3, true}, Case{1e9, true}, Case{1e17, false}, Case{1e38, false}}) {
        SCOPED_TRACE(c.frame);
        engine::Scene scene;
        auto& t = scene.CreateObject("o").AddComponent<Ticker>();
        scene.Load();
        Frames(scene, 10);
        const size_t before = t.fires.size();
        scene.Frame(float(c.frame));
        EXPECT_EQ(t.fires.size(), before + 1);
        Frames(scene, 60);
        const size_t after = t.fires.size() - before - 1;
        if (c.gridHolds) {
            EXPECT_GE(after, 9u);
            EXPECT_LE(after, 11u);
        } else {
            EXPECT_LE(after, 60u);  // at most once a frame
        }
    }
}

// The order in which many timers call, against the plain rule: each frame, every timer whose time has
// come, earliest first and, at the same time, first made first; one that a call makes and that is due
// already calls in that same frame in its place; a timer of a destroyed component calls no more. The
// timers span every way one can wait: the same due, tiny and zero delays, periods of a few frames,
// delays beyond a few seconds, and frames of a millisecond, a second and seven seconds.
TEST(Timers, CallInDueOrderAcrossShortLongAndAddedTimers) {
    struct Host : engine::Cloneable<Host> {};
    struct Model {
        struct T {
            int id;
            double start;
            float delay, period;
            uint64_t seq;
            double due;
            int owner;
        };
        std::vector<T> timers;
        uint64_t seq = 0;
        void Add(int id, double now, float delay, float period, int owner) {
            timers.push_back({id, now, delay, period, ++seq, now + double(delay), owner});
        }
    };
    engine::Scene scene;
    std::vector<Host*> hosts;
    for (int i = 0; i < 8; ++i) hosts.push_back(&scene.CreateObject("h").AddComponent<Host>());
    scene.Load();
    Model model;
    std::vector<bool> alive(hosts.size(), true), dying(hosts.size(), false);
    std::vector<std::pair<uint64_t, int>> calls, expected;
    int nextId = 0;
    // A timer with its behaviour: some add a zero-delay and a short timer on their first call, one
    // destroys its host on its third.
    std::function<void(int, float, float, int, int)> add = [&](int owner, float delay, float period, int kind, int) {
        const int id = nextId++;
        model.Add(id, scene.Time(), delay, period, owner);
        auto count = std::make_shared<int>(0);
        scene.InvokeRepeating(*hosts[size_t(owner)], [&, id, owner, kind, count] {
            calls.push_back({scene.FrameCount(), id});
            if (++*count == 1 && kind == 1) {
                add(owner, 0.0f, 0.0f, 0, 0);
                add(owner, 0.05f, 0.1f, 0, 0);
            }
            if (*count == 3 && kind == 2) {
                scene.Destroy(hosts[size_t(owner)]);
                dying[size_t(owner)] = true;
            }
        }, delay, period);
    };
    const float delays[] = {0.0f, 0.1f, 0.1f, 1e-4f, 0.37f, 4.5f, 11.0f, 0.25f};
    const float periods[] = {0.1f, 0.1f, 1.0f / 60.0f, 0.5f, 0.0f, 10.0f, 0.3f, 6.0f};
    const float dts[] = {kDt, kDt, 1e-3f, 1.0f / 30.0f, 0.5f, kDt, 7.0f, kDt, 1.0f, kDt};
    for (int frame = 0; frame < 400; ++frame) {
        if (frame % 7 == 0)
            for (int k = 0; k < 8; ++k)
                if (alive[size_t((frame + k) % 8)] && !dying[size_t((frame + k) % 8)])
                    add((frame + k) % 8, delays[k], periods[(k + frame) % 8], (frame + k) % 5 == 0 ? 1 : (frame == 14 && k == 3) ? 2 : 0, 0);
        // The plain rule, for this frame.
        const double now = scene.Time() + double(dts[frame % 10]) + 1e-9;
        const uint64_t frameNo = scene.FrameCount() + 1;
        std::vector<Model::T> later;  // timers the calls of this frame make
        const size_t made = model.timers.size();
        scene.Frame(dts[frame % 10]);
        // The model fires its own copy: the same timers in the same order, the new ones joined in as
        // the calls made them (their ids tell them apart).
        std::vector<size_t> order;
        for (size_t i = 0; i < made; ++i)
            if (model.timers[i].due <= now && alive[size_t(model.timers[i].owner)]) order.push_back(i);
        for (size_t i = made; i < model.timers.size(); ++i)
            if (model.timers[i].due <= now) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const auto& x = model.timers[a];
            const auto& y = model.timers[b];
            return x.due != y.due ? x.due < y.due : x.seq < y.seq;
        });
        for (size_t i : order) {
            Model::T& t = model.timers[i];
            expected.push_back({frameNo, t.id});
            if (t.period > 0.0f) {
                uint64_t k = uint64_t(std::llround((t.due - t.start - double(t.delay)) / double(t.period)));
                while (t.due <= now) t.due = t.start + double(t.delay) + double(++k) * double(t.period);
            } else {
                t.due = 1e300;
            }
        }
        for (size_t h = 0; h < hosts.size(); ++h)
            if (dying[h]) alive[h] = false;
        ASSERT_EQ(calls, expected) << "frame " << frameNo;
    }
    EXPECT_GT(calls.size(), 2000u);
}

TEST(Routines, RunAtOnceToTheFirstWaitAndResumeOnALaterFrame) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    auto& t = o.AddComponent<Ticker>();
    scene.Load();
    Frames(scene, 1);
    scene.StartRoutine(t, t.Steps(1, 0.05f));
    ASSERT_EQ(t.steps.size(), 1u);
    EXPECT_EQ(t.steps[0].second, 1u);
    Frames(scene, 2);  // t = 3/60 = 0.05 - not yet: started at 1/60, ends at 4/60
    EXPECT_EQ(t.steps.size(), 1u);
    Frames(scene, 1);
    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.steps[1].second, 4u);
    Frames(scene, 1);  // a zero wait still resumes on a later frame
    ASSERT_EQ(t.steps.size(), 3u);
    EXPECT_EQ(t.steps[2].second, 5u);
}

TEST(Routines, EndWhenTheObjectIsDeactivatedButNotWhenTheComponentIsDisabled) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    auto& t = o.AddComponent<Ticker>();
    scene.Load();
    Frames(scene, 1);
    scene.StartRoutine(t, t.Steps(1, 0.1f));
    t.SetEnabled(false);
    Frames(scene, 10);
    EXPECT_EQ(t.steps.size(), 3u);
    t.SetEnabled(true);
    scene.StartRoutine(t, t.Steps(2, 0.1f));
    o.SetActive(false);
    o.SetActive(true);
    Frames(scene, 10);
    EXPECT_EQ(t.steps.size(), 4u);
    EXPECT_EQ(scene.Routines().Running(), 0u);
}

TEST(Tweens, EndExactlyOnTheirValuesAndCallBackOnce) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    o.SetLocalScale({1, 1, 1});
    scene.Load();
    int moved = 0, punched = 0, jumped = 0, rotated = 0;
    scene.Tweens().Move(o, {3, 0, 0}, 0.5f).SetEase(engine::Ease::OutCubic).OnComplete([&] { ++moved; });
    scene.Tweens().PunchScale(o, {2, 2, 2}, 0.5f).OnComplete([&] { ++punched; });
    bool sawOffset = false;
    for (int i = 0; i < 40; ++i) {
        scene.Frame(kDt);
        if (std::fabs(o.LocalScale().x - 1.0f) > 0.1f) sawOffset = true;
    }
    EXPECT_EQ(o.Position(), glm::vec3(3, 0, 0));
    EXPECT_EQ(o.LocalScale(), glm::vec3(1, 1, 1));
    EXPECT_TRUE(sawOffset);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(punched, 1);

    float peak = 0;
    scene.Tweens().Jump(o, {3, 1, 4}, 3.0f, 1, 1.0f).OnComplete([&] { ++jumped; });
    for (int i = 0; i < 70; ++i) {
        scene.Frame(kDt);
        peak = std::max(peak, o.Position().y);
    }
    EXPECT_EQ(o.Position(), glm::vec3(3, 1, 4));
    EXPECT_GT(peak, 3.0f);
    EXPECT_EQ(jumped, 1);

    // The shorter way: from 350 to 10 goes up through 360, not down through 180.
    o.SetEulerAngles({0, 350, 0});
    scene.Tweens().Rotate(o, {0, 10, 0}, 0.2f).OnComplete([&] { ++rotated; });
    scene.Frame(0.1f);
    const float mid = o.EulerAngles().y;
    EXPECT_TRUE(mid > 355.0f || mid < 5.0f) << mid;
    scene.Frame(0.2f);
    EXPECT_NEAR(o.EulerAngles().y, 10.0f, 1e-3f);
    EXPECT_EQ(rotated, 1);
}

// How far an object really turns about the vertical, summed over small steps of its facing: a rotation
// to the same angle by the whole difference is a visible full turn, by the shorter way it is none.
TEST(Tweens, RotateByTheShorterWayOrByTheWholeDifference) {
    struct Case {
        engine::RotateMode mode;
        float from, to, turned;
    };
    const Case cases[] = {
        {engine::RotateMode::Full, 0, 360, 360},    {engine::RotateMode::Full, 30, 360, 330},
        {engine::RotateMode::Full, 350, 10, -340},  {engine::RotateMode::Shortest, 0, 360, 0},
        {engine::RotateMode::Shortest, 350, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << (c.mode == engine::RotateMode::Full ? " full" : ""));
        engine::Scene scene;
        auto& o = scene.CreateObject("o");
        scene.Load();
        o.SetEulerAngles({0, c.from, 0});
        int done = 0;
        scene.Tweens().Rotate(o, {0, c.to, 0}, 0.5f, c.mode).OnComplete([&] { ++done; });
        const auto facing = [&] {
            const glm::vec3 f = o.Rotation() * glm::vec3(0, 0, 1);
            return std::atan2(f.x, f.z);
        };
        float last = facing(), turned = 0;
        for (int i = 0; i < 40; ++i) {
            scene.Frame(kDt);
            const float now = facing();
            turned += glm::degrees(std::remainder(now - last, glm::two_pi<float>()));
            last = now;
        }
        EXPECT_NEAR(turned, c.turned, 0.01f);
        EXPECT_EQ(done, 1);
    }
}

// A Delay moves nothing and needs no object: its callback runs in the frame a tween of the same length
// started with it ends, even when that tween's object is destroyed on the way.
TEST(Tweens, ADelayCallsBackOnTimeWhateverBecameOfTheObjects) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    scene.Load();
    std::vector<std::string> order;
    scene.Tweens().Rotate(o, {0, 90, 0}, 0.5f).OnComplete([&] { order.push_back("turn " + std::to_string(scene.FrameCount())); });
    scene.Tweens().Delay(0.5f).OnComplete([&] { order.push_back("delay " + std::to_string(scene.FrameCount())); });
    Frames(scene, 40);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "turn 30");
    EXPECT_EQ(order[1], "delay 30");

    auto& gone = scene.CreateObject("gone");
    int turned = 0;
    double calledAt = -1;
    const double t0 = scene.Time();
    scene.Tweens().Rotate(gone, {0, 90, 0}, 0.5f).OnComplete([&] { ++turned; });
    scene.Tweens().Delay(0.5f).SetDelay(0.2f).OnComplete([&] { calledAt = scene.Time() - t0; });
    scene.Destroy(&gone);
    Frames(scene, 60);
    EXPECT_EQ(turned, 0);
    EXPECT_NEAR(calledAt, 0.7, kDt);
    EXPECT_EQ(scene.Tweens().Count(), 0u);
}

// Where a tween has its object a quarter, half and three quarters of the way through: the curve a
// player sees. Ease-out cubic is 1 - (1 - t)^3, ease-in cubic t^3.
TEST(Tweens, FollowTheirCurves) {
    const struct {
        const char* name;
        engine::Ease ease;
        float at[3];  // share of the way at 1/4, 1/2, 3/4 of the time
    } moves[] = {
        {"linear", engine::Ease::Linear, {0.25f, 0.5f, 0.75f}},
        {"ease-out cubic", engine::Ease::OutCubic, {0.578125f, 0.875f, 0.984375f}},
        {"ease-in cubic", engine::Ease::InCubic, {0.015625f, 0.125f, 0.421875f}},
    };
    for (const auto& m : moves) {
        engine::Scene scene;
        auto& o = scene.CreateObject("o");
        o.SetPosition({0, 1, 0});
        scene.Load();
        scene.Tweens().Move(o, {8, 1, -4}, 2.0f).SetEase(m.ease);
        for (int q = 0; q < 3; ++q) {
            scene.Frame(0.5f);
            EXPECT_NEAR(o.Position().x, 8.0f * m.at[q], 1e-4f) << m.name << " at " << q + 1 << "/4";
            EXPECT_NEAR(o.Position().z, -4.0f * m.at[q], 1e-4f) << m.name << " at " << q + 1 << "/4";
        }
    }

    engine::Scene scene;
    auto& jumper = scene.CreateObject("jumper");
    auto& spinner = scene.CreateObject("spinner");
    auto& shrinker = scene.CreateObject("shrinker");
    scene.Load();
    // A jump of power 3 rises 3 above the straight way at half time; two jumps touch down in between.
    scene.Tweens().Jump(jumper, {4, 2, 0}, 3.0f, 1, 1.0f);
    scene.Tweens().Rotate(spinner, {0, 90, 0}, 1.0f);
    scene.Tweens().Scale(shrinker, {0, 0, 0}, 1.0f);
    scene.Frame(0.25f);
    EXPECT_NEAR(shrinker.LocalScale().x, 0.75f, 1e-4f);
    scene.Frame(0.25f);
    EXPECT_NEAR(jumper.Position().y, 1.0f + 3.0f, 1e-4f);
    EXPECT_NEAR(jumper.Position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(spinner.EulerAngles().y, 45.0f, 1e-3f);
    EXPECT_NEAR(shrinker.LocalScale().x, 0.5f, 1e-4f);
    auto& twice = scene.CreateObject("twice");
    scene.Tweens().Jump(twice, {0, 0, 0}, 3.0f, 2, 1.0f);
    scene.Frame(0.25f);
    EXPECT_NEAR(twice.Position().y, 3.0f, 1e-4f);
    scene.Frame(0.25f);
    EXPECT_NEAR(twice.Position().y, 0.0f, 1e-4f);
}

// A punch springs toward start + punch at once, swings back and forth ever less, and ends at the start.
TEST(Tweens, APunchSpringsOutAndSettlesBack) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    o.SetLocalScale({1, 1, 1});
    scene.Load();
    // The money display's bounce: x shrinks while y and z grow.
    scene.Tweens().PunchScale(o, {-1.5f, 1.5f, 1.5f}, 1.0f);
    float furthest = 0, late = 0;
    bool firstTowardThePunch = false;
    for (int i = 1; i <= 100; ++i) {
        scene.Frame(0.01f);
        const glm::vec3 off = o.LocalScale() - glm::vec3(1.0f);
        if (i == 2) firstTowardThePunch = off.x < -0.3f && off.y > 0.3f && off.z > 0.3f;
        if (std::abs(off.y) > furthest && i <= 20) furthest = std::abs(off.y);
        if (i > 90 && i < 100) late = std::max(late, std::abs(off.y));
        ASSERT_NEAR(off.x, -off.y, 1e-5f) << i;
    }
    EXPECT_TRUE(firstTowardThePunch);
    EXPECT_GT(furthest, 0.8f * 1.5f) << "the first swing goes nearly all the way";
    EXPECT_LT(furthest, 1.5f + 1e-4f);
    EXPECT_LT(late, 0.2f * 1.5f) << "the swings die away";
    EXPECT_EQ(o.LocalScale(), glm::vec3(1, 1, 1));
}

// A bouncing punch (a decay per swing): the first swing goes all the way to the punch, each later
// half-swing to that part of the one before, the swings past the start cut by the elasticity.
TEST(Tweens, ABouncingPunchKeepsAPartOfEachSwing) {
    struct Case {
        int vibrato;
        float elasticity, decay;
    };
    for (const Case c : {Case{6, 0.2f, 0.5f}, Case{4, 1.0f, 0.3f}, Case{10, 0.0f, 0.8f}}) {
        SCOPED_TRACE(c.vibrato);
        // The peak of half-swing k, sampled at its middle.
        for (int k = 0; k < c.vibrato; ++k) {
            const float t = (float(k) + 0.5f) / float(c.vibrato);
            const float want = std::pow(c.decay, float(k)) * (k % 2 == 0 ? 1.0f : -c.elasticity);
            EXPECT_NEAR(engine::PunchOffset({2, 2, 2}, t, c.vibrato, c.elasticity, c.decay).y, 2.0f * want, 1e-4f) << k;
        }
        EXPECT_EQ(engine::PunchOffset({2, 2, 2}, 1.0f, c.vibrato, c.elasticity, c.decay), glm::vec3(0.0f));
    }
    // Without a decay the swings fade linearly as before.
    EXPECT_NEAR(engine::PunchOffset({1, 1, 1}, 0.05f, 10, 1.0f).y, 0.95f, 1e-4f);
}

// A callback may kill tweens, clear them all or read the count: the pass that runs the tweens and drops
// the finished ones shows each of those as it happens, kept earlier in the pass or still to come.
TEST(Tweens, ACallbackMayKillClearOrCountTheTweens) {
    engine::Scene scene;
    auto& a = scene.CreateObject("a");
    auto& b = scene.CreateObject("b");
    auto& c = scene.CreateObject("c");
    scene.Load();
    // 1. Killing one already run this frame and one still to come; the count includes the finished Delay.
    engine::Tween& early = scene.Tweens().Move(a, {1, 0, 0}, 1.0f);
    engine::Tween* late = nullptr;
    size_t countInside = 0;
    scene.Tweens().Delay(0.05f).OnComplete([&] {
        countInside = scene.Tweens().Count();
        early.Kill();
        late->Kill();
    });
    late = &scene.Tweens().Move(b, {1, 0, 0}, 1.0f);
    scene.Tweens().Move(c, {1, 0, 0}, 1.0f);
    auto& d = scene.CreateObject("d");  // a longer list, where the ones over would wait to be taken out
    for (int k = 0; k < 8; ++k) scene.Tweens().Move(d, {0, 0, 1}, 10.0f);
    scene.Frame(0.1f);
    EXPECT_EQ(countInside, 12u);
    EXPECT_EQ(scene.Tweens().Count(), 9u);
    EXPECT_NEAR(a.Position().x, 0.1f, 1e-6f);
    EXPECT_EQ(b.Position().x, 0.0f);
    EXPECT_NEAR(c.Position().x, 0.1f, 1e-6f);
    Frames(scene, 2, 0.1f);
    EXPECT_NEAR(a.Position().x, 0.1f, 1e-6f);
    EXPECT_EQ(b.Position().x, 0.0f);
    EXPECT_NEAR(c.Position().x, 0.3f, 1e-6f);

    // 2. Cleared from a callback that starts tweens of its own: c stops where it is, the new ones run
    //    to their ends and nothing else is left.
    scene.Tweens().Delay(0.05f).OnComplete([&] {
        scene.Tweens().Clear();
        for (auto* o : {&a, &b, &c}) scene.Tweens().Move(*o, {0, 2, 0}, 0.5f);
        scene.Tweens().Move(a, {0, 3, 0}, 0.5f).SetDelay(0.6f).OnComplete([&] { scene.Tweens().Clear(); });
    });
    scene.Frame(0.1f);
    EXPECT_EQ(scene.Tweens().Count(), 4u);
    Frames(scene, 15, 0.1f);
    EXPECT_EQ(a.Position(), glm::vec3(0, 3, 0));
    EXPECT_EQ(b.Position(), glm::vec3(0, 2, 0));
    EXPECT_EQ(c.Position(), glm::vec3(0, 2, 0));
    EXPECT_EQ(scene.Tweens().Count(), 0u);
}

TEST(Tweens, StopSilentlyWhenTheirObjectIsGoneAndHonourDelay) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    auto& p = scene.CreateObject("p");
    scene.Load();
    int calls = 0;
    scene.Tweens().Move(o, {1, 0, 0}, 0.2f).OnComplete([&] { ++calls; });
    scene.Tweens().Move(p, {1, 0, 0}, 0.1f).SetDelay(0.3f);
    scene.Destroy(&o);
    for (int i = 0; i < 14; ++i) scene.Frame(0.02f);  // t = 0.28: still in its delay
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p.Position(), glm::vec3(0, 0, 0));
    for (int i = 0; i < 8; ++i) scene.Frame(0.02f);  // t = 0.44: past 0.3 + 0.1
    EXPECT_EQ(p.Position(), glm::vec3(1, 0, 0));
}

TEST(Random, IntegersStayInTheHalfOpenRangeAndFloatsReachBothEnds) {
    engine::Random r(42);
    std::vector<int> seen(6, 0);
    for (int i = 0; i < 6000; ++i) {
        const int v = r.Range(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 3);
        ++seen[size_t(v + 3)];
    }
    for (int c : seen) EXPECT_GT(c, 800);
    // A popup's drift is drawn from [-1, 1] with both ends included: these seeds (found by search) draw
    // exactly the ends first, so a half-open range or a shifted scale fails here.
    EXPECT_EQ(engine::Random(15115159).Range(-1.0f, 1.0f), -1.0f);
    EXPECT_EQ(engine::Random(8280086).Range(-1.0f, 1.0f), 1.0f);
    float lo = 1.0f, hi = -1.0f;
    engine::Random r2(3);
    for (int i = 0; i < 6000; ++i) {
        const float v = r2.Range(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
}

}  // namespace
