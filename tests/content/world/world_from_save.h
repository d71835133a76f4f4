#pragma once
// A fixture that starts the whole game world from a save's text, in a data folder of its own, with
// the log kept quiet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "tests/scratch_dir.h"

namespace test_support {

// The element of that name under `root`, depth first (the first one found), or null.
inline engine::GameObject* FindNamed(engine::GameObject& root, const std::string& name) {
    if (root.Name() == name) return &root;
    for (int i = 0; i < root.ChildCount(); ++i)
        if (engine::GameObject* found = FindNamed(*root.Child(i), name)) return found;
    return nullptr;
}

class WorldFromSave : public ::testing::Test {
protected:
    explicit WorldFromSave(const std::string& tag) : scratch{tag} {}
    void SetUp() override { engine::SetLogSink([](const std::string&) {}); }
    void TearDown() override {
        world.reset();
        engine::SetLogSink(nullptr);
    }
    content::GameWorld& Start(const std::string& save) {
        world.reset();
        scratch.Reset();
        engine::WriteFileAtomic((scratch / "GameData.txt").string(), save);
        content::WorldOptions o;
        o.dataDir = scratch.String();
        o.audio = audio;
        world = std::make_unique<content::GameWorld>(o);
        return *world;
    }

    ScratchDir scratch;
    engine::AudioDevice* audio = nullptr;  // the device the next Start plays through; null: a silent one
    std::unique_ptr<content::GameWorld> world;
};

}  // namespace test_support
