#include "engine/core/game_object.h"

#include <algorithm>
#include <cassert>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/portable_math.h"
#include "engine/core/scene.h"

namespace engine {

namespace {

// Takes an object out of a child or root list, keeping the order. Searched from the back: the objects
// that move are mostly the ones just made, and those sit at the end.
void Unlink(std::vector<GameObject*>& list, const GameObject* o) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == o) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
}

}  // namespace

GameObject* GameObject::Child(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

int GameObject::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->objects_.RootList();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

glm::mat4 GameObject::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 GameObject::LocalToWorld() const {
    return parent_ ? parent_->ToWorldForChildren() * LocalMatrix() : LocalMatrix();
}

glm::vec3 GameObject::Position() const {
    return parent_ ? glm::vec3(parent_->ToWorldForChildren() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

void GameObject::SetPosition(glm::vec3 world) {
    localPosition_ = parent_ ? glm::vec3(parent_->FromWorldForChildren() * glm::vec4(world, 1.0f)) : world;
    Touch();
}

glm::quat GameObject::Rotation() const {
    return parent_ ? glm::normalize(parent_->RotationForChildren() * localRotation_) : localRotation_;
}

void GameObject::SetRotation(glm::quat world) {
    localRotation_ = glm::normalize(parent_ ? parent_->InverseRotationForChildren() * world : world);
    Touch();
}

glm::vec3 GameObject::LossyScale() const { return parent_ ? parent_->ScaleForChildren() * localScale_ : localScale_; }

GameObject::WorldCache& GameObject::Cache() const {
    if (!cache_) cache_ = std::make_unique<WorldCache>();
    return *cache_;
}

bool GameObject::Fresh(uint64_t at) const {
    if (at == 0) return false;
    for (const GameObject* o = this; o; o = o->parent_)
        if (o->stamp_ > at) return false;
    return true;
}

// One kept value: made again only when this object or one above it has moved since it was made.
template <class T, class Make>
const T& GameObject::Keep(T& value, uint64_t& at, Make make) const {
    if (!Fresh(at)) {
        value = make();
        at = scene_->transformClock_;
    }
    return value;
}

const glm::mat4& GameObject::ToWorldForChildren() const {
    WorldCache& c = Cache();
    return Keep(c.toWorld, c.toWorldAt, [this] { return LocalToWorld(); });
}

const glm::mat4& GameObject::FromWorldForChildren() const {
    WorldCache& c = Cache();
    return Keep(c.fromWorld, c.fromWorldAt, [this] { return glm::inverse(ToWorldForChildren()); });
}

const glm::quat& GameObject::RotationForChildren() const {
    WorldCache& c = Cache();
    return Keep(c.rotation, c.rotationAt, [this] { return Rotation(); });
}

// A turn set in world space under a parent that stands still (a child turning in place) divides by
// the parent's rotation every frame: the quotient is kept like the rotation itself.
const glm::quat& GameObject::InverseRotationForChildren() const {
    WorldCache& c = Cache();
    return Keep(c.fromRotation, c.fromRotationAt, [this] { return glm::inverse(RotationForChildren()); });
}

const glm::vec3& GameObject::ScaleForChildren() const {
    WorldCache& c = Cache();
    return Keep(c.scale, c.scaleAt, [this] { return LossyScale(); });
}

// The same arithmetic as Position(), Rotation() and LossyScale(), from the parent's values.
void GameObject::ChildPose(const Pose& parentPose, glm::vec3& position, glm::quat& rotation, glm::vec3& scale) const {
    if (!parent_) {
        position = localPosition_;
        rotation = localRotation_;
        scale = localScale_;
        return;
    }
    position = glm::vec3(parentPose.localToWorld * glm::vec4(localPosition_, 1.0f));
    rotation = glm::normalize(parentPose.rotation * localRotation_);
    scale = parentPose.scale * localScale_;
}

void GameObject::Translate(glm::vec3 delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

void GameObject::Rotate(glm::vec3 axis, float degrees, Space space) {
    const glm::quat r = AngleAxis(glm::radians(degrees), glm::normalize(axis));
    if (space == Space::Self) {
        localRotation_ = glm::normalize(localRotation_ * r);
        Touch();
    } else {
        SetRotation(r * Rotation());
    }
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) { Reparent(parent, keepWorld, keepWorld); }

void GameObject::SetParentKeepingPosition(GameObject* parent) { Reparent(parent, true, false); }

// The world position comes from the new parent's placement alone, and the scale from its scale: neither
// depends on the rotation kept (or not) in between.
void GameObject::Reparent(GameObject* parent, bool keepPosition, bool keepRotation) {
    if (parent == parent_) {
        // Still moves it to the end, as re-parenting does.
        auto& list = parent_ ? parent_->children_ : scene_->objects_.RootList();
        Unlink(list, this);
        list.push_back(this);
        return;
    }
    for (GameObject* p = parent; p; p = p->parent_) assert(p != this && "cannot parent an object under itself");
    glm::vec3 pos{0.0f}, scale{1.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    if (keepPosition) {
        pos = Position();
        scale = LossyScale();
    }
    if (keepRotation) rot = Rotation();
    auto& oldList = parent_ ? parent_->children_ : scene_->objects_.RootList();
    Unlink(oldList, this);
    parent_ = parent;
    Touch();
    (parent_ ? parent_->children_ : scene_->objects_.RootList()).push_back(this);
    if (keepPosition) {
        SetPosition(pos);
        if (keepRotation) SetRotation(rot);
        const glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
        for (int i = 0; i < 3; ++i) localScale_[i] = ps[i] != 0.0f ? scale[i] / ps[i] : scale[i];
        Touch();
    }
    scene_->OnActiveChanged(*this);
}

void GameObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    Scene& s = *scene_;
    const std::string old = std::move(tag_);
    tag_ = std::move(tag);
    if (!old.empty()) s.tags_.Gone(old, s.objects_);
    if (tag_.empty()) return;
    s.tags_.Add(tag_, id_);
}

void GameObject::SetParentRaw(GameObject* parent) {
    auto& oldList = parent_ ? parent_->children_ : scene_->objects_.RootList();
    Unlink(oldList, this);
    parent_ = parent;
    Touch();
    (parent_ ? parent_->children_ : scene_->objects_.RootList()).push_back(this);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    scene_->OnActiveChanged(*this);
}

Component& GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.object_ = this;
    ref.scene_ = scene_;
    components_.push_back(std::move(c));
    scene_->Register(ref);
    return ref;
}

void GameObject::RefreshActive(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_ && !asset_;
    for (auto* child : children_) child->RefreshActive(activeInHierarchy_);
}

}  // namespace engine
