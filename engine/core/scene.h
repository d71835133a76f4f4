#pragma once
// The scene: a facade over its parts, and the frame that drives them.
//   object_store.h, game_object.h  objects and components by handle; the tree and its placement cache
//   tag_index.h, templates.h       objects by tag; templates and their copies
//   scheduler.h                    repeating timers, timed routines and tweens
//   here                           making, copying and destroying objects, the hooks' lifecycle
//                                  (scene_lifecycle.cpp), the random source, resources and systems
// The lifecycle and frame contract is written once, in component.h.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/object_store.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/scheduler.h"
#include "engine/core/tag_index.h"
#include "engine/core/templates.h"
#include "engine/core/tween.h"

namespace engine {

// Engine modules (physics, navigation) that step with the frame.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void BeforeFrame(Scene&) {}  // step (a)
    virtual void AfterFrame(Scene&) {}   // step (g)
    // A component was added to a live object after the scene's load (not by a copy: a copy's components
    // are all there before any of its hooks run).
    virtual void ComponentAdded(Component&) {}
};

class Scene {
public:
    explicit Scene(uint64_t seed = 1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Making objects. Those made before Load run no hooks until Load; after Load they run them at once.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // An inactive template object outside the live scene (see GameObject::IsAsset).
    GameObject& CreateAsset(std::string name);
    void Load();
    bool Loaded() const { return loaded_; }

    // Lookups.
    GameObject* Get(ObjectId id) const { return objects_.Get(id); }
    Component* GetComponent(ComponentId id) const { return objects_.GetComponent(id); }
    GameObject* FindWithTag(std::string_view tag) const { return tags_.FindActive(tag, objects_); }  // an active object
    // Entries the tag's index holds, gone objects not yet compacted away included: what it costs.
    size_t TagIndexSize(std::string_view tag) const { return tags_.Size(tag); }
    GameObject* Find(std::string_view name) const { return objects_.Find(name); }        // an active object
    GameObject* FindAny(std::string_view name) const { return objects_.FindAny(name); }  // active or not, assets too
    template <class F>
    void ForEachObject(F&& f) const {
        objects_.ForEachObject(std::forward<F>(f));
    }
    size_t ObjectCount() const { return objects_.ObjectCount(); }
    // Objects without a parent, in creation order.
    const std::vector<GameObject*>& Roots() const { return objects_.Roots(); }

    // Copies. The copy is a deep copy of the hierarchy with every component's field values; references
    // into the copied hierarchy point at the copy. An active copy runs OnCreate/OnEnable in this call.
    GameObject& Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                            GameObject* parent = nullptr);
    // Keeps the original's local placement under the given parent.
    GameObject& Instantiate(const GameObject& original, GameObject* parent);

    // Destruction takes effect in step (h) of the frame in which it falls due.
    void Destroy(GameObject* object, float delay = 0.0f);
    void Destroy(Component* component, float delay = 0.0f);

    // Frame
    void Frame(float dt);
    double Time() const { return time_; }
    float DeltaTime() const { return dt_; }
    uint64_t FrameCount() const { return frame_; }

    // Execution order: lower runs first, for creation hooks at load and for per-frame hooks.
    template <class T>
    void SetExecutionOrder(int order) {
        orders_.push_back({std::type_index(typeid(T)), order});
        lastOrderType_ = nullptr;
    }

    // Timers and routines, owned by a component.
    void InvokeRepeating(Component& owner, std::function<void()> fn, float delay, float period) {
        scheduler_.InvokeRepeating(owner.Id(), std::move(fn), delay, period);
    }
    void StartRoutine(Component& owner, Routine routine);

    Random& Rng() { return random_; }
    Resources& GetResources() { return resources_; }
    const Resources& GetResources() const { return resources_; }
    GameObject* LoadTemplate(const std::string& name) const;
    TweenSystem& Tweens() { return scheduler_.Tweens(); }
    RoutineScheduler& Routines() { return scheduler_.Routines(); }

    void AddSystem(SceneSystem* system) {
        systems_.push_back(system);
        systemCache_.clear();
    }
    void RemoveSystem(SceneSystem* system);
    // Components ask for their system on every enable and many every frame: the answer (a system or
    // none) is kept per type until the list of systems changes.
    template <class T>
    T* GetSystem() const {
        const size_t k = SystemSlot<T>();
        if (k < systemCache_.size() && systemCache_[k].known) return static_cast<T*>(systemCache_[k].system);
        T* found = nullptr;
        for (auto* s : systems_)
            if ((found = dynamic_cast<T*>(s))) break;
        if (k >= systemCache_.size()) systemCache_.resize(k + 1);
        systemCache_[k] = {true, found};
        return found;
    }

    // Called by GameObject / Component.
    void OnActiveChanged(GameObject& root);
    void OnEnabledChanged(Component& c);
    void Register(Component& c);

private:
    friend class GameObject;
    friend class TemplateCopier;
    struct Delayed {
        double due;
        ObjectId object;
        ComponentId component;
    };

    // scene_lifecycle.cpp: the hooks, the per-frame list, destruction.
    void QueueStart(Component& c);
    void RunStarts();
    void ProcessDestruction();
    void DisableForDestroy(GameObject& o);
    void DestroyObjects(const std::vector<ObjectId>& batch);
    void DestroyNow(Component& c);
    void FreeObject(GameObject& o);
    void FreeComponent(Component& c);
    int OrderOf(const Component& c) const;
    void ActivateCopy(GameObject& root);
    void SortFrameList();
    // Who enters and who leaves the active hierarchy when a subtree's state is worked out anew.
    struct ActiveChange {
        std::vector<GameObject*> turnedOn, turnedOff;
    };
    void WalkActive(GameObject& o, bool parentActive, ActiveChange& change);

    ObjectStore objects_;
    TagIndex tags_;
    TemplateCopier copier_;
    std::vector<ComponentId> frameList_;  // by (order, sequence); dead ids are skipped, then dropped
    size_t deadInFrameList_ = 0;
    bool frameListDirty_ = false;
    std::vector<ComponentId> startQueue_;
    std::vector<Delayed> delayed_;
    double delayedDue_ = 0;  // the earliest due of delayed_ (meaningless while it is empty)
    // Scratch of OnActiveChanged, one per nesting level (hooks it runs may change activity again).
    std::vector<std::unique_ptr<ActiveChange>> activeScratch_;
    size_t activeDepth_ = 0;
    std::vector<ObjectId> destroyObjects_;
    std::vector<ComponentId> destroyComponents_;
    std::vector<std::pair<std::type_index, int>> orders_;
    // OrderOf's last answer: copies register many components of one type in a row.
    mutable const std::type_info* lastOrderType_ = nullptr;
    mutable int lastOrder_ = 0;
    std::vector<SceneSystem*> systems_;
    struct CachedSystem {
        bool known = false;
        void* system = nullptr;  // the T* found for the type of this slot, or null
    };
    mutable std::vector<CachedSystem> systemCache_;  // by SystemSlot<T>()
    static size_t NextSystemSlot() {
        static size_t next = 0;
        return next++;
    }
    template <class T>
    static size_t SystemSlot() {
        static const size_t slot = NextSystemSlot();
        return slot;
    }
    Resources resources_;
    Random random_;
    double time_ = 0;
    float dt_ = 0;
    uint64_t frame_ = 0;
    uint64_t sequence_ = 0;
    uint64_t transformClock_ = 1;  // the stamps of GameObject::Touch
    bool loaded_ = false;
    bool inFrameLoop_ = false;
    Scheduler scheduler_{*this, time_, objects_};
};

// ---- inline: what needs the scene complete ----

inline void GameObject::Touch() { stamp_ = ++scene_->transformClock_; }

inline ObjectRef::ObjectRef(const GameObject* o) {
    if (o) {
        scene_ = &o->GetScene();
        id_ = o->Id();
    }
}
inline GameObject* ObjectRef::Get() const { return scene_ ? scene_->Get(id_) : nullptr; }

template <class T>
Ref<T>::Ref(const T* c) {
    if (c) {
        scene_ = &c->GetScene();
        id_ = c->Id();
    }
}
template <class T>
T* Ref<T>::Get() const {
    return scene_ ? static_cast<T*>(scene_->GetComponent(id_)) : nullptr;
}

}  // namespace engine
