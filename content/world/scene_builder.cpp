#include "content/world/scene_builder.h"
#include "engine/core/portable_math.h"

#include <array>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "content/art/blueprint.h"
#include "content/art/building_models.h"
#include "content/art/json_util.h"
#include "content/art/models.h"
#include "content/art/pictures.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_component.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/render/scene_components.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"
#include "game/input/camera_movement.h"
#include "game/input/input_controller.h"
#include "game/input/sound_manager.h"
#include "game/input/tap_feedback_controller.h"
#include "game/progression/completion_feedback_controller.h"
#include "game/progression/guide_controller.h"
#include "game/progression/panel_feedback_controller.h"
#include "game/progression/site_rise_controller.h"
#include "game/progression/action_feedback_controller.h"
#include "game/progression/upgrade_manager.h"
#include "game/site/brick_manager.h"
#include "game/site/building_manager.h"
#include "game/site/side_wall_manager.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/view/batch_groups.h"
#include "game/view/camera_framing.h"
#include "game/workers/worker_manager.h"

namespace content {

namespace {

using engine::GameObject;
using nlohmann::json;

constexpr const char* kTierTags[5] = {"WorkerParent", "Worker2Parent", "Worker25Parent", "Worker3Parent",
                                      "Worker4Parent"};
constexpr int kSlots[5] = {0, 0, 9, 18, 27};

glm::vec3 V3(const json& j, const char* key, glm::vec3 fallback) { return ReadVec3(j, key, fallback); }

class Builder {
public:
    Builder(engine::Scene& s, brick::GameData& d, std::string assets, UiHandles& ui, bool drawn)
        : s_(s), data_(d), assets_(std::move(assets)), ui_(ui), drawn_(drawn) {
        layout_ = ReadJsonFile(assets_ + "/layout.json");
        if (!layout_.is_object()) layout_ = json::object();
        art_ = LoadArtConfig(assets_ + "/blueprints");
    }

    NavigationInput Navigation() const {
        // 1. Walkable ground: the yard rectangle. 2. Obstacles: the truck, as big as its model (buildings
        // are walked up to from the front, never around). 3. Agents keep the workers' radius from them.
        NavigationInput nav;
        const json g = L("ground");
        glm::vec2 half{22.0f, 26.0f};
        if (auto it = g.find("size"); it != g.end()) half = 0.5f * ReadVec2(*it, 2.0f * half);
        nav.groundVerts = {{-half.x, 0, -half.y}, {half.x, 0, -half.y}, {half.x, 0, half.y}, {-half.x, 0, half.y}};
        nav.groundTris = {0, 2, 1, 0, 3, 2};
        engine::NavBox truck;
        truck.center = truck_obj_->Position() + glm::vec3(0, 1, 0);
        truck.halfExtents = {0.5f * art_.truckLength, 1.0f, 0.5f * art_.truckWidth};
        truck.yawDegrees = truck_obj_->EulerAngles().y;
        nav.obstacles.push_back(truck);
        nav.settings.agentRadius = ReadFloat(L("workers"), "radius", 0.45f);
        return nav;
    }

    void Build() {
        // 1. Resources the scene names: meshes, pictures, clips (the pictures only for drawing).
        Meshes();
        if (drawn_) Pictures();
        // 2. The world: camera, ground, props, truck, brick area, targets, side walls.
        World();
        // 3. The crew's parents and templates.
        Crew();
        // 4. The five stages and their finished buildings.
        Stages();
        // 5. Templates loaded by name at run time.
        Templates();
        // 6. Interface, then the managers that tie everything together.
        Interface();
        Managers();
    }

private:
    json L(const char* key) const {
        auto it = layout_.find(key);
        return it != layout_.end() && it->is_object() ? *it : json::object();
    }

    void Mesh(const std::string& name, MeshData mesh) {
        mesh.name = name;
        s_.GetResources().Register<engine::MeshData>(name, std::make_shared<engine::MeshData>(std::move(mesh)));
    }
    void Pic(const std::string& name, const Image& img) {
        auto p = std::make_shared<engine::Picture>();
        p->width = img.width;
        p->height = img.height;
        p->rgba = img.rgba;
        s_.GetResources().Register<engine::Picture>(name, p);
    }

    GameObject& Obj(const std::string& name, GameObject* parent = nullptr, glm::vec3 local = glm::vec3(0)) {
        GameObject& o = s_.CreateObject(name, parent);
        o.SetLocalPosition(local);
        return o;
    }
    GameObject& Model(const std::string& name, const std::string& mesh, GameObject* parent, glm::vec3 local = {}) {
        GameObject& o = Obj(name, parent, local);
        o.AddComponent<engine::MeshRenderer>().mesh = mesh;
        return o;
    }

    void Meshes() {
        // The truck's and the workers' models also give sizes the scene needs (the load point, the
        // colliders), and the blueprints its sites: made either way. The meshes only for drawing.
        truck_ = BuildTruck(art_);
        for (int t = 1; t <= 5; ++t) workers_[size_t(t - 1)] = BuildWorker(art_, t);
        for (int st = 1; st <= 5; ++st) blueprints_[size_t(st - 1)] = LoadBlueprint(assets_ + "/blueprints", st);
        if (!drawn_) return;
        Mesh("ground", BuildGround(art_));
        Mesh("brick", BuildBrick(art_));
        Mesh("truck_body", truck_.body);
        Mesh("truck_bricks", truck_.brickStack);
        Mesh("cone", BuildTrafficCone(art_));
        Mesh("pallet", BuildPallet(art_));
        Mesh("fence", BuildFence(art_));
        Mesh("bill", BuildBill(art_));
        Mesh("coin", BuildCoin(art_));
        for (int t = 1; t <= 5; ++t) {
            const WorkerModel& w = workers_[size_t(t - 1)];
            const std::string p = "worker" + std::to_string(t) + "_";
            Mesh(p + "body", w.body.mesh);
            Mesh(p + "head", w.head.mesh);
            Mesh(p + "hat", w.hat.mesh);
            Mesh(p + "arm_l", w.leftArm.mesh);
            Mesh(p + "arm_r", w.rightArm.mesh);
            Mesh(p + "leg_l", w.leftLeg.mesh);
            Mesh(p + "leg_r", w.rightLeg.mesh);
        }
        for (int st = 1; st <= 5; ++st) {
            const Blueprint& b = blueprints_[size_t(st - 1)];
            const BrickLayout layout = BuildBrickLayout(b);
            const std::string p = "stage" + std::to_string(st) + "_";
            Mesh(p + "finished", BuildFinishedBuilding(b, art_));
            Mesh(p + "foundation", BuildFoundation(b, art_));
            Mesh(p + "scaffolding", BuildScaffolding(b, layout, art_));
        }
    }

    void Pictures() {
        for (int st = 1; st <= 5; ++st)
            Pic(brick::StagePictureName(st), StagePicture(blueprints_[size_t(st - 1)], art_));
        Pic("icon_hire", HireIcon(art_));
        Pic("icon_merge", MergeIcon(art_));
        Pic("icon_income", IncomeIcon(art_));
        Pic("icon_settings", SettingsIcon(art_));
        Pic("icon_hand", HandIcon(art_));
        Pic("icon_coin", CoinIcon(art_));
        Pic("icon_flame", FlameIcon(art_));
    }

    void World() {
        // The camera orbits its target at the distance the drag keeps: placed on that orbit from the start.
        const json cam = L("camera");
        camTarget_ = &Obj("CameraTarget", nullptr, V3(cam, "target", {0, 1.5f, 0}));
        GameObject& camera = Obj("Main Camera");
        camera.SetTag("MainCamera");
        auto& c = camera.AddComponent<engine::Camera>();
        c.fovYDegrees = ReadFloat(cam, "fov", 34.0f);
        camera.SetEulerAngles({ReadFloat(cam, "pitch", 40.0f), ReadFloat(cam, "yaw", 0.0f) + 180.0f, 0.0f});
        camera.SetPosition(camTarget_->Position());
        camera.Translate({0, 0, -ReadFloat(cam, "distance", 40.0f)}, engine::Space::Self);
        camera_ = &camera;
        ui_.camera = &camera;

        Model("Ground", "ground", nullptr);
        if (auto it = layout_.find("props"); it != layout_.end() && it->is_array())
            for (const auto& p : *it) {
                const std::string kind = ReadString(p, "kind", "cone");
                GameObject& o = Model("Prop", kind, nullptr, V3(p, "position", {0, 0, 0}));
                o.SetEulerAngles({0, ReadFloat(p, "yaw", 0), 0});
            }

        // Truck: child 0 the model, child 1 the load point a finished building rides on.
        const json tr = L("truck");
        truck_obj_ = &Obj("Truck", nullptr, V3(tr, "position", {-1.5f, 0, 9.5f}));
        truck_obj_->SetEulerAngles({0, ReadFloat(tr, "yaw", 0), 0});
        GameObject& model = Model("TruckModel", "truck_body", truck_obj_);
        Model("TruckBricks", "truck_bricks", &model);
        Obj("LoadPoint", truck_obj_, truck_.bedLoadPoint);

        // Brick area: the trigger volume around the truck's load, its child 0 the brick template.
        const json ba = L("brickArea");
        GameObject& area = Obj("BrickArea", nullptr, V3(ba, "position", {-1.5f, 0, 9.5f}));
        area.SetEulerAngles({0, ReadFloat(ba, "yaw", 0), 0});
        area.SetTag("BrickArea");
        auto& trig = area.AddComponent<engine::BoxCollider>();
        trig.isTrigger = true;
        trig.shape.center = V3(ba, "triggerCenter", {0, 1.2f, 0});
        trig.shape.halfExtents = V3(ba, "triggerHalfExtents", {3.4f, 1.6f, 2.4f});
        GameObject& brick = Obj("Brick", &area, V3(ba, "brickLocal", {0, 1.55f, 0}));
        MakeBrick(brick, /*moving=*/true);

        // Twelve brick targets along the truck's side.
        const json bt = L("brickTargets");
        const glm::vec3 first = V3(bt, "first", {-4.3f, 0, 7.6f}), last = V3(bt, "last", {0.9f, 0, 7.6f});
        for (int k = 0; k < 12; ++k)
            targets_[size_t(k)] = &Obj("target" + std::to_string(k + 1), nullptr, glm::mix(first, last, float(k) / 11.0f));

        // Side walls square the bricks that touch them.
        if (auto it = layout_.find("sideWalls"); it != layout_.end() && it->is_array())
            for (const auto& w : *it) {
                GameObject& o = Obj("SideWall", nullptr, V3(w, "center", {0, 1, 0}));
                auto& box = o.AddComponent<engine::BoxCollider>();
                box.isTrigger = true;
                box.shape.halfExtents = V3(w, "halfExtents", {0.3f, 1, 6});
                o.AddComponent<brick::SideWallManager>();
            }
    }

    // A brick: collider, the arrival behaviour, tag "Brick", the model on a child.
    void MakeBrick(GameObject& brick, bool moving) {
        brick.SetTag("Brick");
        auto& box = brick.AddComponent<engine::BoxCollider>();
        box.shape.halfExtents = {0.25f, 0.125f, 0.125f};
        box.isMoving = moving;
        brick.AddComponent<brick::BrickManager>();
        GameObject& m = Model("BrickModel", "brick", &brick);
        m.GetComponent<engine::MeshRenderer>()->batchGroup = brick::kBrickBatchGroup;
    }

    void Crew() {
        const json wl = L("workers");
        for (int t = 0; t < 5; ++t) {
            GameObject& parent = Obj(std::string("Workers") + std::to_string(t + 1));
            parent.SetTag(kTierTags[t]);
            parents_[size_t(t)] = &parent;
            // Template: an asset, so it never runs hooks and is never found.
            const WorkerModel& wm = workers_[size_t(t)];
            GameObject& w = s_.CreateAsset(std::string("Worker") + std::to_string(t + 1));
            auto& agent = w.AddComponent<engine::NavAgent>();
            agent.params.radius = ReadFloat(wl, "radius", 0.45f);
            agent.params.height = wm.height;
            agent.params.stoppingDistance = ReadFloat(wl, "stoppingDistance", 0.2f);
            auto& body = w.AddComponent<engine::CapsuleCollider>();
            body.isMoving = true;
            body.shape.radius = std::max(0.3f, wm.radius);
            body.shape.height = wm.height;
            body.shape.center = {0, wm.height * 0.5f, 0};
            auto& mgr = w.AddComponent<brick::WorkerManager>();
            mgr.data = &data_;
            // child 0: the model; its child 0 the rig with the animator, its child 1 the smoke.
            GameObject& model = Obj("Model", &w);
            GameObject& rig = Obj("Rig", &model);
            rig.AddComponent<engine::Animator>().controller = "worker";
            const std::string p = "worker" + std::to_string(t + 1) + "_";
            Model("body", p + "body", &rig, wm.body.pivot);
            Model("head", p + "head", &rig, wm.head.pivot);
            Model("hat", p + "hat", &rig, wm.hat.pivot);
            Model("arm_l", p + "arm_l", &rig, wm.leftArm.pivot);
            Model("arm_r", p + "arm_r", &rig, wm.rightArm.pivot);
            Model("leg_l", p + "leg_l", &rig, wm.leftLeg.pivot);
            Model("leg_r", p + "leg_r", &rig, wm.rightLeg.pivot);
            GameObject& smoke = Obj("Smoke", &model, {0, 0.1f, -0.3f});
            auto& fx = smoke.AddComponent<engine::ParticleEffect>();
            fx.style = "smoke";
            fx.rate = 14.0f;
            // child 1: the carry holder; child 2: the stack anchor with its slot markers.
            Obj("CarryHolder", &w);
            const glm::vec3 rest = t == 0 ? glm::vec3(0, 0.518f, 0.641f) : glm::vec3(0, 1.31f, 0.56f);
            GameObject& anchor = Obj("StackAnchor", &w, rest);
            // Slots: rows of three bricks across the chest, layers upward, in loading order.
            for (int i = 0; i < kSlots[t]; ++i) {
                const int layer = i / 3, col = i % 3;
                Obj("Slot" + std::to_string(i), &anchor, {(float(col) - 1.0f) * 0.27f, 0.26f * float(layer), 0});
            }
            templates_[size_t(t)] = &w;
        }
    }

    void Stages() {
        const json bl = L("building");
        const glm::vec3 center = V3(bl, "center", {0.8f, 0, -8.0f});
        const float gap = ReadFloat(bl, "frontGap", 0.9f), margin = ReadFloat(bl, "triggerMargin", 1.6f);
        for (int st = 1; st <= 5; ++st) {
            const Blueprint& b = blueprints_[size_t(st - 1)];
            // Footprint bounds, building space.
            glm::vec3 lo(1e9f), hi(-1e9f);
            for (const Box& box : FootprintBoxes(b)) {
                lo = glm::min(lo, box.min);
                hi = glm::max(hi, box.max);
            }
            if (lo.x > hi.x) lo = hi = glm::vec3(0);
            // The site objects, inactive until their stage is shown.
            GameObject& el = Obj("BuildingElements" + std::to_string(st), nullptr, center);
            el.SetActive(false);
            elements_[size_t(st - 1)] = &el;
            // child 0: the building site, at the front of the footprint so workers can walk up to it;
            // its volume covers the whole footprint and a margin.
            const glm::vec3 front(0.5f * (lo.x + hi.x), 0, hi.z + gap);
            GameObject& site = Obj("BuildingArea", &el, front);
            site.SetTag("BuildingArea");
            auto& trig = site.AddComponent<engine::BoxCollider>();
            trig.isTrigger = true;
            const glm::vec3 fc(0.5f * (lo.x + hi.x), 1.5f, 0.5f * (lo.z + hi.z));
            trig.shape.center = fc - front;
            trig.shape.halfExtents = {0.5f * (hi.x - lo.x) + margin, 1.5f, 0.5f * (hi.z - lo.z) + margin};
            site.AddComponent<brick::BuildingManager>();
            // child 1: the brick points, in laying order.
            GameObject& points = Obj("BrickPoints", &el);
            const auto pts = BuildBrickPoints(b);
            for (size_t i = 0; i < pts.size(); ++i) Obj("P" + std::to_string(i), &points, pts[i]);
            // child 2: the foundation slab; child 3: the scaffolding, hidden when the building is complete.
            Model("Foundation", "stage" + std::to_string(st) + "_foundation", &el);
            Model("Scaffolding", "stage" + std::to_string(st) + "_scaffolding", &el);
            // The finished building: child 0 the model, child 1 the slab that shrinks away when it jumps.
            GameObject& fin = Obj("Building" + std::to_string(st), nullptr, center);
            Model("Model", "stage" + std::to_string(st) + "_finished", &fin);
            Model("Slab", "stage" + std::to_string(st) + "_foundation", &fin);
            fin.SetActive(false);
            finished_[size_t(st - 1)] = &fin;
        }
        const json sale = L("sale");
        truckPosition_ = &Obj("TruckPosition", nullptr, V3(sale, "truckPosition", {0.8f, 0, -1.2f}));
        truckFinal_ = &Obj("TruckFinalPosition", nullptr, V3(sale, "truckFinalPosition", {34, 0, -1.2f}));
        const glm::vec3 burst = V3(sale, "moneyBurstFrom", center);
        // The burst goes off 7 above and (-2, -3) off this point: above the building's middle.
        burstPoint_ = &Obj("MoneyBurstPoint", nullptr, burst + glm::vec3(2, 0, 3));
        buildingPosition_ = &Obj("BuildingPosition", nullptr, center);
    }

    void Templates() {
        auto reg = [&](const std::string& name, GameObject& o) {
            auto t = std::make_shared<engine::TemplateAsset>();
            t->object = &o;
            s_.GetResources().Register<engine::TemplateAsset>(name, t);
        };
        // "PRE_Brick": the restored brick, static scenery from the start.
        GameObject& pre = s_.CreateAsset("PRE_Brick");
        MakeBrick(pre, /*moving=*/false);
        reg("PRE_Brick", pre);
        // "money": the popup, a world label on child 0.
        GameObject& money = s_.CreateAsset("money");
        GameObject& label = Obj("Label", &money);
        auto& text = label.AddComponent<engine::Text>();
        text.worldSpace = true;
        text.fontSize = 64.0f;
        text.color = {1, 1, 1, 1};
        text.outline = {0.12f, 0.1f, 0.18f, 1};
        reg("money", money);
        // "Moneys": seven bills in a ring around the middle of the screen. The ring is anchored to the
        // safe area's middle, whatever the canvas; no wider than the coin they fly to, so the pile
        // they make there never covers the number beside it.
        GameObject& moneys = s_.CreateAsset("Moneys");
        {
            auto& r = moneys.AddComponent<engine::UiRect>();
            r.size = {0, 0};
            r.anchored = true;
            r.anchor = {0.5f, 0.5f};
        }
        for (int i = 0; i < 7; ++i) {
            const float a = float(i) / 7.0f * 6.2831853f;
            GameObject& bill = Obj("Bill" + std::to_string(i), &moneys,
                                   {150.0f * engine::Cos(a), -20.0f + 110.0f * engine::Sin(a), 0});
            bill.SetLocalEulerAngles({0, 0, -25.0f + 8.0f * float(i)});
            auto& r = bill.AddComponent<engine::UiRect>();
            r.size = {96, 52};
            auto& img = bill.AddComponent<engine::Image>();
            img.picture = "bill";
            img.color = art_.billColor;
            img.cornerRadius = 8;
        }
        reg("Moneys", moneys);
        // The one-shot effects: each plays once and removes itself.
        auto effect = [&](const std::string& name, const std::string& style, float duration, float rate) {
            GameObject& o = s_.CreateAsset(name);
            auto& fx = o.AddComponent<engine::ParticleEffect>();
            fx.style = style;
            fx.duration = duration;
            fx.rate = rate;
            fx.playOnStart = fx.oneShot = true;
            reg(name, o);
        };
        effect("DollarbillBlast", "bills", 1.6f, 60);
        // The finished building's burst: confetti over the roof, dust at its foot.
        effect("Confetti", "confetti", 2.4f, 90);
        effect("ExplosionRoundFire", "fire", 1.0f, 90);
    }

    // An interface element at a local offset from its parent; top-level groups are anchored to the canvas.
    GameObject& Ui(const std::string& name, GameObject* parent, glm::vec2 local, glm::vec2 size) {
        GameObject& o = Obj(name, parent, {local.x, local.y, 0});
        o.AddComponent<engine::UiRect>().size = size;
        return o;
    }
    GameObject& Group(const std::string& name, GameObject& canvas, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
        GameObject& o = Ui(name, &canvas, offset, size);
        auto* r = o.GetComponent<engine::UiRect>();
        r->anchored = true;
        r->anchor = anchor;
        r->offset = offset;
        return o;
    }
    engine::Text& Label(GameObject& o, const std::string& text, float size, glm::vec4 color = {1, 1, 1, 1}) {
        auto& t = o.AddComponent<engine::Text>();
        t.text = text;
        t.fontSize = size;
        t.color = color;
        return t;
    }
    engine::Image& Panel(GameObject& o, glm::vec4 color, float radius, const std::string& picture = "") {
        auto& i = o.AddComponent<engine::Image>();
        i.color = color;
        i.cornerRadius = radius;
        i.picture = picture;
        return i;
    }

    // A big upgrade button: icon, name, price label.
    // A big upgrade button: icon (child 0), name (1), price label (2), and the reason a grey button
    // gives (3): a word in the price's place or a small line under it, shown by the panel feedback.
    GameObject& UpgradeButton(const std::string& name, GameObject& parent, float x, const std::string& icon,
                              const std::string& title, glm::vec4 color, engine::Text*& price,
                              const std::string& reason, bool reasonReplacesPrice) {
        GameObject& b = Ui(name, &parent, {x, 0}, {210, 230});
        b.GetComponent<engine::UiRect>()->raycastTarget = true;
        Panel(b, color, 34);
        b.AddComponent<engine::Button>();
        b.AddComponent<engine::Animator>().controller = "button";
        Panel(Ui("Icon", &b, {0, 46}, {96, 96}), {1, 1, 1, 1}, 0, icon);
        Label(Ui("Title", &b, {0, -22}, {200, 40}), title, 34);
        price = &Label(Ui("Price", &b, {0, -64}, {200, 44}), "", 40, {1, 0.95f, 0.6f, 1});
        GameObject& why = reasonReplacesPrice ? Ui("Reason", &b, {0, -64}, {200, 44}) : Ui("Reason", &b, {0, -97}, {190, 28});
        Label(why, reason, reasonReplacesPrice ? 40.0f : 28.0f);
        why.SetActive(false);
        return b;
    }

    void Interface() {
        GameObject& canvas = Obj("Canvas");
        canvas.SetTag("Canvas");
        canvas.AddComponent<engine::Canvas>();
        ui_.canvas = &canvas;
        // 0: the top bar's backdrop.
        //    Its lower edge is anchored under the top group; it reaches past every canvas edge above and
        //    beside it (a wide tablet, a notch), where the view clips it.
        {
            GameObject& topBar = Group("TopBar", canvas, {0.5f, 1.0f}, {0, -240}, {4000, 1200});
            topBar.GetComponent<engine::UiRect>()->pivot = {0.5f, 0.0f};
            Panel(topBar, {0.1f, 0.12f, 0.2f, 0.18f}, 0);
        }
        // 1: the progress bar: back, "Slider" (the fill), the stage picture at its left end.
        GameObject& bar = Group("Progress", canvas, {0.5f, 1.0f}, {30, -196}, {460, 46});
        progress_ = &bar;
        Panel(Ui("Back", &bar, {0, 0}, {460, 46}), {0.12f, 0.14f, 0.22f, 0.75f}, 23);
        GameObject& slider = Ui("Slider", &bar, {0, 0}, {452, 38});
        Panel(slider, {0.36f, 0.85f, 0.38f, 1}, 19).fillAmount = 0;
        Panel(Ui("StagePicture", &bar, {-262, 0}, {100, 100}), {1, 1, 1, 1}, 50, brick::StagePictureName(1));
        slider_ = &slider;
        // The goal on the bar: the level at its left (right of the stage picture), the bricks laid of
        // the building's total at its right.
        {
            engine::Text& level = Label(Ui("Level", &bar, {-112, 0}, {190, 38}), "", 28);
            level.align = engine::Text::Align::Left;
            engine::Text& count = Label(Ui("Count", &bar, {112, 0}, {200, 38}), "", 28);
            count.align = engine::Text::Align::Right;
            progressLevel_ = &level;
            progressCount_ = &count;
        }
        // 2: the upgrade panel, carrying the upgrade manager; the three buttons in the bottom band.
        GameObject& panel = Obj("UpgradePanel", &canvas);
        upgradeObj_ = &panel;
        GameObject& buttons = Ui("Buttons", &panel, {360, 150}, {720, 260});
        buttons_ = &buttons;
        {
            auto* r = buttons.GetComponent<engine::UiRect>();
            r->anchored = true;
            r->anchor = {0.5f, 0.0f};
            r->offset = {0, 150};
        }
        hire_ = &UpgradeButton("HireButton", buttons, -235, "icon_hire", "HIRE", {0.2f, 0.56f, 0.95f, 1}, hirePrice_,
                               "MAX", true);
        merge_ = &UpgradeButton("MergeButton", buttons, 0, "icon_merge", "MERGE", {0.62f, 0.36f, 0.9f, 1}, mergePrice_,
                                "need 3", false);
        // A crew with no tier left to grow into says so in the merge price's place (child 4), as the hire
        // button does at twelve workers.
        {
            GameObject& max = Ui("Max", merge_, {0, -64}, {200, 44});
            Label(max, "MAX", 40.0f);
            max.SetActive(false);
        }
        // "need 3" says which three: the text to the left, three dots in the tier's colour beside it,
        // as many filled as the tier has workers.
        {
            GameObject& need = *merge_->Child(3);
            need.SetLocalPosition({-40, -97, 0});
            need.GetComponent<engine::UiRect>()->size = {104, 28};
            for (int i = 0; i < 3; ++i) {
                GameObject& dot = Ui("Dot" + std::to_string(i), &need, {64.0f + 23.0f * float(i), 0}, {19, 19});
                Panel(dot, {0.1f, 0.1f, 0.18f, 0.3f}, 9.5f);
                mergeDots_[size_t(i)] = &dot;
            }
        }
        income_ = &UpgradeButton("IncomeButton", buttons, 235, "icon_income", "INCOME", {0.25f, 0.74f, 0.33f, 1},
                                 incomePrice_, "", false);
        // While the building is complete and sold the panel's buttons are off: a ribbon over them says
        // for how long.
        {
            GameObject& note = Ui("SaleNote", &buttons, {0, 146}, {380, 50});
            Panel(note, {0.1f, 0.1f, 0.18f, 0.72f}, 25);
            Label(note, "Back after the sale", 32);
            note.SetActive(false);
            saleNote_ = &note;
        }
        // 3: the sell button, hidden until the building is complete: right of the middle, over the yard's
        //    empty corner, clear of the truck and of the crew's way between it and the building.
        GameObject& sell = Group("SellButton", canvas, {0.5f, 0.0f}, {110, 402}, {360, 150});
        sell.GetComponent<engine::UiRect>()->raycastTarget = true;
        Panel(sell, {1.0f, 0.62f, 0.1f, 1}, 44);
        sell.AddComponent<engine::Button>();
        Label(Ui("Label", &sell, {0, 17}, {320, 80}), "SELL!", 68);
        // The reward the sale pays, under the word.
        sellReward_ = &Label(Ui("Reward", &sell, {0, -42}, {280, 42}), "", 38, {1, 0.95f, 0.6f, 1});
        sell.SetActive(false);
        sell_ = &sell;
        // 4, 5: the hints.
        // Above the sell button, which shows in the same lower middle once a building is complete.
        GameObject& tap3 = Group("TapTapTap", canvas, {0.5f, 0.5f}, {60, 80}, {400, 240});
        Panel(Ui("Hand", &tap3, {0, 60}, {150, 150}), {1, 1, 1, 1}, 0, "icon_hand");
        Label(Ui("Text", &tap3, {0, -50}, {400, 60}), "TAP TAP TAP!", 52);
        tapTapTap_ = &tap3;
        // The reminder sits over the yard's empty corner, off the path the crew walks, in the place of
        // the speed meter it is about (which steps aside while it shows).
        GameObject& remind = Group("TapToSpeedUp", canvas, {1.0f, 0.0f}, {-160, 314}, {288, 60});
        Panel(remind, {0.1f, 0.1f, 0.18f, 0.55f}, 30);
        Label(Ui("Text", &remind, {0, 0}, {268, 46}), "Tap to speed up!", 34);
        remind.SetActive(false);
        tapToSpeedUp_ = &remind;
        // 6: the settings gear.
        GameObject& gear = Group("SettingsButton", canvas, {1.0f, 1.0f}, {-62, -62}, {88, 88});
        gear.GetComponent<engine::UiRect>()->raycastTarget = true;
        Panel(gear, {1, 1, 1, 1}, 44, "icon_settings");
        gear.AddComponent<engine::Button>();
        settings_ = &gear;
        // 7: the money display: coin icon (child 0), total money label (child 1), side by side and
        //    centred together. As wide as the top leaves between the gear and its mirror image on the
        //    left, so a long number shrinks before it reaches the gear.
        GameObject& money = Group("MoneyDisplay", canvas, {0.5f, 1.0f}, {0, -86}, {470, 100});
        money.AddComponent<engine::UiRow>().spacing = 14;
        GameObject& coin = Ui("Coin", &money, {-140, 0}, {84, 84});
        Panel(coin, {1, 1, 1, 1}, 0, "icon_coin");
        moneyText_ = &Label(Ui("TotalMoney", &money, {30, 0}, {300, 96}), "0.0", 80);
        // The sale's bills fly to the coin and the coin takes their punch, so the number stays put and
        // readable while it climbs.
        targetMoney_ = &coin;
        moneyDisplay_ = &money;
        // 8: the speed meter over the yard's corner, above the buttons: a flame and five bars, the
        //    lit ones the crew's speed level.
        GameObject& meter = Group("SpeedMeter", canvas, {1.0f, 0.0f}, {-134, 314}, {220, 64});
        Panel(meter, {0.1f, 0.1f, 0.18f, 0.5f}, 32);
        flame_ = &Ui("Flame", &meter, {-76, 4}, {62, 62});
        Panel(*flame_, {1, 1, 1, 1}, 0, "icon_flame");
        for (int i = 0; i < 5; ++i) {
            const float h = 18.0f + 6.0f * float(i);
            meterBars_[size_t(i)] = &Ui("Bar" + std::to_string(i), &meter, {-30.0f + 27.0f * float(i), -18.0f + 0.5f * h}, {18, h});
            Panel(*meterBars_[size_t(i)], {0.1f, 0.1f, 0.18f, 0.45f}, 6);
        }
        meter.SetActive(false);
        speedMeter_ = &meter;
        // 9: the guided start's hand, over the buttons, and its line above them; placed by the guide.
        GameObject& guide = Ui("Guide", &canvas, {360, 300}, {0, 0});
        // The fingertip (0.42, 0.16 of the picture from its top left) a little inside the button's top.
        Panel(Ui("GuideHand", &guide, {60, -94}, {130, 130}), {1, 1, 1, 1}, 0, "icon_hand");
        // The line high enough to clear the speed meter beside the income button.
        GameObject& line = Ui("GuideLine", &guide, {0, 112}, {330, 56});
        Panel(line, {0.1f, 0.1f, 0.18f, 0.72f}, 28);
        Label(line, "", 34);
        guide.SetActive(false);
        guide_ = &guide;
        ui_.hireButton = hire_;
        ui_.mergeButton = merge_;
        ui_.incomeButton = income_;
        ui_.sellButton = sell_;
        ui_.settingsButton = settings_;
    }

    void Managers() {
        // The game manager: the record, tiers, stages.
        GameObject& gmo = Obj("GameManager");
        auto& gm = gmo.AddComponent<brick::GameManager>();
        gm.data = &data_;
        std::array<engine::ObjectRef*, 5> parents = {&gm.workersParent, &gm.workers2Parent, &gm.workers25Parent,
                                                     &gm.workers3Parent, &gm.workers4Parent};
        std::array<engine::ObjectRef*, 5> pres = {&gm.workerPre, &gm.worker2Pre, &gm.worker25Pre, &gm.worker3Pre,
                                                  &gm.worker4Pre};
        for (int t = 0; t < 5; ++t) {
            *parents[size_t(t)] = parents_[size_t(t)];
            *pres[size_t(t)] = templates_[size_t(t)];
        }
        for (int st = 1; st <= 5; ++st) gm.BuildingElements(st) = elements_[size_t(st - 1)];
        // Set in the scene: the crew starts at the first speed level, the meter drained.
        gm.speed = 4;
        gm.acceleration = 8;
        gm.animSpeed = 1;
        gm.speedCooldown = 0;

        auto& um = upgradeObj_->AddComponent<brick::UpgradeManager>();
        WireUpgradeManager(um, gm);

        GameObject& io = Obj("InputController");
        auto& ic = io.AddComponent<brick::InputController>();
        ic.manager = &gm;
        ic.tapToSpeedUp = tapToSpeedUp_;
        ic.tapTapTap = tapTapTap_;

        auto& cm = camera_->AddComponent<brick::CameraMovement>();
        cm.cam = camera_;
        cm.target = camTarget_;
        // The framing follows the orbit in the same frame.
        s_.SetExecutionOrder<brick::CameraFraming>(1000);
        auto& fr = camera_->AddComponent<brick::CameraFraming>();
        fr.manager = &gm;
        fr.cam = camera_;
        for (int st = 0; st < 5; ++st) fr.buildings[size_t(st)] = finished_[size_t(st)];
        fr.truck = truck_obj_;
        for (GameObject* t : targets_) fr.standPlaces.push_back(t);
        fr.canvas = ui_.canvas;
        fr.above = {progress_};
        // The sell button too while it shows: nothing of the finished building or the crew stopped
        // around it goes behind it.
        fr.below = {buttons_, sell_};
        for (int t = 0; t < 5; ++t) fr.crewParents[size_t(t)] = parents_[size_t(t)];

        // Feedback that only shows what the rules did: after them in the frame.
        s_.SetExecutionOrder<brick::TapFeedbackController>(900);
        s_.SetExecutionOrder<brick::PanelFeedbackController>(900);
        GameObject& fo = Obj("Feedback");
        auto& tf = fo.AddComponent<brick::TapFeedbackController>();
        tf.manager = &gm;
        tf.canvas = ui_.canvas;
        tf.meter = speedMeter_;
        for (int i = 0; i < 5; ++i) tf.bars[size_t(i)] = meterBars_[size_t(i)];
        tf.flame = flame_;
        tf.reminder = tapToSpeedUp_;
        auto& pf = fo.AddComponent<brick::PanelFeedbackController>();
        pf.manager = &gm;
        pf.hirePrice = hire_->Child(2);
        pf.hireReason = hire_->Child(3);
        pf.mergePrice = merge_->Child(2);
        pf.mergeReason = merge_->Child(3);
        pf.mergeMax = merge_->Child(4);
        for (int i = 0; i < 3; ++i) pf.mergeDots[size_t(i)] = mergeDots_[size_t(i)];
        for (int t = 0; t < 5; ++t) pf.tierColors[size_t(t)] = art_.tiers[size_t(t)].color;
        pf.saleNote = saleNote_;
        pf.progressLevel = progressLevel_;
        pf.progressCount = progressCount_;
        // The income button's small line says what a brick earns now.
        pf.incomeLine = income_->Child(3);
        // The next stage's site waits for the sold building to land on the truck.
        for (GameObject* el : elements_) {
            auto& rise = el->AddComponent<brick::SiteRiseController>();
            rise.manager = &gm;
            for (int st = 0; st < 5; ++st) rise.buildings[size_t(st)] = finished_[size_t(st)];
        }

        s_.SetExecutionOrder<brick::GuideController>(900);
        auto& guide = fo.AddComponent<brick::GuideController>();
        guide.manager = &gm;
        guide.buttons = {hire_->GetComponent<engine::Button>(), merge_->GetComponent<engine::Button>(),
                         income_->GetComponent<engine::Button>()};
        guide.tapTapTap = tapTapTap_;
        guide.pointer = guide_;

        GameObject& so = Obj("SoundManager");
        auto& src = so.AddComponent<engine::AudioSourceComponent>();
        src.volume = 0.8f;
        so.AddComponent<brick::SoundManager>().sound = &src;

        s_.SetExecutionOrder<brick::CompletionFeedbackController>(900);
        auto& done = fo.AddComponent<brick::CompletionFeedbackController>();
        done.manager = &gm;
        done.sellButton = sell_;
        done.reward = sellReward_;
        for (int st = 0; st < 5; ++st) done.buildings[size_t(st)] = finished_[size_t(st)];
        done.sound = &src;
        s_.SetExecutionOrder<brick::ActionFeedbackController>(900);
        auto& heard = fo.AddComponent<brick::ActionFeedbackController>();
        heard.manager = &gm;
        heard.sound = &src;
        for (GameObject* b : {hire_, merge_, income_, sell_, settings_}) heard.buttons.push_back(b->GetComponent<engine::Button>());
    }

    void WireUpgradeManager(brick::UpgradeManager& um, brick::GameManager& gm);

    engine::Scene& s_;
    brick::GameData& data_;
    std::string assets_;
    UiHandles& ui_;
    bool drawn_ = true;
    json layout_;
    ArtConfig art_;
    TruckModel truck_;
    std::array<WorkerModel, 5> workers_;
    std::array<Blueprint, 5> blueprints_;
    GameObject *camTarget_ = nullptr, *camera_ = nullptr, *truck_obj_ = nullptr;
    std::array<GameObject*, 12> targets_{};
    std::array<GameObject*, 5> parents_{}, templates_{}, elements_{}, finished_{};
    GameObject *truckPosition_ = nullptr, *truckFinal_ = nullptr, *burstPoint_ = nullptr, *buildingPosition_ = nullptr;
    GameObject *slider_ = nullptr, *upgradeObj_ = nullptr, *hire_ = nullptr, *merge_ = nullptr, *income_ = nullptr;
    GameObject *sell_ = nullptr, *tapTapTap_ = nullptr, *tapToSpeedUp_ = nullptr, *settings_ = nullptr;
    GameObject *targetMoney_ = nullptr, *moneyDisplay_ = nullptr, *progress_ = nullptr, *buttons_ = nullptr;
    GameObject *speedMeter_ = nullptr, *flame_ = nullptr, *guide_ = nullptr, *saleNote_ = nullptr;
    std::array<GameObject*, 3> mergeDots_{};
    engine::Text *progressLevel_ = nullptr, *progressCount_ = nullptr, *sellReward_ = nullptr;
    std::array<GameObject*, 5> meterBars_{};
    engine::Text *hirePrice_ = nullptr, *mergePrice_ = nullptr, *incomePrice_ = nullptr, *moneyText_ = nullptr;
};

void Builder::WireUpgradeManager(brick::UpgradeManager& um, brick::GameManager& gm) {
    um.manager = &gm;
    um.buyWorkerButton = hire_->GetComponent<engine::Button>();
    um.mergeButton = merge_->GetComponent<engine::Button>();
    um.incomeButton = income_->GetComponent<engine::Button>();
    for (int k = 1; k <= 12; ++k) um.Target(k) = targets_[size_t(k - 1)];
    um.buildingManager = burstPoint_;
    um.sellButton = sell_;
    for (int st = 1; st <= 5; ++st) um.Building(st) = finished_[size_t(st - 1)];
    um.workerMoneyText = hirePrice_;
    um.mergeMoneyText = mergePrice_;
    um.incomeMoneyText = incomePrice_;
    um.totalMoneyText = moneyText_;
    um.targetMoney = targetMoney_;
    um.Truck = truck_obj_;
    um.truckPosition = truckPosition_;
    um.buildingPosition = buildingPosition_;
    um.truckFinalPosition = truckFinal_;
    um.workerNumber = 0;
    um.slider = slider_;
    // The buttons' click actions.
    const engine::Ref<brick::UpgradeManager> ref = &um;
    auto bind = [&](GameObject* o, void (brick::UpgradeManager::*action)()) {
        o->GetComponent<engine::Button>()->onClick = [ref, action] {
            if (auto* u = ref.Get()) (u->*action)();
        };
    };
    bind(hire_, &brick::UpgradeManager::BuyWorker);
    bind(merge_, &brick::UpgradeManager::Merge);
    bind(income_, &brick::UpgradeManager::IncreaseIncome);
    bind(sell_, &brick::UpgradeManager::Sell);
    bind(settings_, &brick::UpgradeManager::ShowSettings);
}

}  // namespace

NavigationInput BuildScene(engine::Scene& scene, brick::GameData& data, const std::string& assetDir, UiHandles& ui,
                           bool drawn) {
    Builder builder(scene, data, assetDir, ui, drawn);
    builder.Build();
    return builder.Navigation();
}

uint64_t NavigationInputKey(const std::string& assetDir) {
    // FNV-1a over each file's size and bytes; a missing file counts as empty.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& bytes) {
        const uint64_t size = bytes.size();
        for (int i = 0; i < 8; ++i) hash = (hash ^ ((size >> (8 * i)) & 0xFF)) * 1099511628211ull;
        for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    };
    for (const char* file : {"/layout.json", "/blueprints/art.json"})
        mix(engine::ReadWholeFile(assetDir + file).value_or(std::string()));
    return hash;
}

}  // namespace content
