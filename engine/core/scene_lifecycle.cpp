// The hooks' lifecycle as component.h writes it: components registered, the scene's load, objects
// entering and leaving the active hierarchy, start hooks, the per-frame list, and destruction.
#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/core/scene.h"

namespace engine {

// ---------------------------------------------------------------- Component

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (scene_) scene_->OnEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && object_ && object_->ActiveInHierarchy(); }
float Component::DeltaTime() const { return scene_->DeltaTime(); }
double Component::Time() const { return scene_->Time(); }

// ---------------------------------------------------------------- registration and load

int Scene::OrderOf(const Component& c) const {
    const std::type_info& t = typeid(c);
    if (&t == lastOrderType_) return lastOrder_;
    int found = 0;
    for (const auto& [type, order] : orders_)
        if (type == std::type_index(t)) {
            found = order;
            break;
        }
    lastOrderType_ = &t;
    lastOrder_ = found;
    return found;
}

void Scene::Register(Component& c) {
    if (c.id_.IsNull()) c.id_ = objects_.AllocComponent();
    objects_.Put(c.id_, &c);
    c.sequence_ = ++sequence_;
    c.order_ = OrderOf(c);
    if (c.WantsFrame()) {
        // New components nearly always sort last; a lower execution order marks the list for sorting.
        if (!frameList_.empty()) {
            Component* last = GetComponent(frameList_.back());
            if (last && last->order_ > c.order_) frameListDirty_ = true;
        }
        frameList_.push_back(c.id_);
    }
    if (loaded_ && c.object_->ActiveInHierarchy()) {
        c.created_ = true;
        c.OnCreate();
        if (c.enabled_ && c.object_->ActiveInHierarchy() && !c.enableCalled_) {
            c.enableCalled_ = true;
            c.OnEnable();
        }
        QueueStart(c);
    }
    if (loaded_)
        for (auto* s : systems_) s->ComponentAdded(c);
}

void Scene::Load() {
    assert(!loaded_);
    loaded_ = true;
    SortFrameList();
    // 1. Every component of every active object, in execution order: OnCreate, then OnEnable.
    std::vector<Component*> all;
    ForEachObject([&](GameObject& o) {
        if (!o.ActiveInHierarchy()) return;
        for (auto& c : o.components_) all.push_back(c.get());
    });
    std::stable_sort(all.begin(), all.end(), [](Component* a, Component* b) {
        return a->order_ != b->order_ ? a->order_ < b->order_ : a->sequence_ < b->sequence_;
    });
    for (Component* c : all) {
        if (c->destroyQueued_ || !c->object_->ActiveInHierarchy() || c->created_) continue;
        c->created_ = true;
        c->OnCreate();
        if (c->enabled_ && c->object_->ActiveInHierarchy() && !c->enableCalled_) {
            c->enableCalled_ = true;
            c->OnEnable();
        }
        QueueStart(*c);
    }
    // 2. Start hooks run in step (b) of the first frame.
}

// ---------------------------------------------------------------- activation

void Scene::WalkActive(GameObject& o, bool parentActive, ActiveChange& change) {
    const bool was = o.activeInHierarchy_;
    o.activeInHierarchy_ = parentActive && o.activeSelf_ && !o.asset_;
    if (was != o.activeInHierarchy_) (o.activeInHierarchy_ ? change.turnedOn : change.turnedOff).push_back(&o);
    for (auto* c : o.children_) WalkActive(*c, o.activeInHierarchy_, change);
}

void Scene::OnActiveChanged(GameObject& root) {
    // Every object's state follows from its own flags and its parent's state, and a walk leaves the
    // whole subtree consistent; so when the root's state stays, nothing below it changes either.
    const bool parentActive = root.parent_ ? root.parent_->activeInHierarchy_ : true;
    if (root.activeInHierarchy_ == (parentActive && root.activeSelf_ && !root.asset_)) return;
    // 1. Work out the new state of the whole subtree, remembering who changes. The lists are scratch of
    //    this nesting level: the hooks below may come back here.
    if (activeDepth_ == activeScratch_.size()) activeScratch_.push_back(std::make_unique<ActiveChange>());
    ActiveChange& change = *activeScratch_[activeDepth_];
    change.turnedOn.clear();
    change.turnedOff.clear();
    WalkActive(root, parentActive, change);
    if (!loaded_) return;
    ++activeDepth_;
    const std::vector<GameObject*>& turnedOn = change.turnedOn;
    const std::vector<GameObject*>& turnedOff = change.turnedOff;
    // 2. Leaving the active hierarchy: OnDisable, and routines end.
    for (GameObject* o : turnedOff)
        for (auto& c : o->components_) {
            ++c->epoch_;
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->OnDisable();
            }
        }
    // 3. Entering it: OnCreate the first time, OnEnable, and a start hook if it never ran.
    for (GameObject* o : turnedOn) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!o->activeInHierarchy_) break;  // a hook switched it off again
            if (!c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
            if (c->enabled_ && o->activeInHierarchy_ && !c->enableCalled_) {
                c->enableCalled_ = true;
                c->OnEnable();
            }
            QueueStart(*c);
        }
    }
    --activeDepth_;
}

void Scene::OnEnabledChanged(Component& c) {
    if (!loaded_ || !c.created_) return;
    if (c.enabled_ && c.object_->ActiveInHierarchy() && !c.enableCalled_) {
        c.enableCalled_ = true;
        c.OnEnable();
        QueueStart(c);
    } else if (!c.enabled_ && c.enableCalled_) {
        c.enableCalled_ = false;
        c.OnDisable();
    }
}

void Scene::QueueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    startQueue_.push_back(c.id_);
}

void Scene::RunStarts() {
    // Starts may create more things; they start here too.
    while (!startQueue_.empty()) {
        std::vector<ComponentId> batch;
        batch.swap(startQueue_);
        for (ComponentId id : batch) {
            Component* c = GetComponent(id);
            if (!c) continue;
            c->startQueued_ = false;
            if (c->started_ || !c->IsActiveAndEnabled()) continue;  // queued again when enabled
            c->started_ = true;
            c->OnStart();
        }
    }
}

void Scene::SortFrameList() {
    std::erase_if(frameList_, [this](ComponentId id) { return GetComponent(id) == nullptr; });
    deadInFrameList_ = 0;
    std::stable_sort(frameList_.begin(), frameList_.end(), [this](ComponentId x, ComponentId y) {
        const Component* a = GetComponent(x);
        const Component* b = GetComponent(y);
        return a->order_ != b->order_ ? a->order_ < b->order_ : a->sequence_ < b->sequence_;
    });
    frameListDirty_ = false;
}

// ---------------------------------------------------------------- destruction

void Scene::Destroy(GameObject* object, float delay) {
    if (!object) return;
    if (delay > 0.0f) {
        const double due = time_ + double(delay);
        if (delayed_.empty() || due < delayedDue_) delayedDue_ = due;
        delayed_.push_back({due, object->id_, {}});
        return;
    }
    if (object->destroyQueued_) return;
    object->destroyQueued_ = true;
    destroyObjects_.push_back(object->id_);
}

void Scene::Destroy(Component* component, float delay) {
    if (!component) return;
    if (delay > 0.0f) {
        const double due = time_ + double(delay);
        if (delayed_.empty() || due < delayedDue_) delayedDue_ = due;
        delayed_.push_back({due, {}, component->id_});
        return;
    }
    if (component->destroyQueued_) return;
    component->destroyQueued_ = true;
    destroyComponents_.push_back(component->id_);
}

void Scene::FreeComponent(Component& c) {
    objects_.FreeComponent(c.id_);
    if (c.WantsFrame()) ++deadInFrameList_;
}

void Scene::DestroyNow(Component& c) {
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        c.OnDisable();
    }
    GameObject& o = *c.object_;
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
    assert(it != o.components_.end());
    std::unique_ptr<Component> owned = std::move(*it);
    o.components_.erase(it);
    FreeComponent(c);
}

void Scene::FreeObject(GameObject& o) {
    for (auto* child : o.children_) FreeObject(*child);
    for (auto& c : o.components_) FreeComponent(*c);
    // Its handle reads as gone from here on, which is what the tag list's compaction looks for; the
    // object itself goes last.
    const std::unique_ptr<GameObject> owned = objects_.Release(o.id_);
    if (!o.tag_.empty()) tags_.Gone(o.tag_, objects_);
}

void Scene::DisableForDestroy(GameObject& o) {
    for (auto& c : o.components_) {
        ++c->epoch_;
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    for (auto* child : o.children_) DisableForDestroy(*child);
}

void Scene::DestroyObjects(const std::vector<ObjectId>& batch) {
    // 1. OnDisable for everything in each subtree that is enabled, in the order asked. The objects stay
    //    in the tree until every hook has run (they still count until the end of the frame).
    for (ObjectId id : batch)
        if (GameObject* o = Get(id)) DisableForDestroy(*o);
    // 2. Out of the tree: one sweep per parent list, not one search per object (thousands of children
    //    of one parent may go at once).
    std::vector<std::vector<GameObject*>*> lists;
    for (ObjectId id : batch)
        if (GameObject* o = Get(id); o && !o->detaching_) {
            o->detaching_ = true;
            lists.push_back(o->parent_ ? &o->parent_->children_ : &objects_.RootList());
        }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (auto* list : lists) std::erase_if(*list, [](const GameObject* g) { return g->detaching_; });
    // 3. Every handle reads as gone. An object detached from a parent in the batch is freed on its own.
    for (ObjectId id : batch)
        if (GameObject* o = Get(id)) FreeObject(*o);
}

void Scene::ProcessDestruction() {
    // 1. Delayed requests whose time has come join this frame's destruction. Thousands may wait (a
    //    scene built at once may shed thousands of parts together), so the list is only walked once one
    //    is due. A due request takes the last one's place, which is looked at next; the waiting ones,
    //    most of the list, are passed over in a loop of their own.
    if (!delayed_.empty() && delayedDue_ <= time_ + 1e-9) {
        const double now = time_ + 1e-9;
        double earliest = std::numeric_limits<double>::infinity();
        size_t i = 0;
        for (;;) {
            const Delayed* waiting = delayed_.data();
            const size_t n = delayed_.size();
            for (; i < n && !(waiting[i].due <= now); ++i)
                if (waiting[i].due < earliest) earliest = waiting[i].due;
            if (i == n) break;
            const Delayed d = delayed_[i];
            delayed_[i] = delayed_.back();
            delayed_.pop_back();
            if (GameObject* o = Get(d.object)) Destroy(o);
            if (Component* c = GetComponent(d.component)) Destroy(c);
        }
        delayedDue_ = delayed_.empty() ? 0.0 : earliest;
    }
    // 2. Components, then objects; hooks run here may ask for more, which is done in the same step.
    while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
        std::vector<ComponentId> comps;
        comps.swap(destroyComponents_);
        for (ComponentId id : comps)
            if (Component* c = GetComponent(id)) DestroyNow(*c);
        std::vector<ObjectId> objs;
        objs.swap(destroyObjects_);
        DestroyObjects(objs);
    }
}

}  // namespace engine
