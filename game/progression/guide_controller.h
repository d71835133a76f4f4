#pragma once
// The guided start: after the tap hint has taught tapping, a pointing hand shows a new player the
// upgrade panel one button at a time: HIRE the first time a hire is affordable, MERGE when three
// workers of a tier stand and a merge is affordable, then INCOME. A step ends when the player does
// it, and a player who does it before its turn never sees it. The progress is kept in its own small
// file beside the save ("guide.json"), so it survives restarts and never comes back; the save itself
// is not touched. A game that was already under way when this file first appeared is guided no more.
// Only the interface's look changes here: the buttons stay the upgrade manager's.
#include <array>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace brick {

class GameManager;
struct GameData;

class GuideController : public engine::Cloneable<GuideController> {
public:
    enum class Step { Hire, Merge, Income, Done };
    static constexpr const char* kFileName = "guide.json";

    GameManager* manager = nullptr;
    std::array<engine::Ref<engine::Button>, 3> buttons;  // hire, merge, income
    engine::ObjectRef tapTapTap;  // the first-use hint: the guide waits while it shows...
    float patience = 6.0f;        // ...unless the step's button has been ready this long
    engine::ObjectRef pointer;    // the hand and its line: child 0 the hand, child 1 the line (a Text)
    float glideRate = 9.0f;       // per second: how fast the hand moves to the next button

    void OnStart() override;
    void OnFrame() override;

    // The step the guide is at (the first one not done), and whether its hand shows now.
    Step Current() const;
    bool Showing() const { return showing_; }

    // The progress file's text: {"hire":true,"merge":false,"income":false}. A missing field reads as
    // not done; a text that is no such object reads as nothing.
    static std::string Serialize(const std::array<bool, 3>& done);
    static std::optional<std::array<bool, 3>> Parse(const std::string& text);
    static std::string FilePath();

private:
    void Load(const GameData& d);
    void Save() const;
    bool Ready(Step step) const;
    std::array<bool, 3> done_{};
    std::array<float, 3> lastPrice_{};
    float waited_ = 0.0f;
    bool showing_ = false;
    glm::vec2 at_{0.0f};
    glm::vec3 handRest_{0.0f};
    bool placed_ = false;
    Step shownStep_ = Step::Done;
};

}  // namespace brick
