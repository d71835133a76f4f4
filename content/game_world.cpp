#include "content/game_world.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio_component.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/sdk/sdk.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace content {

bool GameWorld::LoadInitialValues(const std::string& path, brick::GameData& data) {
    // The same reader as the save file: the authored values are a save file with comments.
    auto text = engine::ReadWholeFile(path);
    if (!text) {
        engine::Log("initial values {} missing; starting from zeros", path);
        return false;
    }
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_object()) j.erase("comment");
    if (j.is_discarded() || !brick::SaveManager::Parse(j.dump(), data)) {
        engine::Log("initial values {} are damaged; starting from zeros", path);
        return false;
    }
    return true;
}

GameWorld::GameWorld(const WorldOptions& options) : options_(options) {
    scene_ = std::make_unique<engine::Scene>(options.seed);
    nav_ = std::make_unique<engine::NavSystem>();
    physics_ = std::make_unique<engine::PhysicsSystem>();
    input_ = std::make_unique<engine::Input>();
    if (!options.audio) silent_ = engine::AudioDevice::CreateNull();
    audio_ = std::make_unique<engine::AudioSystem>(options.audio ? options.audio : silent_.get());
    scene_->AddSystem(input_.get());
    scene_->AddSystem(physics_.get());
    scene_->AddSystem(nav_.get());
    scene_->AddSystem(audio_.get());
    brick::SaveManager::SetDataFolder(options.dataDir);
    brick::SaveManager::SetSavesHeld(false);
    engine::PublisherSdk::Get().SetDataFolder(options.dataDir);
    LoadInitialValues(options.assetDir + "/initial_values.json", data_);
    Build();
}

GameWorld::~GameWorld() {
    scene_.reset();  // behaviours first: they may still talk to the systems when they go
}

void GameWorld::Leave() {
    if (brick::GameManager::instance) brick::GameManager::instance->SaveOnLeave();
}

void GameWorld::Build() {
    engine::Scene& s = *scene_;
    s.SetExecutionOrder<brick::GameManager>(-1000);
    auto& gm = s.CreateObject("GameManager").AddComponent<brick::GameManager>();
    gm.data = &data_;
}

}  // namespace content
