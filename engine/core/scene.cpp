#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>

#include "engine/core/probe.h"

namespace engine {

Scene::Scene(uint64_t seed) : random_(seed) {}

Scene::~Scene() {
    // Routines and tweens may hold references into objects: end them first. Then every enabled
    // component hears OnDisable, so nothing stays subscribed to process-wide tables after its scene.
    scheduler_.EndRoutinesAndTweens();
    objects_.ForEachObject([](GameObject& o) {
        for (auto& c : o.components_)
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->OnDisable();
            }
    });
    systems_.clear();
    systemCache_.clear();
    objects_.Clear();
}

// ---------------------------------------------------------------- making objects

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    const ObjectId id = objects_.AllocObject();
    auto obj = std::unique_ptr<GameObject>(new GameObject());
    GameObject& o = *obj;
    o.scene_ = this;
    o.id_ = id;
    o.name_ = std::move(name);
    objects_.Put(id, std::move(obj));
    o.parent_ = parent;
    o.Touch();
    (parent ? parent->children_ : objects_.RootList()).push_back(&o);
    o.activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
    return o;
}

GameObject& Scene::CreateAsset(std::string name) {
    GameObject& o = CreateObject(std::move(name));
    o.asset_ = true;
    o.RefreshActive(true);
    return o;
}

GameObject* Scene::LoadTemplate(const std::string& name) const {
    auto t = resources_.Load<TemplateAsset>(name);
    return t ? t->object.Get() : nullptr;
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
    GameObject& root = copier_.Copy(*this, original);
    if (parent) root.SetParentRaw(parent);
    ActivateCopy(root);
    return root;
}

GameObject& Scene::Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                               GameObject* parent) {
    GameObject& root = copier_.Copy(*this, original);
    if (parent) root.SetParentRaw(parent);
    // A world placement; the scale stays as authored.
    root.SetPosition(position);
    root.SetRotation(rotation);
    ActivateCopy(root);
    return root;
}

// ---------------------------------------------------------------- routines and systems

void Scene::StartRoutine(Component& owner, Routine routine) {
    RoutineScheduler& routines = scheduler_.Routines();
    routines.now = time_;
    routines.frame = frame_;
    routines.Start(std::move(routine), owner.id_, owner.epoch_);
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
    RoutineScheduler& routines = scheduler_.Routines();
    routines.now = time_;
    routines.frame = frame_;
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
        scheduler_.RunTimers();
        routines.Resume(time_, frame_, [this](ComponentId owner, uint32_t epoch) {
            Component* c = GetComponent(owner);
            return c && c->epoch_ == epoch && c->object_->ActiveInHierarchy();
        });
    }
    // (e) tweens
    {
        ProbeScope probe(Section::Tweens);
        scheduler_.Tweens().Advance(time_);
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

}  // namespace engine
