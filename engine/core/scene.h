#pragma once
// The scene: objects in a tree, their components, and the frame that drives them. The lifecycle and
// frame contract is written once, in component.h.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/transform_math.h"
#include "engine/core/tween.h"

namespace engine {

enum class Space { World, Self };

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Identity
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    ObjectId Id() const { return id_; }
    Scene& GetScene() const { return *scene_; }

    // Activation. Active in the hierarchy = own flag and every ancestor's (and not a template asset).
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    // A template asset is never part of the live scene: it stays inactive in the hierarchy, whatever its
    // own flag says, and a copy of it is a live object with the template's flags.
    bool IsAsset() const { return asset_; }

    // Hierarchy. Children that are queued for destruction still count until the end of the frame.
    GameObject* Parent() const { return parent_; }
    int ChildCount() const { return int(children_.size()); }
    GameObject* Child(int index) const;
    int SiblingIndex() const;
    // Re-parents as the last child; with keepWorld the world position, rotation and scale stay.
    void SetParent(GameObject* parent, bool keepWorld = true);
    // Re-parents as the last child keeping the world position and scale; the local rotation stays as it
    // was, for a caller that gives it a turn of its own next (a world rotation would be worked out only to
    // be overwritten).
    void SetParentKeepingPosition(GameObject* parent);
    bool IsQueuedForDestroy() const { return destroyQueued_; }

    // Transform
    glm::vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(glm::vec3 p) {
        localPosition_ = p;
        Touch();
    }
    glm::quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(glm::quat q) {
        localRotation_ = glm::normalize(q);
        Touch();
    }
    void SetLocalEulerAngles(glm::vec3 degrees) {
        localRotation_ = QuatFromEuler(degrees);
        Touch();
    }
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(glm::vec3 s) {
        localScale_ = s;
        Touch();
    }

    glm::vec3 Position() const;
    void SetPosition(glm::vec3 world);
    glm::quat Rotation() const;
    void SetRotation(glm::quat world);
    glm::vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
    void SetEulerAngles(glm::vec3 degrees) { SetRotation(QuatFromEuler(degrees)); }
    glm::vec3 LossyScale() const;
    glm::mat4 LocalToWorld() const;
    glm::mat4 LocalMatrix() const;

    // World placement in one go, for code that poses many objects at once (colliders every frame).
    // WorldPose() of a parent, handed to ChildPose() of each of its children, gives exactly what the
    // children's Position(), Rotation() and LossyScale() give, without walking the chain per child.
    struct Pose {
        glm::mat4 localToWorld;
        glm::quat rotation;
        glm::vec3 scale;
    };
    Pose WorldPose() const { return {KeptLocalToWorld(), KeptRotation(), KeptLossyScale()}; }
    // LocalToWorld(), its inverse, Rotation() and LossyScale(), kept between calls while nothing from
    // this object up to its root has moved (see WorldCache below): for code that places many children of
    // one parent. The same values to the bit.
    const glm::mat4& KeptLocalToWorld() const { return ToWorldForChildren(); }
    const glm::mat4& KeptWorldToLocal() const { return FromWorldForChildren(); }
    const glm::quat& KeptRotation() const { return RotationForChildren(); }
    const glm::vec3& KeptLossyScale() const { return ScaleForChildren(); }
    // `parentPose`: WorldPose() of Parent(); ignored for a root.
    void ChildPose(const Pose& parentPose, glm::vec3& position, glm::quat& rotation, glm::vec3& scale) const;

    void Translate(glm::vec3 delta, Space space = Space::Self);
    void Rotate(glm::vec3 axis, float degrees, Space space = Space::Self);

    // Components
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class Scene;
    GameObject() = default;
    Component& Attach(std::unique_ptr<Component> c);
    void SetParentRaw(GameObject* parent);  // no placement kept, no hooks
    void Reparent(GameObject* parent, bool keepPosition, bool keepRotation);
    void RefreshActive(bool parentActive);

    // The world placement an object hands its children, kept between calls: a tween moving a dozen
    // children of one parent, or a child checking its place, would otherwise multiply out the parent's chain
    // of matrices (and invert it) for every one. Every change of an object's own placement or parent
    // takes a new stamp from the scene's clock; a kept value is good while no stamp from the object up to
    // its root is newer than the value. The values are worked out exactly as they always were, so they
    // are the same to the bit. Only objects asked for as a parent keep them.
    struct WorldCache {
        glm::mat4 toWorld{1.0f}, fromWorld{1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}, fromRotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        uint64_t toWorldAt = 0, fromWorldAt = 0, rotationAt = 0, fromRotationAt = 0, scaleAt = 0;
    };
    const glm::mat4& ToWorldForChildren() const;
    const glm::mat4& FromWorldForChildren() const;
    const glm::quat& RotationForChildren() const;
    const glm::quat& InverseRotationForChildren() const;  // glm::inverse of the above
    const glm::vec3& ScaleForChildren() const;
    WorldCache& Cache() const;
    bool Fresh(uint64_t at) const;
    void Touch();
    uint64_t stamp_ = 0;
    mutable std::unique_ptr<WorldCache> cache_;

    Scene* scene_ = nullptr;
    ObjectId id_;
    std::string name_;
    std::string tag_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool asset_ = false;
    bool destroyQueued_ = false;
    bool detaching_ = false;  // leaving its parent's list in this destruction batch
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    std::vector<std::unique_ptr<Component>> components_;
};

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

// A named template object, registered in Resources.
struct TemplateAsset {
    ObjectRef object;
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

    // Lookups. Inline: tweens, timers and hooks resolve a handle or two each, thousands a frame.
    GameObject* Get(ObjectId id) const {
        if (id.IsNull() || id.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.object.get() : nullptr;
    }
    Component* GetComponent(ComponentId id) const {
        if (id.IsNull() || id.index >= componentSlots_.size()) return nullptr;
        const ComponentSlot& s = componentSlots_[id.index];
        return s.generation == id.generation ? s.component : nullptr;
    }
    GameObject* FindWithTag(std::string_view tag) const;  // an active object
    // Entries the tag's index holds, gone objects not yet compacted away included: what it costs.
    size_t TagIndexSize(std::string_view tag) const;
    GameObject* Find(std::string_view name) const;        // an active object
    GameObject* FindAny(std::string_view name) const;     // active or not, assets too
    template <class F>
    void ForEachObject(F&& f) const {
        for (const auto& s : slots_)
            if (s.object) f(*s.object);
    }
    size_t ObjectCount() const { return liveObjects_; }
    // Objects without a parent, in creation order.
    const std::vector<GameObject*>& Roots() const { return roots_; }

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
    void InvokeRepeating(Component& owner, std::function<void()> fn, float delay, float period);
    void StartRoutine(Component& owner, Routine routine);

    Random& Rng() { return random_; }
    Resources& GetResources() { return resources_; }
    const Resources& GetResources() const { return resources_; }
    GameObject* LoadTemplate(const std::string& name) const;
    TweenSystem& Tweens() { return tweens_; }
    RoutineScheduler& Routines() { return routines_; }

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
    struct Slot {
        std::unique_ptr<GameObject> object;
        uint32_t generation = 1;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        uint32_t generation = 1;
    };
    // A repeating timer lives in a pool; the heap holds small entries pointing at it, so ordering the
    // heap never moves a std::function.
    struct Timer {
        double start;
        float delay, period;
        int64_t k;  // at most 2^62, converted to and from double in one instruction each way
        ComponentId owner;
        std::function<void()> fn;
    };
    struct TimerEntry {
        double due;
        uint64_t seq;
        uint32_t timer;  // index into timerPool_
    };
    struct Delayed {
        double due;
        ObjectId object;
        ComponentId component;
    };

    void NextGridPoint(Timer& timer, double& due) const;
    ObjectId AllocObject();
    ComponentId AllocComponent();
    void QueueStart(Component& c);
    void RunStarts();
    void RunTimers();
    void ProcessDestruction();
    void DisableForDestroy(GameObject& o);
    void DestroyObjects(const std::vector<ObjectId>& batch);
    void DestroyNow(Component& c);
    void FreeObject(GameObject& o);
    void FreeComponent(Component& c);
    int OrderOf(const Component& c) const;
    GameObject& CloneDetached(const GameObject& original);
    void ActivateCopy(GameObject& root);
    void SortFrameList();
    GameObject& CloneTree(const GameObject& src, GameObject* parent);
    // Who enters and who leaves the active hierarchy when a subtree's state is worked out anew.
    struct ActiveChange {
        std::vector<GameObject*> turnedOn, turnedOff;
    };
    void WalkActive(GameObject& o, bool parentActive, ActiveChange& change);

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<ComponentSlot> componentSlots_;
    std::vector<uint32_t> freeComponentSlots_;
    std::vector<GameObject*> roots_;
    // Objects by tag, so lookups by tag cost the tag's objects, not the scene's. An object that is
    // destroyed or re-tagged leaves a stale entry behind, counted here; a list is compacted once half
    // of it is stale, so it stays as long as the tag's live objects (copies of one template, thousands
    // an hour, would otherwise grow it for good). Lookups still check every entry they read.
    struct TagList {
        std::vector<ObjectId> ids;
        size_t stale = 0;
    };
    void TagEntryGone(const std::string& tag);
    mutable std::unordered_map<std::string, TagList> tagIndex_;
    std::vector<ComponentId> frameList_;  // by (order, sequence); dead ids are skipped, then dropped
    size_t deadInFrameList_ = 0;
    bool frameListDirty_ = false;
    std::vector<ComponentId> startQueue_;
    // The timers waiting, by due time. They fire in (due, seq) order, as one heap of them all would give
    // them; a heap of the ~700 a busy scene keeps (many timers of 0.1 s) cost ~440
    // instructions a call, ~50 calls a frame. So the next few seconds are a wheel of buckets a few
    // milliseconds wide, each sorted only when it falls due, and only what lies further out (or at times
    // too large for a bucket number) waits in a heap.
    static constexpr double kTimerBucketsPerSecond = 256.0;  // a power of two: the product is exact
    static constexpr int64_t kTimerBuckets = 1024;            // 4 s ahead; a power of two
    static constexpr double kTimerWheelEnd = 1e12;                        // later dues: the heap
    void QueueTimer(const TimerEntry& e);
    std::vector<std::vector<TimerEntry>> timerWheel_ = std::vector<std::vector<TimerEntry>>(kTimerBuckets);
    int64_t timerCursor_ = 0;              // the first bucket that may hold a timer
    std::vector<TimerEntry> timerFar_;     // a binary heap by (due, seq)
    std::vector<TimerEntry> timerLate_;    // a heap: timers added while RunTimers runs, due in this run
    std::vector<TimerEntry> timersDue_;    // scratch of RunTimers: this frame's, in order
    bool runningTimers_ = false;
    std::vector<std::unique_ptr<Timer>> timerPool_;  // each on its own: a timer stays put while its call adds timers
    std::vector<uint32_t> freeTimers_;
    std::vector<Delayed> delayed_;
    double delayedDue_ = 0;  // the earliest due of delayed_ (meaningless while it is empty)
    // Scratch of Instantiate, kept so a copy allocates nothing but the copy itself. Instantiate never
    // runs a hook while it uses these.
    struct CloneSource {
        const Component* component;
        ComponentId id;
        GameObject* owner;
    };
    CloneMap cloneMap_;
    std::vector<CloneSource> cloneSources_;
    std::vector<std::unique_ptr<Component>> cloneCopies_;
    // Scratch of OnActiveChanged, one per nesting level (hooks it runs may change activity again).
    std::vector<std::unique_ptr<ActiveChange>> activeScratch_;
    size_t activeDepth_ = 0;
    // The tag list asked for last: copies of one template tag many objects alike.
    std::string lastTag_;
    TagList* lastTagList_ = nullptr;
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
    RoutineScheduler routines_;
    TweenSystem tweens_;
    double time_ = 0;
    float dt_ = 0;
    uint64_t frame_ = 0;
    uint64_t sequence_ = 0;
    uint64_t timerSeq_ = 0;
    uint64_t transformClock_ = 1;  // the stamps of GameObject::Touch
    size_t liveObjects_ = 0;
    bool loaded_ = false;
    bool inFrameLoop_ = false;
};

// ---- inline templates ----

inline void GameObject::Touch() { stamp_ = ++scene_->transformClock_; }

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    return static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

namespace detail {
// Whether components of c's dynamic type are a T: a dynamic_cast once per type, then a table lookup.
// Lookups by type run many times a frame (interface walks, agents), and a dynamic_cast that fails
// walks the whole class tree.
template <class T>
bool ComponentIs(const Component& c) {
    struct Known {
        const std::type_info* type;
        bool is;
    };
    static std::vector<Known> known;
    const std::type_info* type = &typeid(c);
    for (const Known& k : known)
        if (k.type == type) return k.is;
    const bool is = dynamic_cast<const T*>(&c) != nullptr;
    known.push_back({type, is});
    return is;
}
}  // namespace detail

template <class T>
T* GameObject::GetComponent() const {
    if constexpr (std::is_base_of_v<Component, T>) {
        for (const auto& c : components_)
            if (detail::ComponentIs<T>(*c)) return static_cast<T*>(c.get());
    } else {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_)
        if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
}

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
