#pragma once
// Components and behaviours, and the one written lifecycle contract of the engine.
//
// LIFECYCLE (every component, engine or game):
//  1. Scene load (Scene::Load): for every component of every object that is active in the hierarchy, in
//     execution order (Scene::SetExecutionOrder, then creation order): OnCreate, then OnEnable if the
//     component is enabled. No OnStart runs before all of these are done.
//  2. An inactive object's components get OnCreate (then OnEnable) when the object first becomes active
//     in the hierarchy. Templates (inactive objects) therefore never run a hook.
//  3. OnStart runs once, before the component's first OnFrame: for scene-load components in step (b) of
//     the first frame; for components created or first enabled during a frame, in step (f) of that frame,
//     so their first OnFrame is in the next frame.
//  4. OnFrame runs once a frame, in step (c), while the component is enabled and its object active.
//  5. OnEnable/OnDisable pair up with the component being enabled and its object active in the hierarchy.
//     Destruction runs OnDisable (if enabled) at the end of the frame, then every handle reads as gone.
//  6. Trigger hooks run in step (a) with the other collider, on both objects of a pair; that is before
//     the start hooks of step (b), so a thing created inside a volume hears the contact first. A pair
//     counts only while one of its objects has a component that wants triggers (WantsTriggers); one
//     that gains such a component while inside a volume hears the contact enter then.
//  7. Timed routines end when the component or its object is destroyed or the object is deactivated;
//     disabling the component does not stop them. Repeating timers keep firing while the component is
//     disabled or its object inactive, and end with the component.
//
// FRAME (Scene::Frame): (a) trigger contacts, (b) pending start hooks, (c) per-frame hooks,
// (d) repeating timers and timed routines whose time has come, (e) tweens, (f) start hooks of things
// created this frame, (g) navigation, (h) destruction, (i) drawing (done by the caller).
#include <memory>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/ref.h"

namespace engine {

class Collider;
class GameObject;
class Scene;

class Component {
public:
    Component() = default;
    // A copy takes the field values, never the identity: the scene gives the copy its own owner and id.
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual std::unique_ptr<Component> Clone() const = 0;

    // Hooks; all optional.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnFrame() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // Engine components that need no per-frame call say so, to keep the frame cost flat.
    virtual bool WantsFrame() const { return true; }
    // Components without trigger hooks say so: a contact between two objects on which nothing hears
    // triggers is not even tracked (a carried object passing through a volume). Hearing is the default, so a
    // component that forgets to say anything still hears everything.
    virtual bool WantsTriggers() const { return true; }

    GameObject& Object() const { return *object_; }
    Scene& GetScene() const { return *scene_; }
    ComponentId Id() const { return id_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Conveniences that forward to the scene.
    float DeltaTime() const;
    double Time() const;

private:
    friend class Scene;
    friend class GameObject;
    friend class TemplateCopier;
    GameObject* object_ = nullptr;
    Scene* scene_ = nullptr;
    ComponentId id_;
    bool enabled_ = true;
    bool created_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyQueued_ = false;
    uint32_t epoch_ = 0;     // bumped when the object leaves the active hierarchy: ends its routines
    uint64_t sequence_ = 0;  // creation order
    int order_ = 0;          // execution order (lower runs first)
};

// The CRTP base that gives a component its Clone: `class Foo : public Cloneable<Foo> {...}`.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace engine
