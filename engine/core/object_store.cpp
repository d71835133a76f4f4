#include "engine/core/object_store.h"

namespace engine {

ObjectId ObjectStore::AllocObject() {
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

ComponentId ObjectStore::AllocComponent() {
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

void ObjectStore::Put(ObjectId id, std::unique_ptr<GameObject> object) {
    slots_[id.index].object = std::move(object);
    ++liveObjects_;
}

std::unique_ptr<GameObject> ObjectStore::Release(ObjectId id) {
    Slot& s = slots_[id.index];
    if (++s.generation == 0) s.generation = 1;
    freeSlots_.push_back(id.index);
    --liveObjects_;
    return std::move(s.object);
}

void ObjectStore::FreeComponent(ComponentId id) {
    ComponentSlot& s = componentSlots_[id.index];
    s.component = nullptr;
    if (++s.generation == 0) s.generation = 1;
    freeComponentSlots_.push_back(id.index);
}

void ObjectStore::Clear() {
    for (auto& s : slots_) s.object.reset();
}

GameObject* ObjectStore::Find(std::string_view name) const {
    for (const auto& s : slots_)
        if (s.object && s.object->ActiveInHierarchy() && s.object->Name() == name) return s.object.get();
    return nullptr;
}

GameObject* ObjectStore::FindAny(std::string_view name) const {
    for (const auto& s : slots_)
        if (s.object && s.object->Name() == name) return s.object.get();
    return nullptr;
}

}  // namespace engine
