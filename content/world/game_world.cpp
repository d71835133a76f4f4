#include "content/world/game_world.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio_component.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/platform/late_file.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/sdk/sdk.h"
#include "game/progression/action_feedback_controller.h"
#include "game/progression/collect_feedback_controller.h"
#include "game/progression/offline_manager.h"
#include "game/progression/upgrade_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "content/world/away_card.h"
#include "content/world/scene_builder.h"

namespace content {

namespace {

constexpr const char* kMusicClip = "MusicLoop";

std::string ClipPath(const std::string& assetDir, const std::string& name) { return assetDir + "/audio/" + name + ".wav"; }

}  // namespace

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
    haptics_ = std::make_unique<engine::HapticsSystem>(options.haptics);
    scene_->AddSystem(haptics_.get());
    brick::SaveManager::SetDataFolder(options.dataDir);
    brick::SaveManager::SetWriter(options.saveWriter, options.foldSaves);
    brick::SaveManager::SetSavesHeld(false);
    engine::PublisherSdk::Get().SetDataFolder(options.dataDir);
    LoadInitialValues(options.assetDir + "/initial_values.json", data_);
    Build();
    SetScreen(engine::FitScreen({720, 1280}));
}

void GameWorld::SetScreen(const engine::ScreenLayout& screen) {
    screen_ = screen;
    input_->SetViewport(glm::vec2(float(screen.view.z), float(screen.view.w)));
    if (engine::GameObject* canvas = ui_.canvas.Get()) engine::LayoutCanvas(*canvas, screen);
}

GameWorld::~GameWorld() {
    scene_.reset();  // behaviours first: they may still talk to the systems when they go
    brick::SaveManager::SetWriter(nullptr);  // waits for the saves still on their way
}

void GameWorld::Frame(float dt) {
    engine::PublisherSdk::Get().SetTime(scene_->Time() + double(dt));  // reports carry the frame's game time
    scene_->Frame(dt);
}

void GameWorld::Leave() {
    if (brick::GameManager::instance) brick::GameManager::instance->SaveOnLeave();
    // After the save, so the session names the record the save now holds.
    if (auto* o = offline_.Get()) o->Leave();
}

void GameWorld::Return() {
    if (auto* o = offline_.Get()) o->Return();
}

brick::OfflineManager& GameWorld::Offline() { return *offline_.Get(); }

std::shared_ptr<engine::AudioClip> GameWorld::Music(bool fetch) { return LateClip(kMusicClip, fetch); }

std::shared_ptr<engine::AudioClip> GameWorld::LateClip(const std::string& name, bool fetch) {
    engine::Resources& resources = scene_->GetResources();
    if (auto clip = resources.Load<engine::AudioClip>(name)) return clip;
    const std::string path = ClipPath(options_.assetDir, name);
    // A file that could not be read is not read again: one log line (LoadWav's) is enough.
    if (engine::LateFileAt(path, fetch) != engine::LateFile::Here || !lateClipsRead_.insert(name).second) return nullptr;
    auto clip = audio_->device->LoadWav(path);
    if (clip) resources.Register<engine::AudioClip>(name, clip);
    return clip;
}

void GameWorld::Build() {
    engine::Scene& s = *scene_;
    // The game manager's creation hook runs before every other: it loads the record they all read.
    s.SetExecutionOrder<brick::GameManager>(-1000);
    // Right after it the time away is paid, before anything else reads the record.
    s.SetExecutionOrder<brick::OfflineManager>(-999);
    const NavigationInput nav = BuildScene(s, data_, options_.assetDir, ui_, options_.drawn);
    BuildOffline();
    // The clips, loaded by name at the moment of use; the music too where it is here already (Music).
    for (const char* clip : {"BrickSound", "BuildingJumpSound", "CompleteSound", "CashSound", "ButtonSound",
                             "PurchaseSound", "RefusedSound", "MergeSound"})
        if (auto c = audio_->device->LoadWav(ClipPath(options_.assetDir, clip)))
            s.GetResources().Register<engine::AudioClip>(clip, c);
    LateClip(kMusicClip, false);
    // The mesh is ready before any agent is placed (agents join it when the scene loads): the one baked
    // at build time from these assets, or built now when they have changed since (or it is missing).
    const std::string baked = options_.assetDir + "/" + kBakedNavMeshFile;
    if (!engine::FileExists(baked) || !nav_->World().LoadMeshFile(baked, NavigationInputKey(options_.assetDir))) {
        engine::Log("the navigation mesh {} is missing or out of date; building it", baked);
        nav_->World().Build(nav.groundVerts, nav.groundTris, nav.obstacles, nav.settings);
    }
}

void GameWorld::BuildOffline() {
    engine::Scene& s = *scene_;
    auto& offline = s.CreateObject("OfflineManager").AddComponent<brick::OfflineManager>();
    offline_ = &offline;
    offline.clock = options_.clock;
    offline.showCard = options_.showAwayCard;
    offline.assumedAwaySeconds = options_.assumedAwaySeconds;
    if (engine::GameObject* canvas = ui_.canvas.Get()) {
        const AwayCard card = BuildAwayCard(s, *canvas, options_.assetDir, options_.drawn);
        offline.card = card.root;
        offline.cardTime = card.time;
        offline.cardBricks = card.bricks;
        offline.cardMoney = card.money;
        offline.cardNote = card.note;
        const engine::Ref<brick::OfflineManager> ref = &offline;
        if (engine::GameObject* collect = card.collect.Get()) {
            collect->GetComponent<engine::Button>()->onClick = [ref] {
                if (auto* o = ref.Get()) o->Collect();
            };
            // Its press is heard as the panel's are.
            if (engine::GameObject* fo = s.FindAny("Feedback"))
                if (auto* heard = fo->GetComponent<brick::ActionFeedbackController>())
                    heard->buttons.push_back(collect->GetComponent<engine::Button>());
        }
    }
    // A payout in the middle of a run shows at once on the panel the upgrade manager owns.
    if (engine::GameObject* panel = s.FindAny("UpgradePanel"))
        if (auto* um = panel->GetComponent<brick::UpgradeManager>()) {
            offline.moneyDisplay = um->targetMoney;
            offline.totalMoneyText = um->totalMoneyText;
            for (int k = 0; k < 12; ++k) offline.brickTargets[size_t(k)] = um->Target(k + 1);
            if (engine::GameObject* slider = um->slider.Get()) offline.progressBar = slider->GetComponent<engine::Image>();
            // Collected, the money flies to the label and counts up there.
            s.SetExecutionOrder<brick::CollectFeedbackController>(900);
            auto& collect = s.CreateObject("CollectFeedback").AddComponent<brick::CollectFeedbackController>();
            collect.manager = um->manager.Get();
            collect.offline = &offline;
            collect.totalMoneyText = um->totalMoneyText;
            collect.canvas = ui_.canvas;
            collect.cardMoney = offline.cardMoney ? &offline.cardMoney->Object() : nullptr;
            collect.coin = um->targetMoney;
            collect.card = offline.card && offline.card->ChildCount() > 0 ? offline.card->Child(0) : nullptr;
            collect.sellButton = um->sellButton;
            if (engine::GameObject* so = s.FindAny("SoundManager"))
                collect.sound = so->GetComponent<engine::AudioSourceComponent>();
        }
}

}  // namespace content
