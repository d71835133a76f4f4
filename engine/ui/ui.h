#pragma once
// The interface data model. Interface objects live under a canvas; their world x and y are canvas
// coordinates in logical pixels (origin bottom-left, y up, 720 wide), so tweens can move them like any
// object. Drawing is done elsewhere from this state.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace engine {

// A picture: straight RGBA pixels, rows from the top. Registered as a resource by name.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class Canvas : public Cloneable<Canvas> {
public:
    glm::vec2 size{720.0f, 1280.0f};  // logical size; the height follows the window's aspect
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

// Size and pivot of an interface element. With `anchored`, the layout places it at anchor * canvas size
// + offset whenever the canvas size changes (top bar, bottom panel); otherwise its position is free.
class UiRect : public Cloneable<UiRect> {
public:
    glm::vec2 size{100.0f, 100.0f};
    glm::vec2 pivot{0.5f, 0.5f};
    bool anchored = false;
    glm::vec2 anchor{0.5f, 0.5f};
    glm::vec2 offset{0.0f};
    bool raycastTarget = false;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }

    // Rectangle in canvas coordinates, from the object's world position and scale.
    glm::vec4 CanvasRect() const;  // x, y (bottom-left corner), width, height
};

class Image : public Cloneable<Image> {
public:
    std::string picture;  // resource name of the picture; empty = a plain coloured panel
    glm::vec4 color{1.0f};
    float fillAmount = 1.0f;  // 0..1, horizontal fill from the left
    float cornerRadius = 0.0f;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

class Text : public Cloneable<Text> {
public:
    enum class Align { Left, Center, Right };
    std::string text;
    float fontSize = 40.0f;  // logical pixels; in world space, world units * 100
    glm::vec4 color{1.0f};
    glm::vec4 outline{0.1f, 0.1f, 0.15f, 1.0f};
    Align align = Align::Center;
    bool worldSpace = false;  // a label floating in the 3D scene, facing the camera
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

class Button : public Cloneable<Button> {
public:
    bool interactable = true;
    std::function<void()> onClick;
    // A press as a person makes it: only an interactable button on an active object acts.
    bool Click() {
        if (!interactable || !IsActiveAndEnabled() || !onClick) return false;
        onClick();
        return true;
    }
    float pressTime = -10.0f;  // for the squash on press
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

// 1. Canvas size from the viewport (720 wide, height by aspect). 2. Anchored elements placed.
void LayoutCanvas(GameObject& canvasObject, glm::vec2 viewportPixels);
// Interface elements under the pointer, topmost first: active ray cast targets whose rectangle holds the
// point (canvas coordinates). Used by the pointer-over-interface test and by button presses.
std::vector<GameObject*> RaycastUi(Scene& scene, glm::vec2 canvasPoint);
// Converts a pointer position in window pixels (origin top-left) to canvas coordinates.
glm::vec2 PointerToCanvas(glm::vec2 pixels, glm::vec2 viewportPixels, glm::vec2 canvasSize);

}  // namespace engine
