#pragma once
// The interface data model. Interface objects live under a canvas; their world x and y are canvas
// coordinates in logical pixels (origin bottom-left, y up), so tweens can move them like any object.
// Drawing is done elsewhere from this state.
//
// Layout: the canvas keeps 720 x 1280 logical pixels on its tighter axis and grows on the other, so a
// taller phone gets a taller canvas and a tablet a wider one, nothing letterboxed. Anchored elements
// are placed against the safe area (the screen minus the notch, rounded corners and home bar) by
// LayoutCanvas; the rest sit at local offsets from their parents.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace engine {

// A picture: straight RGBA pixels, rows from the top. Registered as a resource by name.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline constexpr glm::vec2 kReferenceCanvas{720.0f, 1280.0f};
// Wider than this (a desktop window, a phone held sideways) the game is a centred column of this
// aspect with its own background beside it: a portrait game stretched across a landscape screen
// would put its buttons over the scene.
inline constexpr float kWidestGameAspect = 0.75f;

// Screen edges the system draws over (a notch, rounded corners, the home bar), in drawable pixels.
struct Insets {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool operator==(const Insets&) const = default;
};

// Where the game goes on a screen, and its canvas there.
struct ScreenLayout {
    glm::ivec2 drawable{720, 1280};
    glm::ivec4 view{0, 0, 720, 1280};   // the game's rectangle in drawable pixels: x, y from the top-left, w, h
    glm::vec2 canvasSize{kReferenceCanvas};
    float scale = 1.0f;                  // drawable pixels per canvas pixel
    glm::vec4 safeArea{0.0f, 0.0f, kReferenceCanvas};  // canvas coordinates: x, y (bottom-left), w, h
    bool operator==(const ScreenLayout&) const = default;
};

// 1. The view: the whole drawable up to kWidestGameAspect, else a centred column of that aspect.
// 2. The canvas: 720 x 1280 on the view's tighter axis, or smaller where that would make a canvas pixel
//    fewer than `leastScale` drawable pixels (a small screen of dense pixels, whose text would be too
//    small to read). 3. The safe area: the view minus the insets.
ScreenLayout FitScreen(glm::ivec2 drawable, Insets safeAreaPixels = {}, float widestAspect = kWidestGameAspect,
                       float leastScale = 0.0f);

class Canvas : public Cloneable<Canvas> {
public:
    glm::vec2 size{kReferenceCanvas};           // logical size, set by LayoutCanvas
    glm::vec4 safeArea{0.0f, 0.0f, kReferenceCanvas};  // x, y (bottom-left), w, h in canvas coordinates
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

// Size and pivot of an interface element. With `anchored`, the layout places its pivot at
// safe area origin + anchor * safe area size + offset; otherwise its position is free.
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

// Lays its children out side by side, centred in its own rectangle, `spacing` apart: an icon and a
// number that belong together (a counter and its icon). A text child is as wide as its text, and
// shrinks (Text::fitScale) before the row outgrows its rectangle. So that the icon does not jitter
// as the number changes, the text is measured with every digit as a zero and sits left-aligned in that
// width. Needs the text measure of LayoutCanvas; without one the children keep their places.
class UiRow : public Cloneable<UiRow> {
public:
    float spacing = 12.0f;
    bool WantsFrame() const override { return false; }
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
    float fitScale = 1.0f;    // set by a UiRow that had to shrink the text to fit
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

// A ring that spreads from the object's place and fades, with a few sparks thrown out: feedback
// where a finger landed. Drawn from `birth` (game time) for `duration`; whoever makes one removes it.
class Ripple : public Cloneable<Ripple> {
public:
    double birth = 0.0;
    float duration = 0.45f;
    float radius = 64.0f;  // canvas pixels, at the end
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.9f};
    int sparks = 6;
    bool WantsFrame() const override { return false; }
};

// The width and height of a text at a font size, in the same units.
using TextMeasure = std::function<glm::vec2(std::string_view text, float fontSize)>;

// 1. Canvas size and safe area from the screen. 2. Anchored elements placed against the safe area.
// 3. Rows laid out, when a text measure is given. Cheap enough to run every frame.
void LayoutCanvas(GameObject& canvasObject, const ScreenLayout& screen, const TextMeasure& measure = {});
// The rectangle (x, y bottom-left, w, h, canvas coordinates) covering an element and every active
// element under it; zero size when none has a rectangle.
glm::vec4 SubtreeRect(const GameObject& object);
// Interface elements under the pointer, topmost first: active ray cast targets whose rectangle holds the
// point (canvas coordinates). Used by the pointer-over-interface test and by button presses.
std::vector<GameObject*> RaycastUi(Scene& scene, glm::vec2 canvasPoint);
// Converts a pointer position in pixels of the game's view (origin top-left) to canvas coordinates.
glm::vec2 PointerToCanvas(glm::vec2 pixels, glm::vec2 viewportPixels, glm::vec2 canvasSize);

}  // namespace engine
