#pragma once
// Animation controller: named boolean parameters and a playback speed. The pose itself (walk cycle,
// idle, button pulse) is read off this state by whoever draws the object; `time` advances with speed.
#include <map>
#include <string>

#include "engine/core/scene.h"

namespace engine {

class Animator : public Cloneable<Animator> {
public:
    float speed = 1.0f;
    float time = 0.0f;  // playback time, advanced by dt * speed every frame
    std::string controller;  // which set of clips the drawing side uses ("worker", "button")

    void SetBool(const std::string& name, bool value) { params_[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = params_.find(name);
        return it != params_.end() && it->second;
    }
    void OnFrame() override { time += DeltaTime() * speed; }
    bool WantsTriggers() const override { return false; }

private:
    std::map<std::string, bool> params_;
};

}  // namespace engine
