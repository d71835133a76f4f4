// Deep copies with remapped references, transforms, and deferred destruction behind handles.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/scene.h"

namespace {

struct Holder : engine::Cloneable<Holder> {
    engine::ObjectRef inside, outside;
    std::vector<engine::ObjectRef> list;
    engine::Ref<Holder> self;
    int value = 0;
    int disables = 0;
    void OnDisable() override { ++disables; }
};

bool Near(glm::vec3 a, glm::vec3 b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

TEST(Copy, DeepCopyKeepsOrderAndFieldsAndRemapsInsideReferencesOnly) {
    engine::Scene scene;
    auto& world = scene.CreateObject("world");
    auto& tmpl = scene.CreateAsset("tmpl");
    auto& c0 = scene.CreateObject("c0", &tmpl);
    scene.CreateObject("c1", &tmpl);
    auto& h = tmpl.AddComponent<Holder>();
    h.inside = &c0;
    h.outside = &world;
    h.list = {&c0, &world};
    h.self = &h;
    h.value = 7;
    scene.Load();

    auto& copy = scene.Instantiate(tmpl, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), &world);
    auto* hc = copy.GetComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->value, 7);
    ASSERT_EQ(copy.ChildCount(), 2);
    EXPECT_EQ(copy.Child(0)->Name(), "c0");
    EXPECT_EQ(copy.Child(1)->Name(), "c1");
    EXPECT_EQ(hc->inside.Get(), copy.Child(0));
    EXPECT_EQ(hc->outside.Get(), &world);
    EXPECT_EQ(hc->list[0].Get(), copy.Child(0));
    EXPECT_EQ(hc->list[1].Get(), &world);
    EXPECT_EQ(hc->self.Get(), hc);
    EXPECT_EQ(copy.Parent(), &world);
    EXPECT_EQ(world.Child(world.ChildCount() - 1), &copy);
    EXPECT_TRUE(copy.ActiveInHierarchy());
    EXPECT_TRUE(Near(copy.Position(), {1, 2, 3}));
}

TEST(Transform, ReparentKeepsWorldPlacementAndEulerRoundTrips) {
    engine::Scene scene;
    auto& a = scene.CreateObject("a");
    a.SetPosition({5, 0, 0});
    a.SetEulerAngles({0, 90, 0});
    a.SetLocalScale({2, 2, 2});
    auto& b = scene.CreateObject("b");
    b.SetPosition({1, 1, 1});
    b.SetParent(&a, true);
    EXPECT_TRUE(Near(b.Position(), {1, 1, 1}));
    EXPECT_TRUE(Near(b.LossyScale(), {1, 1, 1}));
    EXPECT_TRUE(Near(b.EulerAngles(), {0, 0, 0}) || Near(b.EulerAngles(), {0, 360, 0}));
    b.SetEulerAngles({10, 200, 30});
    EXPECT_TRUE(Near(b.EulerAngles(), {10, 200, 30}));
    // Local moves follow the object's own axes: facing +x after the 90 degree turn.
    auto& c = scene.CreateObject("c");
    c.SetEulerAngles({0, 90, 0});
    c.Translate({0, 0, 1}, engine::Space::Self);
    EXPECT_TRUE(Near(c.Position(), {1, 0, 0}));
}

TEST(Destroy, TakesEffectAtTheEndOfTheFrameAndHandlesReadAsGone) {
    engine::Scene scene;
    auto& parent = scene.CreateObject("parent");
    auto& child = scene.CreateObject("child", &parent);
    scene.CreateObject("other", &parent);
    auto& h = child.AddComponent<Holder>();
    engine::ObjectRef childRef = &child;
    engine::Ref<Holder> hRef = &h;
    scene.Load();
    scene.Frame(0.1f);

    const int count = parent.ChildCount();
    for (int i = 0; i < count; ++i) scene.Destroy(parent.Child(i));  // safe: children stay until frame end
    EXPECT_EQ(parent.ChildCount(), 2);
    EXPECT_TRUE(childRef);
    scene.Frame(0.1f);
    EXPECT_EQ(parent.ChildCount(), 0);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(hRef);

    // A reused slot does not revive an old handle.
    auto& fresh = scene.CreateObject("fresh");
    EXPECT_NE(childRef.Get(), &fresh);
}

TEST(Destroy, DelayedComponentDestructionRunsDisableOnce) {
    engine::Scene scene;
    auto& o = scene.CreateObject("o");
    auto& h = o.AddComponent<Holder>();
    engine::Ref<Holder> ref = &h;
    scene.Load();
    scene.Destroy(&h, 0.25f);
    scene.Frame(0.1f);
    scene.Frame(0.1f);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->disables, 0);
    scene.Frame(0.1f);  // t = 0.3
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.GetComponent<Holder>(), nullptr);
    EXPECT_TRUE(scene.Get(o.Id()));
}

}  // namespace
