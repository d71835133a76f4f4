#include "engine/core/object_store.h"

namespace engine {

namespace {

// The slot freed last, or a new one at the end.
template <class Slot>
uint32_t TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freed) {
    if (freed.empty()) {
        slots.emplace_back();
        return uint32_t(slots.size() - 1);
    }
    const uint32_t index = freed.back();
    freed.pop_back();
    return index;
}

}  // namespace

ObjectId ObjectStore::AllocObject() {
    const uint32_t index = TakeSlot(slots_, freeSlots_);
    return {index, slots_[index].generation};
}

ComponentId ObjectStore::AllocComponent() {
    const uint32_t index = TakeSlot(componentSlots_, freeComponentSlots_);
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
