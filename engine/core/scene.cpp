#include "engine/core/scene.h"
#include "engine/core/portable_math.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/probe.h"

namespace engine {

CloneMap*& CloneMap::Current() {
    static CloneMap* current = nullptr;
    return current;
}

namespace {

// Takes an object out of a child or root list, keeping the order. Searched from the back: the objects
// that move are mostly the ones just made, and those sit at the end.
void Unlink(std::vector<GameObject*>& list, const GameObject* o) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == o) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
}

}  // namespace

// ---------------------------------------------------------------- Component

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (scene_) scene_->OnEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && object_ && object_->ActiveInHierarchy(); }
float Component::DeltaTime() const { return scene_->DeltaTime(); }
double Component::Time() const { return scene_->Time(); }

// ---------------------------------------------------------------- GameObject

GameObject* GameObject::Child(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

int GameObject::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

glm::mat4 GameObject::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 GameObject::LocalToWorld() const {
    return parent_ ? parent_->ToWorldForChildren() * LocalMatrix() : LocalMatrix();
}

glm::vec3 GameObject::Position() const {
    return parent_ ? glm::vec3(parent_->ToWorldForChildren() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

void GameObject::SetPosition(glm::vec3 world) {
    localPosition_ = parent_ ? glm::vec3(parent_->FromWorldForChildren() * glm::vec4(world, 1.0f)) : world;
    Touch();
}

glm::quat GameObject::Rotation() const {
    return parent_ ? glm::normalize(parent_->RotationForChildren() * localRotation_) : localRotation_;
}

void GameObject::SetRotation(glm::quat world) {
    localRotation_ = glm::normalize(parent_ ? parent_->InverseRotationForChildren() * world : world);
    Touch();
}

glm::vec3 GameObject::LossyScale() const { return parent_ ? parent_->ScaleForChildren() * localScale_ : localScale_; }

GameObject::WorldCache& GameObject::Cache() const {
    if (!cache_) cache_ = std::make_unique<WorldCache>();
    return *cache_;
}

bool GameObject::Fresh(uint64_t at) const {
    if (at == 0) return false;
    for (const GameObject* o = this; o; o = o->parent_)
        if (o->stamp_ > at) return false;
    return true;
}

const glm::mat4& GameObject::ToWorldForChildren() const {
    WorldCache& c = Cache();
    if (!Fresh(c.toWorldAt)) {
        c.toWorld = LocalToWorld();
        c.toWorldAt = scene_->transformClock_;
    }
    return c.toWorld;
}

const glm::mat4& GameObject::FromWorldForChildren() const {
    WorldCache& c = Cache();
    if (!Fresh(c.fromWorldAt)) {
        c.fromWorld = glm::inverse(ToWorldForChildren());
        c.fromWorldAt = scene_->transformClock_;
    }
    return c.fromWorld;
}

const glm::quat& GameObject::RotationForChildren() const {
    WorldCache& c = Cache();
    if (!Fresh(c.rotationAt)) {
        c.rotation = Rotation();
        c.rotationAt = scene_->transformClock_;
    }
    return c.rotation;
}

// A turn set in world space under a parent that stands still (a child turning in place) divides by
// the parent's rotation every frame: the quotient is kept like the rotation itself.
const glm::quat& GameObject::InverseRotationForChildren() const {
    WorldCache& c = Cache();
    if (!Fresh(c.fromRotationAt)) {
        c.fromRotation = glm::inverse(RotationForChildren());
        c.fromRotationAt = scene_->transformClock_;
    }
    return c.fromRotation;
}

const glm::vec3& GameObject::ScaleForChildren() const {
    WorldCache& c = Cache();
    if (!Fresh(c.scaleAt)) {
        c.scale = LossyScale();
        c.scaleAt = scene_->transformClock_;
    }
    return c.scale;
}

// The same arithmetic as Position(), Rotation() and LossyScale(), from the parent's values.
void GameObject::ChildPose(const Pose& parentPose, glm::vec3& position, glm::quat& rotation, glm::vec3& scale) const {
    if (!parent_) {
        position = localPosition_;
        rotation = localRotation_;
        scale = localScale_;
        return;
    }
    position = glm::vec3(parentPose.localToWorld * glm::vec4(localPosition_, 1.0f));
    rotation = glm::normalize(parentPose.rotation * localRotation_);
    scale = parentPose.scale * localScale_;
}

void GameObject::Translate(glm::vec3 delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

void GameObject::Rotate(glm::vec3 axis, float degrees, Space space) {
    const glm::quat r = AngleAxis(glm::radians(degrees), glm::normalize(axis));
    if (space == Space::Self) {
        localRotation_ = glm::normalize(localRotation_ * r);
        Touch();
    } else {
        SetRotation(r * Rotation());
    }
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) { Reparent(parent, keepWorld, keepWorld); }

void GameObject::SetParentKeepingPosition(GameObject* parent) { Reparent(parent, true, false); }

// The world position comes from the new parent's placement alone, and the scale from its scale: neither
// depends on the rotation kept (or not) in between.
void GameObject::Reparent(GameObject* parent, bool keepPosition, bool keepRotation) {
    if (parent == parent_) {
        // Still moves it to the end, as re-parenting does.
        auto& list = parent_ ? parent_->children_ : scene_->roots_;
        Unlink(list, this);
        list.push_back(this);
        return;
    }
    for (GameObject* p = parent; p; p = p->parent_) assert(p != this && "cannot parent an object under itself");
    glm::vec3 pos{0.0f}, scale{1.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    if (keepPosition) {
        pos = Position();
        scale = LossyScale();
    }
    if (keepRotation) rot = Rotation();
    auto& oldList = parent_ ? parent_->children_ : scene_->roots_;
    Unlink(oldList, this);
    parent_ = parent;
    Touch();
    (parent_ ? parent_->children_ : scene_->roots_).push_back(this);
    if (keepPosition) {
        SetPosition(pos);
        if (keepRotation) SetRotation(rot);
        const glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
        for (int i = 0; i < 3; ++i) localScale_[i] = ps[i] != 0.0f ? scale[i] / ps[i] : scale[i];
        Touch();
    }
    scene_->OnActiveChanged(*this);
}

void GameObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    Scene& s = *scene_;
    const std::string old = std::move(tag_);
    tag_ = std::move(tag);
    if (!old.empty()) s.TagEntryGone(old);
    if (tag_.empty()) return;
    // Map nodes never move, so the list found last stays valid.
    if (!s.lastTagList_ || s.lastTag_ != tag_) {
        s.lastTagList_ = &s.tagIndex_[tag_];
        s.lastTag_ = tag_;
    }
    s.lastTagList_->ids.push_back(id_);
}

void GameObject::SetParentRaw(GameObject* parent) {
    auto& oldList = parent_ ? parent_->children_ : scene_->roots_;
    Unlink(oldList, this);
    parent_ = parent;
    Touch();
    (parent_ ? parent_->children_ : scene_->roots_).push_back(this);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    scene_->OnActiveChanged(*this);
}

Component& GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.object_ = this;
    ref.scene_ = scene_;
    components_.push_back(std::move(c));
    scene_->Register(ref);
    return ref;
}

void GameObject::RefreshActive(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_ && !asset_;
    for (auto* child : children_) child->RefreshActive(activeInHierarchy_);
}

// ---------------------------------------------------------------- Scene: making objects

Scene::Scene(uint64_t seed) : random_(seed), tweens_(*this) {}

Scene::~Scene() {
    // Routines and tweens may hold references into objects: end them first. Then every enabled
    // component hears OnDisable, so nothing stays subscribed to process-wide tables after its scene.
    routines_.Clear();
    tweens_.Clear();
    for (auto& s : slots_)
        if (s.object)
            for (auto& c : s.object->components_)
                if (c->enableCalled_) {
                    c->enableCalled_ = false;
                    c->OnDisable();
                }
    systems_.clear();
    systemCache_.clear();
    for (auto& s : slots_) s.object.reset();
}

ObjectId Scene::AllocObject() {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    return {index, slots_[index].generation};
}

ComponentId Scene::AllocComponent() {
    uint32_t index;
    if (!freeComponentSlots_.empty()) {
        index = freeComponentSlots_.back();
        freeComponentSlots_.pop_back();
    } else {
        index = uint32_t(componentSlots_.size());
        componentSlots_.emplace_back();
    }
    return {index, componentSlots_[index].generation};
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    const ObjectId id = AllocObject();
    auto obj = std::unique_ptr<GameObject>(new GameObject());
    GameObject& o = *obj;
    o.scene_ = this;
    o.id_ = id;
    o.name_ = std::move(name);
    slots_[id.index].object = std::move(obj);
    ++liveObjects_;
    o.parent_ = parent;
    o.Touch();
    (parent ? parent->children_ : roots_).push_back(&o);
    o.activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    return o;
}

GameObject& Scene::CreateAsset(std::string name) {
    GameObject& o = CreateObject(std::move(name));
    o.asset_ = true;
    o.RefreshActive(true);
    return o;
}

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
    if (c.id_.IsNull()) c.id_ = AllocComponent();
    componentSlots_[c.id_.index].component = &c;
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

// ---------------------------------------------------------------- lookups

GameObject* Scene::FindWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return nullptr;
    for (ObjectId id : it->second.ids) {
        GameObject* o = Get(id);
        if (o && o->tag_ == tag && o->activeInHierarchy_) return o;
    }
    return nullptr;
}

size_t Scene::TagIndexSize(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    return it == tagIndex_.end() ? 0 : it->second.ids.size();
}

GameObject* Scene::Find(std::string_view name) const {
    for (const auto& s : slots_)
        if (s.object && s.object->activeInHierarchy_ && s.object->name_ == name) return s.object.get();
    return nullptr;
}

GameObject* Scene::FindAny(std::string_view name) const {
    for (const auto& s : slots_)
        if (s.object && s.object->name_ == name) return s.object.get();
    return nullptr;
}

GameObject* Scene::LoadTemplate(const std::string& name) const {
    auto t = resources_.Load<TemplateAsset>(name);
    return t ? t->object.Get() : nullptr;
}

// ---------------------------------------------------------------- copies

GameObject& Scene::CloneTree(const GameObject& src, GameObject* parent) {
    GameObject& o = CreateObject(src.name_, parent);
    o.SetTag(src.tag_);
    o.activeSelf_ = src.activeSelf_;
    o.localPosition_ = src.localPosition_;
    o.localRotation_ = src.localRotation_;
    o.localScale_ = src.localScale_;
    o.Touch();
    o.components_.reserve(src.components_.size());
    o.children_.reserve(src.children_.size());
    cloneMap_.objects.emplace_back(src.id_, o.id_);
    for (const auto& c : src.components_) {
        const ComponentId id = AllocComponent();
        cloneMap_.components.emplace_back(c->id_, id);
        cloneSources_.push_back({c.get(), id, &o});
    }
    for (const GameObject* child : src.children_) CloneTree(*child, &o);
    return o;
}

GameObject& Scene::CloneDetached(const GameObject& original) {
    assert(!CloneMap::Current() && "a copy made while copying");
    // 1. Objects first, so every id of the copy is known before any component is copied.
    cloneMap_.Clear();
    cloneSources_.clear();
    GameObject& root = CloneTree(original, nullptr);
    cloneMap_.Seal();
    // 2. Components, with references remapped by the copy constructors.
    CloneMap::Current() = &cloneMap_;
    cloneCopies_.clear();
    for (const CloneSource& src : cloneSources_) cloneCopies_.push_back(src.component->Clone());
    CloneMap::Current() = nullptr;
    // 3. Attach without hooks; the caller places the copy and then activates it.
    const bool wasLoaded = loaded_;
    loaded_ = false;
    for (size_t i = 0; i < cloneCopies_.size(); ++i) {
        cloneCopies_[i]->id_ = cloneSources_[i].id;
        cloneSources_[i].owner->Attach(std::move(cloneCopies_[i]));
    }
    loaded_ = wasLoaded;
    cloneCopies_.clear();
    return root;
}

void Scene::ActivateCopy(GameObject& root) {
    // Runs the copy's creation and enabled hooks, as an activation of the whole subtree does.
    const bool parentActive = root.parent_ ? root.parent_->activeInHierarchy_ : true;
    const bool self = root.activeSelf_;
    root.activeSelf_ = false;
    root.RefreshActive(parentActive);
    root.activeSelf_ = self;
    OnActiveChanged(root);
}

GameObject& Scene::Instantiate(const GameObject& original, GameObject* parent) {
    GameObject& root = CloneDetached(original);
    if (parent) root.SetParentRaw(parent);
    ActivateCopy(root);
    return root;
}

GameObject& Scene::Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                               GameObject* parent) {
    GameObject& root = CloneDetached(original);
    if (parent) root.SetParentRaw(parent);
    // A world placement; the scale stays as authored.
    root.SetPosition(position);
    root.SetRotation(rotation);
    ActivateCopy(root);
    return root;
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
    ComponentSlot& s = componentSlots_[c.id_.index];
    s.component = nullptr;
    if (++s.generation == 0) s.generation = 1;
    freeComponentSlots_.push_back(c.id_.index);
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
    Slot& s = slots_[o.id_.index];
    if (++s.generation == 0) s.generation = 1;
    freeSlots_.push_back(o.id_.index);
    --liveObjects_;
    // Its handle reads as gone from here on, which is what the tag list's compaction looks for.
    if (!o.tag_.empty()) TagEntryGone(o.tag_);
    s.object.reset();
}

void Scene::TagEntryGone(const std::string& tag) {
    // Mostly copies of one template, which is mostly the list found last.
    if (!lastTagList_ || lastTag_ != tag) {
        auto it = tagIndex_.find(tag);
        if (it == tagIndex_.end()) return;
        lastTagList_ = &it->second;
        lastTag_ = tag;
    }
    TagList& list = *lastTagList_;
    // Compact once half the list is stale: each entry is dropped once, so the cost per object stays flat.
    if (++list.stale <= 32 || list.stale * 2 <= list.ids.size()) return;
    std::erase_if(list.ids, [&](ObjectId id) {
        const GameObject* g = Get(id);
        return !g || g->tag_ != tag;
    });
    list.stale = 0;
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
            lists.push_back(o->parent_ ? &o->parent_->children_ : &roots_);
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

// ---------------------------------------------------------------- timers, routines

namespace {
bool Later(double dueA, uint64_t seqA, double dueB, uint64_t seqB) { return dueA != dueB ? dueA > dueB : seqA > seqB; }
}  // namespace

// The next call of a repeating timer: the first point of the grid start + delay + k * period after now,
// so a timer calls at most once a frame however long the frame was. One huge frame (1e17 s) would take
// as many steps of one period as it spans, so k jumps close to the answer first:
// 1. k at least one on, and at most two below the point where the grid passes now (the division rounds).
// 2. Step k up to the first grid point after now, exactly as one step at a time would end.
// 3. Where the game time is so large that the grid no longer moves between steps, the call simply
//    comes a period from now.
void Scene::NextGridPoint(Timer& t, double& due) const {
    const double base = t.start + double(t.delay), period = double(t.period), now = time_ + 1e-9;
    double k = double(t.k) + 1.0;
    const double q = (now - base) / period;
    constexpr double kMaxK = 4611686018427387904.0;  // 2^62: k stays a whole int64_t
    // A timer called on time is under two periods short of the next point, and q < k + 2 (k whole and
    // below 2^52, so k + 2 is exact) puts floor(q) - 1 at k or below: no jump, without the floor.
    if (!(k < 0x1p52 && q < k + 2.0)) {
        const double passed = std::floor(q) - 1.0;
        if (passed > k) k = std::min(passed, kMaxK);
    }
    t.k = int64_t(k);
    for (int step = 0; step < 8; ++step) {
        due = base + double(t.k) * period;
        if (due > now) return;
        ++t.k;
    }
    due = time_ + period;
}

void Scene::InvokeRepeating(Component& owner, std::function<void()> fn, float delay, float period) {
    uint32_t index;
    if (!freeTimers_.empty()) {
        index = freeTimers_.back();
        freeTimers_.pop_back();
        *timerPool_[index] = {time_, delay, period, 0, owner.id_, std::move(fn)};
    } else {
        index = uint32_t(timerPool_.size());
        timerPool_.push_back(std::make_unique<Timer>(Timer{time_, delay, period, 0, owner.id_, std::move(fn)}));
    }
    const TimerEntry e{time_ + double(delay), ++timerSeq_, index};
    // One added by a timer's call and due already fires in this same run, in its place in the order.
    if (runningTimers_ && e.due <= time_ + 1e-9) {
        timerLate_.push_back(e);
        std::push_heap(timerLate_.begin(), timerLate_.end(),
                       [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); });
        return;
    }
    QueueTimer(e);
}

inline void Scene::QueueTimer(const TimerEntry& e) {
    // Bucket numbers grow with the due time (a division and a floor never go down), so buckets taken in
    // turn, each sorted, come out in order. One whose bucket has passed waits in the first one left.
    if (e.due >= 0.0 && e.due < kTimerWheelEnd) {
        // The product is not negative here: its integer part is its floor.
        const int64_t bucket = std::max(int64_t(e.due * kTimerBucketsPerSecond), timerCursor_);
        if (bucket - timerCursor_ < kTimerBuckets) {
            timerWheel_[size_t(bucket & (kTimerBuckets - 1))].push_back(e);
            return;
        }
    }
    timerFar_.push_back(e);
    std::push_heap(timerFar_.begin(), timerFar_.end(),
                   [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); });
}

void Scene::RunTimers() {
    auto later = [](const TimerEntry& a, const TimerEntry& b) { return Later(a.due, a.seq, b.due, b.seq); };
    auto earlier = [](const TimerEntry& a, const TimerEntry& b) { return Later(b.due, b.seq, a.due, a.seq); };
    auto release = [this](uint32_t index) {
        timerPool_[index]->fn = nullptr;
        freeTimers_.push_back(index);
    };
    const double now = time_ + 1e-9;
    // 1. What is due, in order: the wheel's buckets up to now, each sorted, then the heap's, merged in.
    timersDue_.clear();
    const int64_t last = now < kTimerWheelEnd ? int64_t(std::floor(now * kTimerBucketsPerSecond))
                                              : timerCursor_ + kTimerBuckets;
    const int64_t end = std::min(last, timerCursor_ + kTimerBuckets - 1);
    for (int64_t b = timerCursor_; b <= end; ++b) {
        // In the order they were queued, which is mostly the firing order already: thousands of timers
        // made in one frame (a scene built at once) come round together.
        std::vector<TimerEntry>& bucket = timerWheel_[size_t(b & (kTimerBuckets - 1))];
        const size_t first = timersDue_.size();
        size_t kept = 0;
        for (const TimerEntry& e : bucket) {
            if (e.due <= now)
                timersDue_.push_back(e);
            else
                bucket[kept++] = e;
        }
        bucket.resize(kept);
        const auto from = timersDue_.begin() + std::ptrdiff_t(first);
        if (!std::is_sorted(from, timersDue_.end(), earlier)) std::sort(from, timersDue_.end(), earlier);
    }
    timerCursor_ = std::max(timerCursor_, std::min(last, int64_t(kTimerWheelEnd * kTimerBucketsPerSecond)));
    if (!timerFar_.empty() && timerFar_.front().due <= now) {
        const size_t middle = timersDue_.size();
        while (!timerFar_.empty() && timerFar_.front().due <= now) {
            std::pop_heap(timerFar_.begin(), timerFar_.end(), later);
            timersDue_.push_back(timerFar_.back());
            timerFar_.pop_back();
        }
        std::inplace_merge(timersDue_.begin(), timersDue_.begin() + std::ptrdiff_t(middle), timersDue_.end(), earlier);
    }
    // 2. Each call in turn, with those that calls add and that are due already taken in their place.
    runningTimers_ = true;
    for (size_t i = 0;;) {
        TimerEntry e;
        if (!timerLate_.empty() && (i == timersDue_.size() || earlier(timerLate_.front(), timersDue_[i]))) {
            std::pop_heap(timerLate_.begin(), timerLate_.end(), later);
            e = timerLate_.back();
            timerLate_.pop_back();
        } else if (i < timersDue_.size()) {
            e = timersDue_[i++];
        } else {
            break;
        }
        Timer& t = *timerPool_[e.timer];
        if (!GetComponent(t.owner)) {  // the timer ends with its component
            release(e.timer);
            continue;
        }
        t.fn();
        if (t.period > 0.0f) {
            // Straight back into the wheel: this run's calls were taken out of it above, so whatever
            // goes in now waits for a later run, and each bucket is put in (due, seq) order when due.
            NextGridPoint(t, e.due);
            QueueTimer(e);
        } else {
            release(e.timer);
        }
    }
    runningTimers_ = false;
}

void Scene::StartRoutine(Component& owner, Routine routine) {
    routines_.now = time_;
    routines_.frame = frame_;
    routines_.Start(std::move(routine), owner.id_, owner.epoch_);
}

void Scene::RemoveSystem(SceneSystem* system) {
    std::erase(systems_, system);
    systemCache_.clear();
}

// ---------------------------------------------------------------- the frame

void Scene::Frame(float dt) {
    if (!loaded_) Load();
    dt_ = dt;
    time_ += double(dt);
    ++frame_;
    routines_.now = time_;
    routines_.frame = frame_;
    // (a) trigger contacts
    {
        ProbeScope probe(Section::Triggers);
        for (auto* s : systems_) s->BeforeFrame(*this);
    }
    // (b) pending start hooks
    {
        ProbeScope probe(Section::Starts);
        RunStarts();
    }
    // (c) per-frame hooks, over the list as it stands now: what is added runs from the next frame on
    {
        ProbeScope probe(Section::FrameHooks);
        if (frameListDirty_) SortFrameList();
        inFrameLoop_ = true;
        const size_t count = frameList_.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = GetComponent(frameList_[i]);
            if (c && c->started_ && c->IsActiveAndEnabled()) c->OnFrame();
        }
        inFrameLoop_ = false;
    }
    // (d) timers and routines whose time has come
    {
        ProbeScope probe(Section::TimersRoutines);
        RunTimers();
        routines_.Resume(time_, frame_, [this](ComponentId owner, uint32_t epoch) {
            Component* c = GetComponent(owner);
            return c && c->epoch_ == epoch && c->object_->ActiveInHierarchy();
        });
    }
    // (e) tweens
    {
        ProbeScope probe(Section::Tweens);
        tweens_.Advance(time_);
    }
    // (f) start hooks of things created this frame
    {
        ProbeScope probe(Section::Starts);
        RunStarts();
    }
    // (g) navigation
    {
        ProbeScope probe(Section::Navigation);
        for (auto* s : systems_) s->AfterFrame(*this);
    }
    // (h) destruction
    {
        ProbeScope probe(Section::Destruction);
        ProcessDestruction();
    }
    // Drop dead entries once they are a good share of the list, so the cost stays flat.
    if (deadInFrameList_ > 64 && deadInFrameList_ * 4 > frameList_.size()) {
        std::erase_if(frameList_, [this](ComponentId id) { return GetComponent(id) == nullptr; });
        deadInFrameList_ = 0;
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

}  // namespace engine
