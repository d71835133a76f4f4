#pragma once
// Animation controller: named boolean parameters and a playback speed. The pose itself (a walk cycle,
// idling, a pulse) is read off this state by whoever draws the object; `time` advances with speed.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene.h"

namespace engine {

class Animator : public Cloneable<Animator> {
public:
    float speed = 1.0f;
    float time = 0.0f;  // playback time, advanced by dt * speed every frame
    std::string controller;  // which set of clips the drawing side uses; its names are the drawing side's

    // Parameters are set every frame (the interface's buttons), mostly to the value they already have: a
    // name is looked up as it stands, no string is made for it, and an animator has only a few.
    void SetBool(std::string_view name, bool value) {
        if (Param* p = Find(name)) {
            p->value = value;
            return;
        }
        params_.push_back({std::string(name), value});
    }
    bool GetBool(std::string_view name) const {
        const Param* p = Find(name);
        return p && p->value;
    }
    void OnFrame() override { time += DeltaTime() * speed; }
    bool WantsTriggers() const override { return false; }

private:
    struct Param {
        std::string name;
        bool value;
    };
    Param* Find(std::string_view name) {
        for (Param& p : params_)
            if (p.name == name) return &p;
        return nullptr;
    }
    const Param* Find(std::string_view name) const {
        for (const Param& p : params_)
            if (p.name == name) return &p;
        return nullptr;
    }
    std::vector<Param> params_;
};

}  // namespace engine
