// Hook order at load, on activation and for copies: the contract of component.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace {

// Probe components append "label.hook" strings to one shared list, and the tests drive a scene
// through loading, frames, activation and copying, then compare the list whole, so a missing,
// extra or misplaced hook fails. The list outlives each scene, so the fixture empties it before
// every test, and tests clear it midway to look at one phase alone.
std::vector<std::string> calls;

struct Probe : engine::Cloneable<Probe> {
    std::string label;
    explicit Probe(std::string l = "") : label(std::move(l)) {}
    void OnCreate() override { calls.push_back(label + ".create"); }
    void OnEnable() override { calls.push_back(label + ".enable"); }
    void OnDisable() override { calls.push_back(label + ".disable"); }
    void OnStart() override { calls.push_back(label + ".start"); }
    void OnFrame() override { calls.push_back(label + ".frame"); }
};
struct First : Probe {
    using Probe::Probe;
    // Cloneable is given Probe, not First, so First supplies its own Clone to keep its type;
    // copying *this carries the label over.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<First>(*this); }
};

struct Spawner : engine::Cloneable<Spawner> {
    engine::ObjectRef prefab;
    void OnFrame() override {
        // True only in the first frame, so one copy is made. The two markers bracket Instantiate:
        // hooks run inside the call land between them.
        if (GetScene().FrameCount() == 1) {
            calls.push_back("spawn");
            GetScene().Instantiate(*prefab, glm::vec3(0), glm::quat(1, 0, 0, 0));
            calls.push_back("spawned");
        }
    }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    engine::Scene scene;
};

TEST_F(Lifecycle, LoadRunsAllCreateAndEnableBeforeAnyStartWithRegisteredOrderFirst) {
    // "gm" is added last and to the second object, so only this order can put it first.
    scene.SetExecutionOrder<First>(-100);
    scene.CreateObject("a").AddComponent<Probe>("a");
    auto& b = scene.CreateObject("b");
    b.AddComponent<Probe>("b");
    b.AddComponent<First>("gm");
    auto& hidden = scene.CreateObject("hidden");
    hidden.SetActive(false);
    hidden.AddComponent<Probe>("h");
    scene.Load();
    // Create and enable run as a pair per component, not as two passes over the scene; "h" is
    // absent because its object is inactive.
    EXPECT_EQ(calls, (std::vector<std::string>{"gm.create", "gm.enable", "a.create", "a.enable", "b.create",
                                                "b.enable"}));
    calls.clear();
    scene.Frame(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"gm.start", "a.start", "b.start", "gm.frame", "a.frame",
                                                "b.frame"}));
    // An inactive object is created when first activated; it starts in that frame's late start step.
    calls.clear();
    hidden.SetActive(true);
    // No frame has run since the clear, so both hooks came from SetActive itself. Reactivating
    // below adds enable but no second create.
    EXPECT_EQ(calls, (std::vector<std::string>{"h.create", "h.enable"}));
    hidden.SetActive(false);
    hidden.SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"h.create", "h.enable", "h.disable", "h.enable"}));
}

TEST_F(Lifecycle, CopyRunsCreateInsideTheCallStartsLateInTheFrameAndUpdatesNextFrame) {
    auto& prefab = scene.CreateAsset("prefab");
    prefab.AddComponent<Probe>("copy");
    auto& s = scene.CreateObject("spawner").AddComponent<Spawner>();
    s.prefab = &prefab;
    scene.Load();
    scene.Frame(0.1f);
    // The copy starts in the frame that made it but has no "copy.frame" yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"spawn", "copy.create", "copy.enable", "spawned", "copy.start"}));
    calls.clear();
    scene.Frame(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"copy.frame"}));
}

TEST_F(Lifecycle, TemplatesNeverRunHooksAndAreNotFound) {
    auto& prefab = scene.CreateAsset("prefab");
    prefab.SetTag("Thing");
    prefab.AddComponent<Probe>("t");
    scene.Load();
    scene.Frame(0.1f);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scene.FindWithTag("Thing"), nullptr);
    EXPECT_EQ(scene.Find("prefab"), nullptr);
    // FindAny does reach the template that Find passes over.
    EXPECT_EQ(scene.FindAny("prefab"), &prefab);
}

TEST_F(Lifecycle, DisablingAComponentPairsHooksAndSkipsItsFrame) {
    auto& p = scene.CreateObject("a").AddComponent<Probe>("a");
    scene.Load();
    scene.Frame(0.1f);
    calls.clear();
    p.SetEnabled(false);
    scene.Frame(0.1f);
    p.SetEnabled(true);
    scene.Frame(0.1f);
    // Two frames ran but only one "a.frame" appears, from the enabled one; enabling again does not
    // repeat the start.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.disable", "a.enable", "a.frame"}));
}

TEST_F(Lifecycle, ActiveInHierarchyFollowsAncestors) {
    auto& root = scene.CreateObject("root");
    auto& child = scene.CreateObject("child", &root);
    auto& grand = scene.CreateObject("grand", &child);
    grand.SetTag("T");
    scene.Load();
    root.SetActive(false);
    // Only root's own flag changed: grand keeps its flag, yet counts as inactive and drops out of
    // the tag search.
    EXPECT_TRUE(grand.ActiveSelf());
    EXPECT_FALSE(grand.ActiveInHierarchy());
    EXPECT_EQ(scene.FindWithTag("T"), nullptr);
    root.SetActive(true);
    EXPECT_EQ(scene.FindWithTag("T"), &grand);
}

}  // namespace
