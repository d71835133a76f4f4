// Deep copies with remapped references, transforms, and deferred destruction behind handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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

// Copies of a few objects and of big hierarchies map ids differently (a scan against a search by halves):
// both must send every inside reference, deep ones included, to the copy and keep the outside ones.
TEST(Copy, RemapsReferencesInSmallAndLargeHierarchies) {
    for (int count : {1, 5, 31, 32, 33, 120}) {
        SCOPED_TRACE(count);
        engine::Scene scene;
        auto& world = scene.CreateObject("world");
        // Slots freed first are handed out again last to first, so the template's ids run backwards.
        for (int i = 0; i < count + 4; ++i) scene.CreateObject("filler").AddComponent<Holder>();
        scene.Frame(1.0f / 60.0f);
        scene.ForEachObject([&](engine::GameObject& o) {
            if (o.Name() == "filler") scene.Destroy(&o);
        });
        scene.Frame(1.0f / 60.0f);
        auto& tmpl = scene.CreateAsset("tmpl");
        // A chain under the template: a reference may point several levels up or down.
        std::vector<engine::GameObject*> parts;
        engine::GameObject* at = &tmpl;
        for (int i = 0; i < count; ++i) {
            at = &scene.CreateObject("p" + std::to_string(i), i % 3 == 0 ? &tmpl : at);
            parts.push_back(at);
        }
        std::vector<Holder*> holders;
        for (int i = 0; i < count; ++i) holders.push_back(&parts[size_t(i)]->AddComponent<Holder>());
        for (int i = 0; i < count; ++i) {
            Holder& h = *holders[size_t(i)];
            h.inside = parts[size_t((i * 7 + 3) % count)];
            h.outside = &world;
            h.list = {&tmpl, parts[size_t(count - 1 - i)], &world};
            h.self = holders[size_t((i + 1) % count)];
            h.value = i;
        }

        auto& copy = scene.Instantiate(tmpl, &world);
        // The copy's objects in the template's creation order, found by name.
        std::vector<engine::GameObject*> copied;
        std::vector<engine::GameObject*> stack{&copy};
        std::vector<engine::GameObject*> byIndex(size_t(count), nullptr);
        while (!stack.empty()) {
            engine::GameObject* o = stack.back();
            stack.pop_back();
            if (o != &copy) byIndex[size_t(std::stoi(o->Name().substr(1)))] = o;
            for (int c = 0; c < o->ChildCount(); ++c) stack.push_back(o->Child(c));
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_NE(byIndex[size_t(i)], nullptr);
            ASSERT_NE(byIndex[size_t(i)], parts[size_t(i)]);
        }
        for (int i = 0; i < count; ++i) {
            auto* h = byIndex[size_t(i)]->GetComponent<Holder>();
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->value, i);
            EXPECT_EQ(h->inside.Get(), byIndex[size_t((i * 7 + 3) % count)]);
            EXPECT_EQ(h->outside.Get(), &world);
            EXPECT_EQ(h->list[0].Get(), &copy);
            EXPECT_EQ(h->list[1].Get(), byIndex[size_t(count - 1 - i)]);
            EXPECT_EQ(h->list[2].Get(), &world);
            EXPECT_EQ(h->self.Get(), byIndex[size_t((i + 1) % count)]->GetComponent<Holder>());
        }
        // The template itself is untouched.
        EXPECT_EQ(holders[0]->inside.Get(), parts[size_t(3 % count)]);
    }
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

// Placements are kept per parent between calls; after any sequence of moves, turns, scalings and
// re-parentings anywhere in a tree, every object's world placement is still, to the bit, the product of
// its chain of local matrices from the root down, as worked out afresh.
TEST(Transform, KeptParentPlacementsFollowEveryChangeToTheBit) {
    engine::Scene scene;
    std::vector<engine::GameObject*> objects;
    engine::Random rng(7);
    auto v3 = [&](float r) { return glm::vec3(rng.Range(-r, r), rng.Range(-r, r), rng.Range(-r, r)); };
    for (int i = 0; i < 24; ++i) {
        engine::GameObject* parent = i < 3 ? nullptr : objects[size_t(rng.Range(0, i))];
        auto& o = scene.CreateObject("o", parent);
        o.SetLocalPosition(v3(5));
        o.SetLocalEulerAngles(v3(180));
        o.SetLocalScale(glm::vec3(rng.Range(0.5f, 2.0f)));
        objects.push_back(&o);
    }
    auto fresh = [](const engine::GameObject& o) {
        std::vector<const engine::GameObject*> chain;
        for (const engine::GameObject* p = &o; p; p = p->Parent()) chain.push_back(p);
        glm::mat4 m = chain.back()->LocalMatrix();
        for (size_t k = chain.size() - 1; k-- > 0;) m = m * chain[k]->LocalMatrix();
        return m;
    };
    auto freshRotation = [](const engine::GameObject& o) {
        std::vector<const engine::GameObject*> chain;
        for (const engine::GameObject* p = &o; p; p = p->Parent()) chain.push_back(p);
        glm::quat q = chain.back()->LocalRotation();
        for (size_t k = chain.size() - 1; k-- > 0;) q = glm::normalize(q * chain[k]->LocalRotation());
        return q;
    };
    auto freshPosition = [&](const engine::GameObject& o) {
        return o.Parent() ? glm::vec3(fresh(*o.Parent()) * glm::vec4(o.LocalPosition(), 1.0f)) : o.LocalPosition();
    };
    auto isAncestor = [](const engine::GameObject* a, const engine::GameObject* o) {
        for (const engine::GameObject* p = o; p; p = p->Parent())
            if (p == a) return true;
        return false;
    };
    for (int step = 0; step < 3000; ++step) {
        engine::GameObject& o = *objects[size_t(rng.Range(0, int(objects.size())))];
        switch (rng.Range(0, 11)) {
            case 0: o.SetLocalPosition(v3(5)); break;
            case 1: o.SetLocalEulerAngles(v3(180)); break;
            case 2: o.SetLocalScale(glm::vec3(rng.Range(0.5f, 2.0f))); break;
            case 3: o.SetPosition(v3(8)); break;
            case 4: {
                // A world turn divides by the parent's world rotation as it stands now.
                const glm::quat world = engine::QuatFromEuler(v3(180));
                o.SetRotation(world);
                const glm::quat want =
                    glm::normalize(o.Parent() ? glm::inverse(freshRotation(*o.Parent())) * world : world);
                ASSERT_EQ(o.LocalRotation(), want) << "step " << step;
                break;
            }
            case 5: o.SetLocalRotation(engine::QuatFromEuler(v3(180))); break;
            case 6: o.Rotate({0, 1, 0}, rng.Range(-90.0f, 90.0f), engine::Space::Self); break;
            case 7: o.Rotate({1, 0, 0}, rng.Range(-90.0f, 90.0f), engine::Space::World); break;
            case 8: o.Translate(v3(1), rng.Range(0, 2) ? engine::Space::Self : engine::Space::World); break;
            default: {
                engine::GameObject* p = rng.Range(0, 5) == 0 ? nullptr : objects[size_t(rng.Range(0, int(objects.size())))];
                if (!p || !isAncestor(&o, p)) o.SetParent(p, rng.Range(0, 2) == 0);
                break;
            }
        }
        // Read a few placements back (which keeps them), the moved object and its neighbours included.
        for (int k = 0; k < 4; ++k) {
            const engine::GameObject& q = *objects[size_t(rng.Range(0, int(objects.size())))];
            const glm::mat4 m = fresh(q);
            ASSERT_EQ(q.LocalToWorld(), m) << "step " << step;
            ASSERT_EQ(q.Position(), freshPosition(q)) << "step " << step;
            ASSERT_EQ(q.Rotation(), freshRotation(q)) << "step " << step;
        }
        ASSERT_EQ(o.Position(), freshPosition(o)) << "step " << step;
    }
}

// Handing an object to a new parent that gives it a turn of its own (a brick taken into the hands) keeps
// its world position and scale without working out a world rotation: the same bits as the full re-parent
// followed by the turn, in twin trees of moved, turned and scaled objects.
TEST(Transform, ReparentKeepingPositionThenATurnHasTheBitsOfTheFullReparent) {
    engine::Scene full, lean;
    std::vector<engine::GameObject*> a, b;
    engine::Random rng(5);
    auto v3 = [&](float r) { return glm::vec3(rng.Range(-r, r), rng.Range(-r, r), rng.Range(-r, r)); };
    for (int i = 0; i < 16; ++i) {
        const int parent = i < 2 ? -1 : rng.Range(0, i);
        const glm::vec3 p = v3(5), e = v3(180), s = glm::vec3(rng.Range(0.5f, 2.0f), rng.Range(0.5f, 2.0f), 1.5f);
        for (auto [scene, list] : {std::pair{&full, &a}, std::pair{&lean, &b}}) {
            auto& o = scene->CreateObject("o", parent < 0 ? nullptr : (*list)[size_t(parent)]);
            o.SetLocalPosition(p);
            o.SetLocalEulerAngles(e);
            o.SetLocalScale(s);
            list->push_back(&o);
        }
    }
    auto isAncestor = [](const engine::GameObject* x, const engine::GameObject* o) {
        for (const engine::GameObject* p = o; p; p = p->Parent())
            if (p == x) return true;
        return false;
    };
    auto same = [](auto x, auto y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int step = 0; step < 400; ++step) {
        const size_t o = size_t(rng.Range(0, 16)), p = size_t(rng.Range(0, 16));
        const glm::vec3 turn = v3(180);
        if (isAncestor(a[o], a[p])) continue;
        a[o]->SetParent(a[p], true);
        a[o]->SetLocalEulerAngles(turn);
        b[o]->SetParentKeepingPosition(b[p]);
        b[o]->SetLocalEulerAngles(turn);
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_TRUE(same(a[k]->LocalPosition(), b[k]->LocalPosition())) << "step " << step;
            ASSERT_TRUE(same(a[k]->LocalRotation(), b[k]->LocalRotation())) << "step " << step;
            ASSERT_TRUE(same(a[k]->LocalScale(), b[k]->LocalScale())) << "step " << step;
            ASSERT_TRUE(same(a[k]->Position(), b[k]->Position())) << "step " << step;
        }
        ASSERT_EQ(a[o]->Parent() == a[p], b[o]->Parent() == b[p]);
        ASSERT_EQ(a[p]->ChildCount(), b[p]->ChildCount());
        ASSERT_EQ(b[p]->Child(b[p]->ChildCount() - 1), b[o]);
    }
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

// Copies of a tagged template come and go all game long (every brick a worker picks up): the tag's
// index keeps to the live ones, and lookups by tag stay right through destruction and re-tagging.
TEST(Destroy, TheTagIndexKeepsToTheLiveObjects) {
    engine::Scene scene;
    auto& tmpl = scene.CreateAsset("brick");
    tmpl.SetTag("Brick");
    auto& site = scene.CreateObject("site");
    site.SetTag("Site");
    scene.Load();
    std::vector<engine::ObjectRef> live;
    size_t most = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        for (int k = 0; k < 5; ++k) live.push_back(&scene.Instantiate(tmpl, glm::vec3(0), glm::quat(1, 0, 0, 0)));
        // Keep about a hundred, dropping the oldest ones.
        while (live.size() > 100) {
            scene.Destroy(live.front().Get());
            live.erase(live.begin());
        }
        scene.Frame(0.02f);
        most = std::max(most, scene.TagIndexSize("Brick"));
    }
    EXPECT_LE(most, 2 * (live.size() + 5) + 34) << "10000 copies made";
    EXPECT_EQ(scene.FindWithTag("Brick"), live.front().Get());

    // The first active bearer is found, whatever went before it.
    auto& a = scene.CreateObject("a");
    auto& b = scene.CreateObject("b");
    a.SetTag("Marker");
    b.SetTag("Marker");
    EXPECT_EQ(scene.FindWithTag("Marker"), &a);
    a.SetTag("Other");
    EXPECT_EQ(scene.FindWithTag("Marker"), &b);
    EXPECT_EQ(scene.FindWithTag("Other"), &a);
    scene.Destroy(&b);
    scene.Frame(0.02f);
    EXPECT_EQ(scene.FindWithTag("Marker"), nullptr);
    a.SetTag("Marker");
    EXPECT_EQ(scene.FindWithTag("Marker"), &a);
    EXPECT_EQ(scene.FindWithTag("Site"), &site);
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

// Delayed requests asked in any order each fall due in their own frame, also one asked later for
// sooner, one asked by a hook while others wait, and two due together (the last one asked takes the
// first one's place in the list).
TEST(Destroy, DelayedRequestsFallDueInTheirOwnFrameWhateverTheOrderAsked) {
    engine::Scene scene;
    const float delays[] = {0.45f, 0.15f, 0.85f, 0.25f, 0.15f, 0.25f};
    std::vector<engine::ObjectRef> objects;
    for (size_t i = 0; i < std::size(delays); ++i) objects.push_back(&scene.CreateObject("o" + std::to_string(i)));
    scene.Load();
    for (size_t i = 0; i < 3; ++i) scene.Destroy(objects[i].Get(), delays[i]);
    scene.Frame(0.1f);  // t = 0.1: the rest asked now fall due from here
    for (size_t i = 3; i < std::size(delays); ++i) scene.Destroy(objects[i].Get(), delays[i]);
    const double asked[] = {0.0, 0.0, 0.0, 0.1, 0.1, 0.1};
    for (int frame = 2; frame <= 10; ++frame) {
        scene.Frame(0.1f);
        const double t = scene.Time();
        for (size_t i = 0; i < std::size(delays); ++i) {
            const bool due = asked[i] + double(delays[i]) <= t + 1e-6;
            ASSERT_EQ(bool(objects[i]), !due) << "object " << i << " at t=" << t;
        }
    }
}

}  // namespace
