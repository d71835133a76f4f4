#include "game/view/camera_framing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

constexpr float kWorkerHeight = 2.4f;
// How far beside the yard's framed things a standing worker is still framed, metres.
constexpr float kCrewReach = 4.0f;
constexpr float kWorkerHalfWidth = 0.6f;

void AddCorners(glm::vec3 lo, glm::vec3 hi, std::vector<glm::vec3>& out) {
    for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
}

}  // namespace

std::optional<CameraFraming::Box> CameraFraming::MeshBounds(engine::GameObject& root) const {
    // World box of every mesh under the object, active or not (a finished building waits inactive).
    Box box{glm::vec3(1e30f), glm::vec3(-1e30f)};
    const engine::Resources& res = GetScene().GetResources();
    std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& o) {
        if (const auto* mr = o.GetComponent<engine::MeshRenderer>())
            if (auto mesh = res.Load<engine::MeshData>(mr->mesh); mesh && !mesh->vertices.empty()) {
                glm::vec3 lo(1e30f), hi(-1e30f);
                for (const engine::MeshVertex& v : mesh->vertices) {
                    lo = glm::min(lo, v.position);
                    hi = glm::max(hi, v.position);
                }
                std::vector<glm::vec3> corners;
                AddCorners(lo, hi, corners);
                const glm::mat4 world = o.LocalToWorld();
                for (const glm::vec3& c : corners) {
                    const glm::vec3 w = glm::vec3(world * glm::vec4(c, 1.0f));
                    box.lo = glm::min(box.lo, w);
                    box.hi = glm::max(box.hi, w);
                }
            }
        for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
    };
    walk(root);
    if (box.lo.x > box.hi.x) return std::nullopt;
    return box;
}

std::vector<glm::vec3> CameraFraming::FramedPoints() {
    std::vector<glm::vec3> points;
    // 1. The building of the level's stage, measured once (it stands still until it is sold).
    if (manager && manager->data)
        if (const auto stage = StageOfLevel(manager->data->sellIndex)) {
            const size_t i = size_t(*stage - 1);
            if (!measured_[i]) {
                // The finished building and the site around it (foundation and scaffolding).
                measured_[i] = true;
                std::optional<Box> box;
                for (engine::GameObject* o : {buildings[i].Get(), manager->BuildingElements(*stage).Get()})
                    if (const auto b = o ? MeshBounds(*o) : std::nullopt)
                        box = box ? Box{glm::min(box->lo, b->lo), glm::max(box->hi, b->hi)} : *b;
                buildingBounds_[i] = box;
            }
            if (buildingBounds_[i]) AddCorners(buildingBounds_[i]->lo, buildingBounds_[i]->hi, points);
        }
    // 2. The truck as it stands now, 3. the crew's places at it, a worker high. A world with no
    //    meshes (headless) has nothing to frame: the camera keeps its authored view.
    if (engine::GameObject* t = truck.Get())
        if (const auto box = MeshBounds(*t)) AddCorners(box->lo, box->hi, points);
    if (points.empty()) return points;
    for (const engine::ObjectRef& ref : standPlaces)
        if (const engine::GameObject* p = ref.Get()) {
            points.push_back(p->Position());
            points.push_back(p->Position() + glm::vec3(0.0f, kWorkerHeight, 0.0f));
        }
    // 4. Around a finished building the crew stands where the check stopped it: each one in the picture,
    //    as long as he stands by the yard (one far out behind the truck would shrink the whole picture).
    if (manager && manager->isSell) {
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (const glm::vec3& p : points) {
            lo = glm::min(lo, glm::vec2(p.x, p.z));
            hi = glm::max(hi, glm::vec2(p.x, p.z));
        }
        lo -= glm::vec2(kCrewReach);
        hi += glm::vec2(kCrewReach);
        for (const engine::ObjectRef& ref : crewParents)
            if (const engine::GameObject* parent = ref.Get())
                for (int i = 0; i < parent->ChildCount(); ++i) {
                    const glm::vec3 at = parent->Child(i)->Position();
                    if (at.x < lo.x || at.x > hi.x || at.z < lo.y || at.z > hi.y) continue;
                    // His width as well: a worker framed by his middle alone is cut in half at an edge.
                    for (const float side : {-kWorkerHalfWidth, kWorkerHalfWidth}) {
                        points.push_back(at + glm::vec3(side, 0.0f, 0.0f));
                        points.push_back(at + glm::vec3(side, kWorkerHeight, 0.0f));
                    }
                }
    }
    return points;
}

glm::vec4 CameraFraming::FreeBand() const {
    const engine::GameObject* c = canvas.Get();
    const auto* cv = c ? c->GetComponent<engine::Canvas>() : nullptr;
    if (!cv || cv->size.x <= 0.0f || cv->size.y <= 0.0f) return {-1, -1, 1, 1};
    // Canvas coordinates first: the safe area's sides, under the top group, over the buttons.
    glm::vec4 band(cv->safeArea.x + margin, cv->safeArea.y + margin, cv->safeArea.x + cv->safeArea.z - margin,
                   cv->safeArea.y + cv->safeArea.w - margin);
    for (const engine::ObjectRef& ref : above)
        if (const engine::GameObject* o = ref.Get(); o && o->ActiveInHierarchy())
            if (const glm::vec4 r = engine::SubtreeRect(*o); r.w > 0.0f) band.w = std::min(band.w, r.y - margin);
    for (const engine::ObjectRef& ref : below)
        if (const engine::GameObject* o = ref.Get(); o && o->ActiveInHierarchy())
            if (const glm::vec4 r = engine::SubtreeRect(*o); r.w > 0.0f) band.y = std::max(band.y, r.y + r.w + margin);
    // A screen too small for a band of its own frames into the whole of it.
    if (band.w - band.y < 0.2f * cv->size.y || band.z - band.x < 0.2f * cv->size.x) return {-1, -1, 1, 1};
    return {band.x / cv->size.x * 2.0f - 1.0f, band.y / cv->size.y * 2.0f - 1.0f, band.z / cv->size.x * 2.0f - 1.0f,
            band.w / cv->size.y * 2.0f - 1.0f};
}

void CameraFraming::OnFrame() {
    engine::GameObject* camObject = cam.Get();
    auto* camera = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
    const engine::Input* input = GetScene().GetSystem<engine::Input>();
    if (!camera || !input) return;
    const glm::vec2 viewport = input->Viewport();
    const float aspect = viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
    const std::vector<glm::vec3> points = FramedPoints();
    if (points.empty()) return;
    // 1. What fits now, for the camera where the orbit put it.
    const glm::vec4 band = FreeBand();
    const engine::Framing fit = engine::FitPoints(engine::ViewCameraOf(*camObject), aspect, band, points,
                                                  glm::radians(minFovYDegrees), glm::radians(maxFovYDegrees));
    // 2. A new screen (or the first frame) takes it at once, and so does each frame of a turn; the rest
    //    eases in, in game time.
    const float tanHalf = engine::Tan(fit.fovY * 0.5f);
    const engine::GameObject* c = canvas.Get();
    const auto* cv = c ? c->GetComponent<engine::Canvas>() : nullptr;
    const glm::vec4 safe = cv ? cv->safeArea : glm::vec4(0.0f);
    const glm::quat turn = camObject->Rotation();
    const bool turning = framed_ && std::abs(glm::dot(turn, lastTurn_)) < 1.0f - 1e-7f;
    const bool snap = !framed_ || turning || safe != lastSafe_ || std::abs(aspect - lastAspect_) > 1e-4f;
    if (snap) {
        tanHalf_ = tanHalf;
        shift_ = fit.shift;
    } else {
        const float k = easeRate * DeltaTime() / (1.0f + easeRate * DeltaTime());
        tanHalf_ += (tanHalf - tanHalf_) * k;
        shift_ += (fit.shift - shift_) * k;
    }
    framed_ = true;
    lastSafe_ = safe;
    lastAspect_ = aspect;
    lastTurn_ = turn;
    camera->fovYDegrees = glm::degrees(2.0f * engine::Atan2(tanHalf_, 1.0f));
    camera->lensShift = shift_;
}

}  // namespace brick
