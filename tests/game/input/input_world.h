#pragma once
// A small scene for the input behaviours: the game manager on a fresh save folder, the input system fed
// by the test frame by frame, a canvas with a panel along the bottom, and a camera looking down at a
// target point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "tests/scratch_dir.h"

namespace input_test {

constexpr float kDt = 1.0f / 60.0f;
constexpr glm::vec2 kViewport{720.0f, 1280.0f};
// Window pixels (origin top-left): the middle of the view, well above the panel.
constexpr glm::vec2 kOpenSpot{360.0f, 640.0f};
// Inside the bottom panel.
constexpr glm::vec2 kPanelSpot{360.0f, 1150.0f};

struct InputWorld {
    // A save folder of its own, empty, so the manager starts from `data` as the test set it.
    test_support::ScratchDir dir{"input"};
    brick::GameData data;
    engine::Input input;
    engine::Scene scene;
    brick::GameManager* gm = nullptr;
    engine::GameObject* canvas = nullptr;
    engine::GameObject* panel = nullptr;  // canvas y 0..300, the full width
    engine::GameObject* camera = nullptr;
    engine::GameObject* target = nullptr;

    InputWorld() {
        brick::SaveManager::SetDataFolder(dir.String());

        input.SetViewport(kViewport);
        scene.AddSystem(&input);
        scene.SetExecutionOrder<brick::GameManager>(-1000);
        gm = &scene.CreateObject("GameManager").AddComponent<brick::GameManager>();
        gm->data = &data;

        canvas = &scene.CreateObject("Canvas");
        canvas->SetTag("Canvas");
        canvas->AddComponent<engine::Canvas>().size = kViewport;
        panel = &scene.CreateObject("Panel", canvas);
        panel->SetPosition({360.0f, 150.0f, 0.0f});
        auto& rect = panel->AddComponent<engine::UiRect>();
        rect.size = {720.0f, 300.0f};
        rect.raycastTarget = true;

        // Tilted 35 degrees down, 40 units behind a target that is off the origin.
        target = &scene.CreateObject("CameraTarget");
        target->SetPosition({3.0f, 0.0f, -2.0f});
        camera = &scene.CreateObject("Main Camera");
        camera->AddComponent<engine::Camera>();
        camera->SetEulerAngles({35.0f, 20.0f, 0.0f});
        camera->SetPosition(target->Position() - 40.0f * Forward());
    }

    glm::vec3 Forward() const { return camera->Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }

    // One frame with the pointer as given.
    void Frame(bool down, glm::vec2 pixels = kOpenSpot) {
        input.SetPointer(down, pixels);
        scene.Frame(kDt);
    }
    void Idle(int frames) {
        for (int i = 0; i < frames; ++i) Frame(false);
    }
    // A quick tap: down one frame, up the next.
    void Tap() {
        Frame(true);
        Frame(false);
    }
};

inline void ExpectNear(glm::vec3 a, glm::vec3 b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

}  // namespace input_test
