#pragma once
// A scene object: its identity and activation, its place in the tree, its placement (with the world
// placement it keeps for its children) and its components. Objects live in a Scene (scene.h), which
// makes, copies and destroys them; the lifecycle contract is written once, in component.h.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform_math.h"

namespace engine {

class Scene;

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
    friend class TemplateCopier;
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
    template <class T, class Make>
    const T& Keep(T& value, uint64_t& at, Make make) const;
    void Touch();  // inline, in scene.h: it takes the scene's clock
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

// ---- inline templates ----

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

}  // namespace engine
