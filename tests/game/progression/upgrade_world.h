/*
 * Builds a whole playable scene in its own temporary folder, lets a test step it frame by frame,
 * and reads results back from the live objects and the report file. The constructor first points
 * the save and publisher code at that folder, then creates the scene, wires every object in Build
 * and only then loads it. One record, data, is shared by pointer between the game manager and the
 * worker templates, so a test changes and checks that copy. Lookups such as SiteMarker and
 * WorkerAnim go by child index and therefore depend on the order in which Build makes the
 * children.
 */
#pragma once
// A small but complete yard for the upgrade manager: game manager, interface, crew tiers with real
// worker templates, five stages of site objects, finished buildings, the sale truck and the templates
// it loads by name. Driven through the headless frame loop at 1/60 s.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/nav/nav_agent.h"
#include "engine/render/scene_components.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"
#include "game/progression/upgrade_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace brick::test {

// Sixty frames make one second of game time, so Frames(90) advances 1.5 s.
constexpr float kDt = 1.0f / 60.0f;
// The index is the tier, 0 to 4, in the same order as the parent, list and template arrays below.
// Build uses each string as both the object's name and its tag.
inline const char* const kTierTags[5] = {"WorkerParent", "Worker2Parent", "Worker25Parent", "Worker3Parent",
                                         "Worker4Parent"};

// A record as a player has it mid-game: level 1, no crew, prices and income at their first values.
inline GameData FreshRecord() {
    // Fields not set below keep the values GameData gives itself.
    GameData d;
    d.totalMoney = 0;
    d.workerMoney = 25;
    d.mergeMoney = 25;
    d.income = 1;
    d.incomeMoney = 25;
    d.sellIndex = 1;
    return d;
}

struct WorldOptions {
    bool nav = false;          // a walkable yard, so agents take destinations
    int32_t workerNumber = 0;  // the scene's starting value
};

// It can be neither copied nor moved: the unique_ptr members rule out copying, and the declared
// destructor suppresses the implicit move. The address of data held inside the scene therefore
// stays right for the world's whole life.
class UpgradeWorld {
public:
    // The record is copied in. After construction a test must look at data, since the caller's own
    // record no longer changes.
    explicit UpgradeWorld(const GameData& record, WorldOptions options = {}) : data(record) {
        static int serial = 0;
        // The process id keeps test processes running in parallel apart, and the serial keeps
        // worlds of one process apart: the first ends in _1, the next in _2.
        dir = std::filesystem::temp_directory_path() /
              ("brick_progression_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        // A folder left behind by an earlier process with the same id would otherwise bring old
        // saves and reports into this world.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // These settings are made through static calls, not per world, and come before the scene
        // exists so that nothing is read from or written to another folder.
        SaveManager::SetDataFolder(dir.string());
        // Clears a hold that an earlier test may have left on.
        SaveManager::SetSavesHeld(false);
        engine::PublisherSdk::Get().SetDataFolder(dir.string());
        scene = std::make_unique<engine::Scene>(7);
        if (options.nav) {
            nav = std::make_unique<engine::NavSystem>();
            // A flat square of 60 by 60 centred on the origin, cut into two triangles along one
            // diagonal. The sites and the twelve targets lie inside it; the truck's start at x 40
            // and its end at x -60 lie outside.
            const std::vector<glm::vec3> ground = {{-30, 0, -30}, {30, 0, -30}, {30, 0, 30}, {-30, 0, 30}};
            nav->World().Build(ground, {0, 1, 2, 0, 2, 3}, {});
            // The scene gets a plain pointer while the world keeps ownership, which is why the
            // destructor detaches the system again.
            scene->AddSystem(nav.get());
        }
        // Wiring comes before Load, so the references are already filled when the scene starts up.
        Build(options);
        scene->Load();
    }
    ~UpgradeWorld() {
        if (scene) scene->RemoveSystem(nav.get());
        // The scene goes first, while data, the navigation system and the folder it may use still
        // exist.
        scene.reset();
        SaveManager::SetSavesHeld(false);
        // With an error code remove_all reports a file system error instead of throwing, which
        // matters because an exception leaving a destructor ends the process.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Frame(kDt);
    }
    // Frames until the game time has reached t (seconds since load).
    void RunUntil(double t) {
        while (scene->Time() < t - 1e-6) scene->Frame(kDt);
    }

    // A snapshot of the tier parent's children in child order. It doesn't follow later hires or
    // merges, so take a new one after running frames. TierList gives the game manager's own list,
    // which is kept separately.
    std::vector<engine::GameObject*> Workers(int tier) const {
        std::vector<engine::GameObject*> out;
        const engine::GameObject* p = TierParent(tier);
        for (int i = 0; i < p->ChildCount(); ++i) out.push_back(p->Child(i));
        return out;
    }
    // Tiers count from 0 to 4 and the index isn't checked.
    engine::GameObject* TierParent(int tier) const {
        engine::ObjectRef* parents[5] = {&gm->workersParent, &gm->workers2Parent, &gm->workers25Parent,
                                         &gm->workers3Parent, &gm->workers4Parent};
        return parents[tier]->Get();
    }
    // Returns the live list and not a copy, so a test can also edit it.
    std::vector<engine::ObjectRef>& TierList(int tier) const {
        std::vector<engine::ObjectRef>* lists[5] = {&gm->workersList, &gm->workers2List, &gm->workers25List,
                                                    &gm->workers3List, &gm->workers4List};
        return *lists[tier];
    }
    static brick::WorkerManager& Worker(engine::GameObject* w) { return *w->GetComponent<brick::WorkerManager>(); }
    static engine::Animator& WorkerAnim(engine::GameObject* w) {
        // Goes through Model to Anim, which Build makes as the first child at each level.
        return *w->Child(0)->Child(0)->GetComponent<engine::Animator>();
    }
    // Stages count from 1 to 5, unlike tiers, which start at 0.
    engine::GameObject* Site(int stage) const { return gm->BuildingElements(stage)->Child(0); }
    engine::MeshRenderer& SiteMarker(int stage) const {
        // Child 3 is the marker because Build makes the site and two walls before it.
        return *gm->BuildingElements(stage)->Child(3)->GetComponent<engine::MeshRenderer>();
    }
    engine::Button& SellButton() const { return *um->sellButton->GetComponent<engine::Button>(); }
    std::string StagePicture() const { return stagePicture->GetComponent<engine::Image>()->picture; }
    float ProgressFill() const { return um->slider->GetComponent<engine::Image>()->fillAmount; }

    // The publisher's reports of this world, in order.
    std::vector<nlohmann::json> Reports() const {
        // The file is read afresh on each call, one JSON value per line. If it doesn't exist yet
        // the result is empty; a line that isn't valid JSON throws.
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / "analytics.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    int CountNamed(const std::string& name) const {
        int n = 0;
        scene->ForEachObject([&](const engine::GameObject& o) {
            // Templates live in the same scene as the real objects, and an object queued for
            // destruction is as good as gone, so neither counts.
            if (o.Name() == name && !o.IsAsset() && !o.IsQueuedForDestroy()) ++n;
        });
        return n;
    }

    std::filesystem::path dir;
    GameData data;
    std::unique_ptr<engine::NavSystem> nav;  // outlives the scene
    std::unique_ptr<engine::Scene> scene;
    // These plain pointers lead into objects the scene owns and are valid only as long as it is.
    GameManager* gm = nullptr;
    UpgradeManager* um = nullptr;
    engine::GameObject* canvas = nullptr;
    engine::GameObject* stagePicture = nullptr;
    engine::GameObject* buildingsRoot = nullptr;

private:
    // The position is local to the parent. Calls for the same parent must keep their order, as it
    // decides the child indices used elsewhere.
    engine::GameObject& Make(const std::string& name, engine::GameObject* parent = nullptr,
                             glm::vec3 position = glm::vec3(0.0f)) {
        engine::GameObject& o = scene->CreateObject(name, parent);
        o.SetLocalPosition(position);
        return o;
    }
    engine::Button& PanelButton(const std::string& name, glm::vec3 at) {
        engine::GameObject& o = Make(name, canvas, at);
        o.AddComponent<engine::Animator>().controller = "button";
        return o.AddComponent<engine::Button>();
    }
    void RegisterTemplate(const std::string& name, engine::GameObject& asset) {
        // The resource only refers to the asset object, which the scene owns. The name is the key
        // it is later loaded by.
        scene->GetResources().Register<engine::TemplateAsset>(
            name, std::make_shared<engine::TemplateAsset>(engine::TemplateAsset{engine::ObjectRef(&asset)}));
    }
    engine::Text& Label(engine::GameObject* parent, const std::string& name) {
        return Make(name, parent).AddComponent<engine::Text>();
    }

    void Build(const WorldOptions& options) {
        engine::Scene& s = *scene;
        s.SetExecutionOrder<GameManager>(-1000);
        gm = &Make("GameManager").AddComponent<GameManager>();
        gm->data = &data;
        engine::GameObject& cam = Make("Main Camera", nullptr, {0, 20, -30});
        cam.SetTag("MainCamera");
        cam.AddComponent<engine::Camera>();

        // Interface: 0-2 panel buttons, 3 sell button, 4 progress (Slider, frame, stage picture), 5 the
        // money target, 6 price labels, 7 money group (label at child 1), 8 the upgrade manager itself.
        canvas = &Make("Canvas");
        canvas->SetTag("Canvas");
        canvas->AddComponent<engine::Canvas>();
        engine::Button& hire = PanelButton("HireButton", {120, 100, 0});
        engine::Button& merge = PanelButton("MergeButton", {360, 100, 0});
        engine::Button& income = PanelButton("IncomeButton", {600, 100, 0});
        engine::GameObject& sell = Make("SellButton", canvas, {360, 300, 0});
        sell.AddComponent<engine::Button>();
        sell.SetActive(false);
        engine::GameObject& progress = Make("Progress", canvas, {360, 1200, 0});
        engine::GameObject& slider = Make("Slider", &progress);
        // ProgressFill reads 0.3 until something writes the bar.
        slider.AddComponent<engine::Image>().fillAmount = 0.3f;
        // Holds child index 1, so that the stage picture comes at 2.
        Make("Frame", &progress);
        stagePicture = &Make("StagePicture", &progress, {-250, 0, 0});
        stagePicture->AddComponent<engine::Image>();
        engine::GameObject& targetMoney = Make("TargetMoney", canvas, {80, 1200, 0});
        engine::GameObject& prices = Make("Prices", canvas);
        engine::GameObject& money = Make("Money", canvas, {100, 1200, 0});
        // Takes child 0, which puts the money label at 1.
        Make("Icon", &money);
        engine::Text& moneyLabel = Label(&money, "MoneyLabel");
        engine::GameObject& panel = Make("UpgradePanel", canvas, {5, 40, 0});

        // Crew tiers: parents with their tags, templates with the worker layout.
        engine::ObjectRef* parents[5] = {&gm->workersParent, &gm->workers2Parent, &gm->workers25Parent,
                                         &gm->workers3Parent, &gm->workers4Parent};
        engine::ObjectRef* pres[5] = {&gm->workerPre, &gm->worker2Pre, &gm->worker25Pre, &gm->worker3Pre,
                                      &gm->worker4Pre};
        for (int t = 0; t < 5; ++t) {
            engine::GameObject& parent = Make(std::string(kTierTags[t]));
            parent.SetTag(kTierTags[t]);
            *parents[t] = &parent;
            engine::GameObject& pre = s.CreateAsset("WorkerTier" + std::to_string(t));
            pre.AddComponent<WorkerManager>().data = &data;
            pre.AddComponent<engine::NavAgent>();
            engine::GameObject& model = Make("Model", &pre);
            Make("Anim", &model).AddComponent<engine::Animator>().controller = "worker";
            Make("Smoke", &model).AddComponent<engine::ParticleEffect>().style = "smoke";
            Make("CarryHolder", &pre);
            Make("StackAnchor", &pre, {0, 1.31f, 0.56f});
            *pres[t] = &pre;
        }

        // Five stages: site objects (0 the site with two laid bricks and the point container, 3 the
        // marker mesh), inactive until their level comes.
        for (int st = 1; st <= 5; ++st) {
            engine::GameObject& elements = Make("BuildingElements" + std::to_string(st));
            // The sites stand 4 apart: stage 1 at x -8, stage 3 at 0, stage 5 at 8.
            engine::GameObject& site = Make("Site" + std::to_string(st), &elements, {-12.0f + 4.0f * st, 0, 10});
            site.SetTag("BuildingArea");
            Make("LaidBrick", &site);
            Make("LaidBrick", &site);
            Make("BrickPoints", &site);
            Make("WallA", &elements);
            Make("WallB", &elements);
            Make("Marker", &elements).AddComponent<engine::MeshRenderer>().mesh = "marker";
            elements.SetActive(false);
            gm->BuildingElements(st) = &elements;
        }

        // The upgrade manager and its wiring.
        um = &panel.AddComponent<UpgradeManager>();
        um->manager = gm;
        um->buyWorkerButton = &hire;
        um->mergeButton = &merge;
        um->incomeButton = &income;
        // Targets stand 2 apart in a row, from x -11 for number 1 to x 11 for number 12.
        for (int k = 1; k <= 12; ++k) um->Target(k) = &Make("target" + std::to_string(k), nullptr, {-13.0f + 2.0f * k, 0, -10});
        buildingsRoot = &Make("FinishedBuildings", nullptr, {0, 0, 12});
        for (int st = 1; st <= 5; ++st) {
            engine::GameObject& b = Make("Building" + std::to_string(st), buildingsRoot, {1.5f * st, 0, 0});
            b.SetLocalEulerAngles({0, 30, 0});
            b.SetLocalScale({1, 1.25f, 1});
            Make("Body", &b);
            // Scales multiply down the tree, so the scaffold ends up 0.9 wide and 1.25 high.
            Make("Scaffold", &b).SetLocalScale({0.9f, 1, 0.9f});
            b.SetActive(false);
            um->Building(st) = &b;
        }
        um->buildingManager = &Make("MoneyBurstPlace", nullptr, {0, 0, 10});
        um->sellButton = &sell;
        um->workerMoneyText = &Label(&prices, "WorkerPrice");
        um->mergeMoneyText = &Label(&prices, "MergePrice");
        um->incomeMoneyText = &Label(&prices, "IncomePrice");
        um->totalMoneyText = &moneyLabel;
        um->targetMoney = &targetMoney;
        // Start, stop and end share z -20, so the route is a straight line: 26 units from x 40 to
        // 14, then 74 to -60.
        engine::GameObject& truck = Make("Truck", nullptr, {40, 0, -20});
        truck.SetEulerAngles({0, 90, 0});
        Make("Cab", &truck);
        Make("LoadPoint", &truck, {0, 1.5f, -2});
        um->Truck = &truck;
        um->truckPosition = &Make("TruckStop", nullptr, {14, 0, -20});
        um->truckFinalPosition = &Make("TruckGone", nullptr, {-60, 0, -20});
        um->workerNumber = options.workerNumber;
        um->slider = &slider;

        // Button presses call the actions.
        UpgradeManager* m = um;
        // The lambdas capture a copy of the pointer. Buttons and manager belong to the same scene
        // and go together.
        hire.onClick = [m] { m->BuyWorker(); };
        merge.onClick = [m] { m->Merge(); };
        income.onClick = [m] { m->IncreaseIncome(); };
        sell.GetComponent<engine::Button>()->onClick = [m] { m->Sell(); };

        // Templates loaded by name.
        engine::GameObject& bills = s.CreateAsset("Moneys");
        // Seven bills in a row, x 300 to 420 in steps of 20.
        for (int i = 0; i < 7; ++i) Make("Bill" + std::to_string(i), &bills, {300.0f + 20.0f * i, 640, 0});
        RegisterTemplate("Moneys", bills);
        for (const char* fx : {"DollarbillBlast", "ExplosionRoundFire"}) {
            engine::GameObject& effect = s.CreateAsset(fx);
            auto& p = effect.AddComponent<engine::ParticleEffect>();
            p.playOnStart = true;
            p.oneShot = true;
            p.duration = 2.0f;
            RegisterTemplate(fx, effect);
        }
    }
};

}  // namespace brick::test
