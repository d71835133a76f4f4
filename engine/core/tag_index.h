#pragma once
// Objects by tag, so lookups by tag cost the tag's objects, not the scene's. An object that is
// destroyed or re-tagged leaves a stale entry behind, counted here; a list is compacted once half of
// it is stale, so it stays as long as the tag's live objects (copies of one template, thousands an
// hour, would otherwise grow it for good). Lookups still check every entry they read.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

class GameObject;
class ObjectStore;

class TagIndex {
public:
    // An object took the tag.
    void Add(const std::string& tag, ObjectId id);
    // An object of the tag was destroyed or re-tagged (its handle reads as gone, or its tag differs).
    void Gone(const std::string& tag, const ObjectStore& objects);
    // An active object with the tag.
    GameObject* FindActive(std::string_view tag, const ObjectStore& objects) const;
    // Entries the tag's list holds, gone objects not yet compacted away included: what it costs.
    size_t Size(std::string_view tag) const;

private:
    struct TagList {
        std::vector<ObjectId> ids;
        size_t stale = 0;
    };
    // The list asked for last: copies of one template tag many objects alike. Map nodes never move,
    // so it stays valid.
    std::unordered_map<std::string, TagList> lists_;
    std::string lastTag_;
    TagList* lastList_ = nullptr;
};

}  // namespace engine
