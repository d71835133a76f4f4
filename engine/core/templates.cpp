#include "engine/core/templates.h"

#include <cassert>

#include "engine/core/scene.h"

namespace engine {

CloneMap*& CloneMap::Current() {
    static CloneMap* current = nullptr;
    return current;
}

GameObject& TemplateCopier::CopyTree(Scene& scene, const GameObject& src, GameObject* parent) {
    GameObject& o = scene.CreateObject(src.name_, parent);
    o.SetTag(src.tag_);
    o.activeSelf_ = src.activeSelf_;
    o.localPosition_ = src.localPosition_;
    o.localRotation_ = src.localRotation_;
    o.localScale_ = src.localScale_;
    o.Touch();
    o.components_.reserve(src.components_.size());
    o.children_.reserve(src.children_.size());
    map_.objects.emplace_back(src.id_, o.id_);
    for (const auto& c : src.components_) {
        const ComponentId id = scene.objects_.AllocComponent();
        map_.components.emplace_back(c->id_, id);
        sources_.push_back({c.get(), id, &o});
    }
    for (const GameObject* child : src.children_) CopyTree(scene, *child, &o);
    return o;
}

GameObject& TemplateCopier::Copy(Scene& scene, const GameObject& original) {
    assert(!CloneMap::Current() && "a copy made while copying");
    // 1. Objects first, so every id of the copy is known before any component is copied.
    map_.Clear();
    sources_.clear();
    GameObject& root = CopyTree(scene, original, nullptr);
    map_.Seal();
    // 2. Components, with references remapped by the copy constructors.
    CloneMap::Current() = &map_;
    copies_.clear();
    for (const Source& src : sources_) copies_.push_back(src.component->Clone());
    CloneMap::Current() = nullptr;
    // 3. Attach without hooks; the caller places the copy and then activates it.
    const bool wasLoaded = scene.loaded_;
    scene.loaded_ = false;
    for (size_t i = 0; i < copies_.size(); ++i) {
        copies_[i]->id_ = sources_[i].id;
        sources_[i].owner->Attach(std::move(copies_[i]));
    }
    scene.loaded_ = wasLoaded;
    copies_.clear();
    return root;
}

}  // namespace engine
