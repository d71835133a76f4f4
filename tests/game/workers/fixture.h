#pragma once
// A small yard for the crew and site tests: a flat 40 x 40 ground, a truck with bricks on the right
// (x = +7), a building site on the left (x = -7) with its brick points, the interface labels, the
// game manager, five tier parents and five worker templates with the real child layout.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/scene.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/site/brick_manager.h"
#include "game/site/building_manager.h"
#include "game/state/event_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"
#include "game/workers/worker_tier.h"

namespace brick::testing {

constexpr float kDt = 1.0f / 60.0f;
constexpr glm::vec3 kTruck{7.0f, 1.0f, 0.0f};
constexpr glm::vec3 kSite{-7.0f, 0.0f, 0.0f};

struct YardOptions {
    int32_t brickPointIndex = 0;
    int32_t sellIndex = 1;
    int points = 450;
    double totalMoney = 10.0;
    float income = 1.5f;
    // Half extents of the two trigger volumes, the truck's and the site's.
    glm::vec3 truckVolume{1.5f, 1.5f, 4.0f};
    // Around kSite this covers x from -9 to -5 and z from -2.5 to 2.5, which takes in the whole
    // grid of points (x -8 to -6, z -1 to 1).
    glm::vec3 siteVolume{2.0f, 2.0f, 2.5f};
};

class Yard {
public:
    // Systems before the scene: the scene (and its behaviours) goes first.
    engine::NavSystem nav;
    engine::PhysicsSystem physics;
    // The game manager and the worker templates keep pointers to this, so it too has to outlive
    // the scene.
    GameData data;
    engine::Scene scene;

    // The pointers from here on lead into the scene, which owns the objects; none may be used
    // after the yard is gone.
    GameManager* gm = nullptr;
    engine::GameObject* camera = nullptr;
    engine::Text* moneyLabel = nullptr;
    engine::Image* bar = nullptr;
    engine::GameObject* brickArea = nullptr;
    engine::GameObject* brickTemplate = nullptr;
    engine::GameObject* stage = nullptr;  // the site's parent
    engine::GameObject* site = nullptr;
    engine::GameObject* points = nullptr;
    BuildingManager* building = nullptr;
    // Index t belongs to WorkerTier(t + 1), here and in templates.
    engine::GameObject* parents[5] = {};
    engine::GameObject* templates[5] = {};
    std::vector<engine::GameObject*> spots;  // the twelve brick targets in the truck's volume

    explicit Yard(YardOptions o = {}) {
        // Several yards in one process get folders of their own by this number, and several
        // processes by their id.
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("brick_yard_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // The game manager loads the save when the scene loads, so a leftover file would replace
        // the values given in the options.
        std::filesystem::remove_all(dir_);
        SaveManager::SetDataFolder(dir_.string());
        // Drops handlers left by earlier tests before this scene adds its own; they may point to
        // objects that no longer exist.
        EventManager::Reset();

        data.totalMoney = o.totalMoney;
        data.income = o.income;
        data.sellIndex = o.sellIndex;
        data.brickPointIndex = o.brickPointIndex;

        // Ground and physics.
        nav.World().Build({{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}}, {0, 2, 1, 0, 3, 2}, {});
        scene.AddSystem(&physics);
        scene.AddSystem(&nav);
        // The game manager is created last but has to start first, because other behaviours may
        // read its data as they start.
        scene.SetExecutionOrder<GameManager>(-1000);

        // Camera and interface.
        camera = &scene.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        camera->SetPosition({0.0f, 14.0f, 14.0f});
        camera->SetEulerAngles({40.0f, 180.0f, 0.0f});
        auto& canvas = scene.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        // Children are found by their position: the label is child 1 of Panel7, after the icon,
        // and the slider is child 8 of the canvas. Adding or reordering objects here shifts those
        // places.
        for (int i = 0; i < 8; ++i) scene.CreateObject("Panel" + std::to_string(i), &canvas);
        scene.CreateObject("MoneyIcon", canvas.Child(7));
        moneyLabel = &scene.CreateObject("MoneyText", canvas.Child(7)).AddComponent<engine::Text>();
        auto& slider = scene.CreateObject("Slider", &canvas);
        bar = &slider.AddComponent<engine::Image>();
        bar->fillAmount = 0.0f;

        // The truck: a trigger volume with the brick template as child 0.
        brickArea = &scene.CreateObject("Truck");
        brickArea->SetTag("BrickArea");
        brickArea->SetPosition(kTruck);
        auto& areaBox = brickArea->AddComponent<engine::BoxCollider>();
        areaBox.isTrigger = true;
        areaBox.shape.halfExtents = o.truckVolume;
        brickTemplate = &scene.CreateObject("Brick", brickArea);
        brickTemplate->SetLocalPosition({0.6f, 0.5f, 0.0f});
        MakeBrick(*brickTemplate, true);
        for (int k = 0; k < 12; ++k) {
            auto& spot = scene.CreateObject("target" + std::to_string(k + 1));
            // The z values run from -3.3 to 3.3 in steps of 0.6, inside the default volume's half
            // depth of 4.
            spot.SetPosition({7.0f, 0.0f, -3.3f + 0.6f * float(k)});
            spots.push_back(&spot);
        }

        // The building site of stage 1; its parent's child 1 holds the points.
        stage = &scene.CreateObject("BuildingElements1");
        // Has to be created before the points, so that they become child 1 of the stage.
        site = &scene.CreateObject("BuildingSite", stage);
        site->SetTag("BuildingArea");
        site->SetPosition(kSite);
        auto& siteBox = site->AddComponent<engine::BoxCollider>();
        siteBox.isTrigger = true;
        siteBox.shape.halfExtents = o.siteVolume;
        building = &site->AddComponent<BuildingManager>();
        points = &scene.CreateObject("BrickPoints", stage);
        for (int i = 0; i < o.points; ++i) {
            auto& p = scene.CreateObject("p" + std::to_string(i), points);
            p.SetPosition(PointPosition(i));
        }

        // Resources.
        auto& pre = scene.CreateAsset("PRE_Brick");
        MakeBrick(pre, false);
        Register("PRE_Brick", pre);
        auto& money = scene.CreateAsset("money");
        scene.CreateObject("label", &money).AddComponent<engine::Text>().worldSpace = true;
        Register("money", money);

        // Tier parents and worker templates.
        const char* tags[5] = {"WorkerParent", "Worker2Parent", "Worker25Parent", "Worker3Parent", "Worker4Parent"};
        for (int t = 0; t < 5; ++t) {
            parents[t] = &scene.CreateObject(std::string(tags[t]) + "s");
            parents[t]->SetTag(tags[t]);
            templates[t] = &MakeWorkerTemplate(WorkerTier(t + 1));
        }

        // The game manager.
        auto& gmObject = scene.CreateObject("GameManager");
        gm = &gmObject.AddComponent<GameManager>();
        gm->data = &data;
        // Takes the site object itself, not its BuildingManager component.
        gm->buildingManager = site;
        gm->buildingElements1 = stage;
        gm->workersParent = parents[0];
        gm->workers2Parent = parents[1];
        gm->workers25Parent = parents[2];
        gm->workers3Parent = parents[3];
        gm->workers4Parent = parents[4];
        gm->workerPre = templates[0];
        gm->worker2Pre = templates[1];
        gm->worker25Pre = templates[2];
        gm->worker3Pre = templates[3];
        gm->worker4Pre = templates[4];
        gm->speed = 4.0f;
        gm->acceleration = 8.0f;
        gm->animSpeed = 1.0f;
        gm->speedCooldown = 0.0f;

        // Comes after all the wiring, since the behaviours start here and read the fields set
        // above.
        scene.Load();
    }

    // The body runs before the members are destroyed, so the handlers go while their objects still
    // exist. The error code keeps a failed removal from throwing, which in a destructor would end
    // the program.
    ~Yard() {
        EventManager::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static glm::vec3 PointPosition(int i) {
        // 9 x 9 bricks a layer, layer on layer.
        const int layer = i / 81, r = i % 81;
        // Point 100 is in layer 1 with r = 19, so column 1 and row 2: (-7.75, 0.3, -0.5).
        return {-8.0f + 0.25f * float(r % 9), 0.1f + 0.2f * float(layer), -1.0f + 0.25f * float(r / 9)};
    }

    // A worker of a tier (or under `parent` when given), placed as the upgrade panel does: the template
    // gets its targets first, then the copy goes under the tier's parent at a world position.
    engine::GameObject& AddWorker(WorkerTier tier, glm::vec3 position, engine::GameObject* brickTarget,
                                  engine::GameObject* parent = nullptr) {
        // A worker without a tier is copied from the first template, and also goes under the first
        // parent unless another is given.
        const int t = tier == WorkerTier::None ? 0 : int(tier) - 1;
        auto* wm = templates[t]->GetComponent<WorkerManager>();
        // The targets are set on the template itself and stay there until the next call for that
        // tier overwrites them; the copy takes them over.
        wm->buildingTarget = site;
        wm->brickTarget = brickTarget;
        return scene.Instantiate(*templates[t], position, glm::quat(1, 0, 0, 0), parent ? parent : parents[t]);
    }

    // These helpers rely on the child order set in MakeWorkerTemplate: model, holder, anchor, with
    // the body first in the model. They don't check for null, so they take only workers with that
    // layout.
    static WorkerManager& Wm(engine::GameObject& worker) { return *worker.GetComponent<WorkerManager>(); }
    static engine::GameObject& Holder(engine::GameObject& worker) { return *worker.Child(1); }
    static engine::GameObject& Anchor(engine::GameObject& worker) { return *worker.Child(2); }
    static engine::Animator& Anim(engine::GameObject& worker) {
        return *worker.Child(0)->Child(0)->GetComponent<engine::Animator>();
    }
    static engine::NavAgent& Agent(engine::GameObject& worker) { return *worker.GetComponent<engine::NavAgent>(); }

    // Frames of 1/60 s until `seconds` have passed, calling `each` after every frame; stops early when
    // `each` returns true.
    void Run(float seconds, const std::function<bool()>& each = {}) {
        // The half rounds to the nearest frame count: 0.5 s gives 30 frames even if the division
        // lands just under 30, where cutting off would give 29.
        const int frames = int(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) {
            scene.Frame(kDt);
            // Calling an empty std::function throws, so the default argument is tested first.
            if (each && each()) return;
        }
    }

private:
    // The truck's brick is made as moving and the PRE_Brick asset as not moving; all else about
    // them is the same.
    void MakeBrick(engine::GameObject& b, bool moving) {
        b.SetTag("Brick");
        auto& box = b.AddComponent<engine::BoxCollider>();
        box.isMoving = moving;
        box.shape.halfExtents = {0.2f, 0.08f, 0.1f};
        b.AddComponent<BrickManager>();
        scene.CreateObject("model", &b).AddComponent<engine::MeshRenderer>().mesh = "brick";
    }

    void Register(const std::string& name, engine::GameObject& asset) {
        auto t = std::make_shared<engine::TemplateAsset>();
        // The asset only points to the object, which stays the scene's, so sharing the asset
        // doesn't prolong the object's life.
        t->object = &asset;
        scene.GetResources().Register<engine::TemplateAsset>(name, t);
    }

    engine::GameObject& MakeWorkerTemplate(WorkerTier tier) {
        auto& w = scene.CreateAsset("Worker" + std::to_string(int(tier)));
        w.AddComponent<engine::NavAgent>().params.radius = 0.4f;
        auto& capsule = w.AddComponent<engine::CapsuleCollider>();
        capsule.isMoving = true;
        // Half of the height of 1.8, so the capsule stands on the worker's origin instead of being
        // half sunk into the ground.
        capsule.shape.center = {0.0f, 0.9f, 0.0f};
        capsule.shape.radius = 0.4f;
        capsule.shape.height = 1.8f;
        w.AddComponent<WorkerManager>().data = &data;
        auto& model = scene.CreateObject("model", &w);
        scene.CreateObject("body", &model).AddComponent<engine::Animator>().controller = "worker";
        scene.CreateObject("smoke", &model).AddComponent<engine::ParticleEffect>().style = "smoke";
        scene.CreateObject("holder", &w);
        auto& anchor = scene.CreateObject("anchor", &w);
        const WorkerTierInfo& info = TierInfo(tier);
        anchor.SetLocalPosition(info.anchorRest);
        // Only tiers that load by slot get children under the anchor, one for each brick of a full
        // load.
        if (info.slotLoading)
            for (int i = 0; i < info.load; ++i) {
                auto& slot = scene.CreateObject("slot" + std::to_string(i), &anchor);
                // Slots fill layers of 3 x 3, centred on the anchor: slot 14 is at x = 0.25, y =
                // 0.2 (second layer) and z = 0.
                slot.SetLocalPosition({0.25f * float(i % 3 - 1), 0.2f * float(i / 9), 0.25f * float((i / 3) % 3 - 1)});
            }
        return w;
    }

    std::filesystem::path dir_;
};

}  // namespace brick::testing
