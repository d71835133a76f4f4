#pragma once
// References between scene things. A reference is a handle, never a raw pointer: after the object or
// component is destroyed it reads as gone (Get() returns null).
//
// Copies made while a template is being cloned are remapped: a reference that points inside the copied
// hierarchy is rewritten to the copy's counterpart, one that points outside is kept. That happens in the
// copy constructor, so a behaviour's reference fields (and lists of them) need no code of their own.
#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

class Scene;
class GameObject;
class Component;

// Active only while Scene::Instantiate copies components; maps old ids to the copy's ids. Flat lists,
// not hash maps: a copy is one to a few dozen objects, where a scan beats hashing and nothing is
// allocated per entry. Longer lists (a big hierarchy) are sorted once complete and searched by halves.
struct CloneMap {
    std::vector<std::pair<ObjectId, ObjectId>> objects;
    std::vector<std::pair<ComponentId, ComponentId>> components;
    static constexpr size_t kScanLimit = 32;
    static CloneMap*& Current();

    void Clear() {
        objects.clear();
        components.clear();
        sealed_ = false;
    }
    // Call once every entry is in and before any lookup: sorts the lists too long to scan.
    void Seal() {
        SortIfLong(objects);
        SortIfLong(components);
        sealed_ = true;
    }
    ObjectId Map(ObjectId id) const { return Lookup(objects, id); }
    ComponentId Map(ComponentId id) const { return Lookup(components, id); }

private:
    template <class Id>
    static void SortIfLong(std::vector<std::pair<Id, Id>>& list) {
        if (list.size() > kScanLimit)
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first.Key() < b.first.Key(); });
    }
    template <class Id>
    Id Lookup(const std::vector<std::pair<Id, Id>>& list, Id id) const {
        assert(sealed_ && "CloneMap used before Seal");
        if (list.size() <= kScanLimit) {
            for (const auto& [from, to] : list)
                if (from == id) return to;
            return id;
        }
        const uint64_t key = id.Key();
        auto it = std::lower_bound(list.begin(), list.end(), key,
                                   [](const auto& entry, uint64_t k) { return entry.first.Key() < k; });
        return it != list.end() && it->first == id ? it->second : id;
    }
    bool sealed_ = false;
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
