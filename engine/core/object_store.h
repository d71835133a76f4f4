#pragma once
// The scene's objects and components by generation-checked handle, and the roots of its tree. A slot
// freed is reused last-in first-out, with its generation moved on, so every old handle reads as gone.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/handle.h"

namespace engine {

class ObjectStore {
public:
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
    template <class F>
    void ForEachObject(F&& f) const {
        for (const auto& s : slots_)
            if (s.object) f(*s.object);
    }
    GameObject* Find(std::string_view name) const;     // an active object
    GameObject* FindAny(std::string_view name) const;  // active or not, assets too
    size_t ObjectCount() const { return liveObjects_; }
    // Objects without a parent, in creation order; the tree's own code changes the list.
    const std::vector<GameObject*>& Roots() const { return roots_; }
    std::vector<GameObject*>& RootList() { return roots_; }

    // A handle for a new object or component; the object's slot takes it with Put.
    ObjectId AllocObject();
    ComponentId AllocComponent();
    void Put(ObjectId id, std::unique_ptr<GameObject> object);
    void Put(ComponentId id, Component* component) { componentSlots_[id.index].component = component; }
    // The slot is freed and every handle to it reads as gone; the object is handed back, to be
    // deleted once the caller is done with it.
    std::unique_ptr<GameObject> Release(ObjectId id);
    void FreeComponent(ComponentId id);
    // Deletes every object, in slot order (the scene's end).
    void Clear();

private:
    struct Slot {
        std::unique_ptr<GameObject> object;
        uint32_t generation = 1;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<ComponentSlot> componentSlots_;
    std::vector<uint32_t> freeComponentSlots_;
    std::vector<GameObject*> roots_;
    size_t liveObjects_ = 0;
};

}  // namespace engine
