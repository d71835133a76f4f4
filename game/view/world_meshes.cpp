#include "game/view/scene_view_internal.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/collider.h"

namespace brick {

using engine::Collider;
using engine::kDrawCastShadow;
using engine::kDrawNone;
using engine::kDrawStatic;

namespace {

const glm::vec3 kBrickSize(0.5f, 0.25f, 0.25f);
// A brick that kept its place this many drawn frames after it stopped colliding is settled for good.
constexpr int kSettleFrames = 8;
// Settled bricks join the batch in groups, twice a second, or at once when this many wait (a
// restored building).
constexpr size_t kSettleCrowd = 64;
// A mesh that has not moved for this long is scenery: it casts into the cached shadow map.
constexpr int kStaticFrames = 30;

glm::mat4 Orthonormal(const glm::mat4& m) {
    glm::mat4 r = m;
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(glm::vec3(m[i]));
        if (len > 1e-6f) r[i] = glm::vec4(glm::vec3(m[i]) / len, 0.0f);
    }
    return r;
}

Part PartFromName(const std::string& n) {
    if (n == "body") return Part::Body;
    if (n == "head") return Part::Head;
    if (n == "hat") return Part::Hat;
    if (n == "arm_l") return Part::ArmL;
    if (n == "arm_r") return Part::ArmR;
    if (n == "leg_l") return Part::LegL;
    if (n == "leg_r") return Part::LegR;
    return Part::None;
}

}  // namespace

void SceneView::Impl::EnsureBrickBatch(const std::string& meshName) {
    if (brickBatch) return;
    // The brick's own colours: its lightest face colour and its darkest rim colour.
    glm::vec4 fill(0.83f, 0.39f, 0.23f, 1.0f), edge(0.66f, 0.28f, 0.16f, 1.0f);
    if (auto data = scene->GetResources().Load<MeshData>(meshName); data && !data->vertices.empty()) {
        fill = edge = data->vertices.front().color;
        for (const MeshVertex& v : data->vertices) {
            if (Luma(v.color) > Luma(fill)) fill = v.color;
            if (Luma(v.color) < Luma(edge)) edge = v.color;
        }
    }
    brickBatch = renderer.CreateBoxBatch(kBrickSize, fill, edge);
}

SceneView::Impl::RigPose& SceneView::Impl::Pose(Animator& a) {
    RigPose& p = rigs[a.Id().Key()];
    if (p.frame == scene->FrameCount()) return p;
    GameObject& rig = a.Object();
    const glm::vec3 pos = rig.Position();
    // 1. How fast the worker goes, from the change of its place (smoothed over a few frames).
    const float dt = scene->DeltaTime();
    if (p.seen && dt > 0.0f) {
        const glm::vec2 d(pos.x - p.lastPos.x, pos.z - p.lastPos.z);
        p.speed = glm::mix(p.speed, glm::length(d) / dt, 0.35f);
    }
    p.seen = true;
    p.lastPos = pos;
    p.frame = scene->FrameCount();
    p.rigWorld = rig.LocalToWorld();
    // 2. Carrying: arms forward under the stack.
    GameObject* root = rig.Parent() ? rig.Parent()->Parent() : nullptr;
    const bool carrying = root && root->ChildCount() > 1 && root->Child(1)->ChildCount() > 0;
    const float hold = carrying ? -1.25f : 0.0f;
    // 3. Walk, frozen or idle.
    const bool idle = a.GetBool("isIdle");
    const bool frozen = !idle && a.speed == 0.0f;
    const bool walking = !idle && (frozen || p.speed > 0.5f);
    const float t = float(scene->Time());
    if (walking) {
        const float phase = a.time * 9.0f;
        const float s = std::sin(phase);
        p.legSwing = 0.6f * s;
        p.armL = carrying ? hold + 0.08f * s : -0.7f * s;
        p.armR = carrying ? hold - 0.08f * s : 0.7f * s;
        p.bob = 0.05f * std::abs(std::cos(phase));
        p.breathe = 1.0f;
    } else {
        const float b = std::sin(t * 2.4f + float(a.Id().index));
        p.legSwing = 0.0f;
        p.armL = hold + 0.05f * b;
        p.armR = hold - 0.05f * b;
        p.bob = 0.0f;
        p.breathe = 1.0f + 0.025f * b;
    }
    return p;
}

glm::mat4 SceneView::Impl::PartWorld(MeshItem& item, GameObject& o) {
    auto* a = static_cast<Animator*>(scene->GetComponent(item.rig));
    if (!a) return o.LocalToWorld();
    const RigPose& p = Pose(*a);
    glm::mat4 local = o.LocalMatrix();
    auto swing = [&](float angle) { return glm::rotate(local, angle, glm::vec3(1, 0, 0)); };
    switch (item.part) {
        case Part::LegL: local = swing(p.legSwing); break;
        case Part::LegR: local = swing(-p.legSwing); break;
        case Part::ArmL: local = swing(p.armL); break;
        case Part::ArmR: local = swing(p.armR); break;
        case Part::Body: local = glm::scale(local, glm::vec3(1.0f, p.breathe, 1.0f)); break;
        case Part::Head:
        case Part::Hat: local = glm::translate(glm::mat4(1.0f), glm::vec3(0, (p.breathe - 1.0f) * 0.6f, 0)) * local; break;
        case Part::None: break;
    }
    const float bob = (item.part == Part::LegL || item.part == Part::LegR) ? 0.0f : p.bob;
    return p.rigWorld * glm::translate(glm::mat4(1.0f), glm::vec3(0, bob, 0)) * local;
}

void SceneView::Impl::DrawMeshes() {
    // Every change of the batch redraws the cached shadow map and the kept picture, and a busy
    // crew settles a brick every few frames: so they are grouped. The draws wait until it is
    // known which bricks settle now, as those are drawn by the batch already.
    const bool settleNow = scene->Time() >= nextSettle;
    settling.clear();
    pending.clear();
    for (MeshItem& item : items) {
        auto* mr = static_cast<MeshRenderer*>(scene->GetComponent(item.id));
        if (!mr || !mr->IsActiveAndEnabled()) continue;
        GameObject& o = mr->Object();
        if (!item.resolved) {
            item.resolved = true;
            item.mesh = MeshFor(mr->mesh);
            item.brick = mr->batchGroup == kBrickBatchGroup;
            if (item.brick) EnsureBrickBatch(mr->mesh);
            if (GameObject* parent = o.Parent())
                if (auto* a = parent->GetComponent<Animator>(); a && a->controller == "worker") {
                    item.part = PartFromName(o.Name());
                    item.rig = a->Id();
                }
        }
        if (!item.mesh) continue;
        const glm::mat4 world = item.part != Part::None ? PartWorld(item, o) : o.LocalToWorld();
        const bool moved = item.drawn && world != item.last;
        item.still = moved || !item.drawn ? 0 : item.still + 1;
        item.mover = item.mover || moved;
        item.drawn = true;
        item.last = world;
        // A laid brick that no longer collides (its collider gone or only a trigger) is finished.
        // It joins the building's batch once it has stayed put after its landing, or straight away
        // if it never moved (a restored building).
        bool finished = false;
        if (item.brick)
            if (GameObject* brick = o.Parent()) {
                const auto* box = brick->GetComponent<Collider>();
                finished = !box || box->isTrigger;
            }
        uint32_t flags = mr->castShadows ? kDrawCastShadow : kDrawNone;
        // What has not moved for a while casts into the cached shadow map and sits in the kept
        // picture. Moving once makes a mover for good, so a worker standing still for a while does
        // not flip in and out of them and redraw both each time.
        if (!item.mover && item.still >= kStaticFrames) {
            flags |= kDrawStatic;
            ++stats.sceneryMeshes;
        }
        const bool settles = finished && (!item.mover || item.still >= kSettleFrames);
        if (settles) settling.push_back(pending.size());
        pending.push_back({item.id.Key(), item.mesh, world, mr->tint, flags});
    }
    const bool settleAll = settleNow || settling.size() >= kSettleCrowd;
    if (settleAll) {
        nextSettle = scene->Time() + 0.5;
        for (size_t i : settling) {
            PendingDraw& d = pending[i];
            batched[d.key] = d.world;
            renderer.AddBox(brickBatch, Orthonormal(d.world));
            d.mesh = MeshId{};
        }
    }
    for (const PendingDraw& d : pending) {
        if (!d.mesh) continue;
        renderer.DrawMesh(d.mesh, d.world, d.tint, d.flags);
        ++stats.meshesDrawn;
    }
    if (settleAll)
        for (size_t i : settling) RemoveItem(pending[i].key);
    // The sale takes the laid bricks away: build the batch again from those left.
    if (batchDirty && brickBatch) {
        batchDirty = false;
        renderer.ClearBatch(brickBatch);
        for (const auto& [key, m] : batched) renderer.AddBox(brickBatch, Orthonormal(m));
        ++stats.batchRebuilds;
    }
    if (brickBatch && !batched.empty()) renderer.DrawBatch(brickBatch);
    stats.bricksBatched = int(batched.size());
}

}  // namespace brick
