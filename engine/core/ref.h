#pragma once
// References between scene things. A reference is a handle, never a raw pointer: after the object or
// component is destroyed it reads as gone (Get() returns null).
//
// Copies made while a template is being cloned are remapped: a reference that points inside the copied
// hierarchy is rewritten to the copy's counterpart, one that points outside is kept. That happens in the
// copy constructor, so a behaviour's reference fields (and lists of them) need no code of their own.
#include <unordered_map>

#include "engine/core/handle.h"

namespace engine {

class Scene;
class GameObject;
class Component;

// Active only while Scene::Instantiate copies components; maps old ids to the copy's ids.
struct CloneMap {
    std::unordered_map<ObjectId, ObjectId> objects;
    std::unordered_map<ComponentId, ComponentId> components;
    static CloneMap*& Current();
    ObjectId Map(ObjectId id) const {
        auto it = objects.find(id);
        return it == objects.end() ? id : it->second;
    }
    ComponentId Map(ComponentId id) const {
        auto it = components.find(id);
        return it == components.end() ? id : it->second;
    }
};

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(const GameObject* object);
    ObjectRef(const ObjectRef& o) : scene_(o.scene_), id_(Remapped(o.id_)) {}
    ObjectRef& operator=(const ObjectRef& o) {
        scene_ = o.scene_;
        id_ = Remapped(o.id_);
        return *this;
    }

    GameObject* Get() const;  // null when empty or destroyed
    GameObject* operator->() const { return Get(); }
    GameObject& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId Id() const { return id_; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

private:
    static ObjectId Remapped(ObjectId id) {
        CloneMap* m = CloneMap::Current();
        return m ? m->Map(id) : id;
    }
    Scene* scene_ = nullptr;
    ObjectId id_;
};

// Reference to a component of type T (a behaviour, a collider, an agent...).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* c);
    Ref(const Ref& o) : scene_(o.scene_), id_(Remapped(o.id_)) {}
    Ref& operator=(const Ref& o) {
        scene_ = o.scene_;
        id_ = Remapped(o.id_);
        return *this;
    }

    T* Get() const;
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ComponentId Id() const { return id_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

private:
    static ComponentId Remapped(ComponentId id) {
        CloneMap* m = CloneMap::Current();
        return m ? m->Map(id) : id;
    }
    Scene* scene_ = nullptr;
    ComponentId id_;
};

}  // namespace engine
