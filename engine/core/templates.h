#pragma once
// Templates and their copies. A template is an inactive object registered by name in the scene's
// resources; a copy is the whole tree with every component's field values, references inside it
// pointing at the copy (ref.h). Scene::Instantiate places and activates what the copier makes.
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/ref.h"

namespace engine {

class Component;
class GameObject;
class Scene;

// A named template object, registered in Resources.
struct TemplateAsset {
    ObjectRef object;
};

class TemplateCopier {
public:
    // A copy of `original` without a parent, its components attached without running a hook. Its
    // scratch is kept, so a copy allocates nothing but the copy itself; it never runs a hook while
    // it uses it.
    GameObject& Copy(Scene& scene, const GameObject& original);

private:
    GameObject& CopyTree(Scene& scene, const GameObject& src, GameObject* parent);
    struct Source {
        const Component* component;
        ComponentId id;
        GameObject* owner;
    };
    CloneMap map_;
    std::vector<Source> sources_;
    std::vector<std::unique_ptr<Component>> copies_;
};

}  // namespace engine
