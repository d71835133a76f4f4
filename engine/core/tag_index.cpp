#include "engine/core/tag_index.h"

#include <algorithm>

#include "engine/core/object_store.h"

namespace engine {

void TagIndex::Add(const std::string& tag, ObjectId id) {
    if (!lastList_ || lastTag_ != tag) {
        lastList_ = &lists_[tag];
        lastTag_ = tag;
    }
    lastList_->ids.push_back(id);
}

void TagIndex::Gone(const std::string& tag, const ObjectStore& objects) {
    // Mostly copies of one template, which is mostly the list found last.
    if (!lastList_ || lastTag_ != tag) {
        auto it = lists_.find(tag);
        if (it == lists_.end()) return;
        lastList_ = &it->second;
        lastTag_ = tag;
    }
    TagList& list = *lastList_;
    // Compact once half the list is stale: each entry is dropped once, so the cost per object stays flat.
    if (++list.stale <= 32 || list.stale * 2 <= list.ids.size()) return;
    std::erase_if(list.ids, [&](ObjectId id) {
        const GameObject* g = objects.Get(id);
        return !g || g->Tag() != tag;
    });
    list.stale = 0;
}

GameObject* TagIndex::FindActive(std::string_view tag, const ObjectStore& objects) const {
    auto it = lists_.find(std::string(tag));
    if (it == lists_.end()) return nullptr;
    for (ObjectId id : it->second.ids) {
        GameObject* o = objects.Get(id);
        if (o && o->Tag() == tag && o->ActiveInHierarchy()) return o;
    }
    return nullptr;
}

size_t TagIndex::Size(std::string_view tag) const {
    auto it = lists_.find(std::string(tag));
    return it == lists_.end() ? 0 : it->second.ids.size();
}

}  // namespace engine
