#include "engine/render/label_spread.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// How much two boxes (centres, sizes) overlap along each axis; both positive when they overlap.
glm::vec2 Overlap(glm::vec2 ca, glm::vec2 sa, glm::vec2 cb, glm::vec2 sb, float pad) {
    return 0.5f * (sa + sb) + glm::vec2(pad) - glm::abs(ca - cb);
}

}  // namespace

void LabelSpreader::Begin() { labels_.clear(); }

void LabelSpreader::Hold(size_t i) {
    Label& l = labels_[i];
    const glm::vec2 half = 0.5f * l.size, c = Centre(i);
    glm::vec2 held = c;
    if (bounds.z - bounds.x > l.size.x) held.x = glm::clamp(c.x, bounds.x + half.x, bounds.z - half.x);
    if (bounds.w - bounds.y > l.size.y) held.y = glm::clamp(c.y, bounds.y + half.y, bounds.w - half.y);
    l.offset += held - c;
    if (!keepOut.empty()) KeepOff(i);
}

void LabelSpreader::KeepOff(size_t i) {
    Label& l = labels_[i];
    const glm::vec2 half = 0.5f * l.size + glm::vec2(padding);
    // Twice: moved off one rectangle, a box may land on a neighbouring one.
    for (int pass = 0; pass < 2; ++pass)
        for (const glm::vec4& r : keepOut) {
            const glm::vec2 c = Centre(i);
            if (c.x + half.x <= r.x || c.x - half.x >= r.z || c.y + half.y <= r.y || c.y - half.y >= r.w) continue;
            // The four ways out, the shortest that stays in the bounds.
            const glm::vec2 ways[4] = {{r.x - half.x - c.x, 0.0f}, {r.z + half.x - c.x, 0.0f},
                                       {0.0f, r.y - half.y - c.y}, {0.0f, r.w + half.y - c.y}};
            glm::vec2 best(0.0f);
            float shortest = 1e30f;
            for (const glm::vec2& w : ways) {
                const glm::vec2 to = c + w;
                const bool inside = to.x - half.x >= bounds.x - 0.5f && to.x + half.x <= bounds.z + 0.5f &&
                                    to.y - half.y >= bounds.y - 0.5f && to.y + half.y <= bounds.w + 0.5f;
                const float len = std::abs(w.x) + std::abs(w.y);
                if (inside && len < shortest) {
                    shortest = len;
                    best = w;
                }
            }
            l.offset += best;
        }
}

size_t LabelSpreader::Add(uint64_t key, glm::vec2 anchor, glm::vec2 size) {
    auto it = offsets_.find(key);
    const bool fresh = it == offsets_.end();
    labels_.push_back({key, anchor, size, fresh ? glm::vec2(0.0f) : it->second, fresh});
    return labels_.size() - 1;
}

void LabelSpreader::Solve() {
    const size_t n = labels_.size();
    scale_ = int(n) > crowd ? std::max(crowdFloor, 1.0f - 0.02f * float(int(n) - crowd)) : 1.0f;
    for (Label& l : labels_) l.size *= scale_;
    // 1. New labels take the first free spot on rings around their point (nearest first), against
    //    everything already placed; failing that, the spot with the least overlap.
    std::vector<size_t> placed;
    for (size_t i = 0; i < labels_.size(); ++i)
        if (!labels_[i].fresh) placed.push_back(i);
    // A label with no size (no font to measure it) has nothing to keep free: it stays on its point.
    auto empty = [](const Label& l) { return !(l.size.x > 0.0f && l.size.y > 0.0f); };
    for (size_t i = 0; i < labels_.size(); ++i) {
        Label& l = labels_[i];
        if (!l.fresh || empty(l)) continue;
        const float step = 0.8f * l.size.y;
        const int rings = std::max(1, int(maxSpread * l.size.y / step));
        float best = 1e30f;
        glm::vec2 bestOffset(0.0f);
        for (int ring = 0; ring <= rings && best > 0.0f; ++ring) {
            const int around = ring == 0 ? 1 : 6 * ring;
            for (int k = 0; k < around && best > 0.0f; ++k) {
                // Wide boxes: the rings are stretched sideways, and start straight below the point:
                // the labels around rise, and one below them rises after them.
                const float a = 6.2831853f * float(k) / float(around);
                const glm::vec2 off = float(ring) * step * (1.6f * std::sin(a) * glm::vec2(1.0f, 0.0f) - std::cos(a) * up);
                // Where it would really go: held on the screen.
                l.offset = off;
                Hold(i);
                float cover = 0.0f;
                for (size_t j : placed) {
                    const glm::vec2 o = Overlap(Centre(i), l.size, Centre(j), labels_[j].size, padding);
                    if (o.x > 0.0f && o.y > 0.0f) cover += o.x * o.y;
                }
                if (cover < best) {
                    best = cover;
                    bestOffset = l.offset;
                }
            }
        }
        l.offset = bestOffset;
        Hold(i);
        placed.push_back(i);
    }
    // 2. The labels move (they rise, the camera turns): overlapping pairs are pushed apart along
    //    the axis they overlap least, the newer label (added later) taking most of the push. A label
    //    moves at most `maxStep` box heights a frame, so it glides out of the way.
    std::vector<glm::vec2> before;
    before.reserve(labels_.size());
    for (const Label& l : labels_) before.push_back(l.offset);
    for (int it = 0; it < iterations; ++it) {
        bool moved = false;
        for (size_t a = 0; a < labels_.size(); ++a)
            for (size_t b = a + 1; b < labels_.size(); ++b) {
                Label &p = labels_[a], &q = labels_[b];
                if (empty(p) || empty(q)) continue;
                const glm::vec2 cp = Centre(a), cq = Centre(b);
                const glm::vec2 o = Overlap(cp, p.size, cq, q.size, padding);
                if (o.x <= 0.0f || o.y <= 0.0f) continue;
                glm::vec2 push(0.0f);
                // Relative to the boxes' size: wide labels stack up and down rather than sideways.
                if (o.x / (p.size.x + q.size.x) < o.y / (p.size.y + q.size.y))
                    push.x = cq.x >= cp.x ? o.x : -o.x;
                else
                    push.y = cq.y >= cp.y ? o.y : -o.y;
                if (push == glm::vec2(0.0f)) push.y = o.y;
                p.offset -= 0.15f * push;
                q.offset += 0.35f * push;
                Hold(a);
                Hold(b);
                // Held against an edge sideways: make the room up or down instead.
                if (push.x != 0.0f) {
                    const glm::vec2 still = Overlap(Centre(a), p.size, Centre(b), q.size, padding);
                    if (still.x > 0.5f * o.x && still.y > 0.0f) {
                        const float y = Centre(b).y >= Centre(a).y ? still.y : -still.y;
                        p.offset.y -= 0.15f * y;
                        q.offset.y += 0.35f * y;
                        Hold(a);
                        Hold(b);
                    }
                }
                moved = true;
            }
        if (!moved) break;
    }
    // 3. No label wanders far from its point, nor off the screen; what is left overlaps.
    offsets_.clear();
    for (size_t i = 0; i < labels_.size(); ++i) {
        Label& l = labels_[i];
        if (!l.fresh) {
            const glm::vec2 step = l.offset - before[i];
            const float len = glm::length(step), most = maxStep * l.size.y;
            if (len > most) l.offset = before[i] + step * (most / len);
        }
        const float limit = maxSpread * l.size.y;
        const float len = glm::length(l.offset / glm::vec2(1.6f, 1.0f));
        if (len > limit) l.offset *= limit / len;
        Hold(i);
        offsets_[l.key] = l.offset;
    }
}

}  // namespace engine
