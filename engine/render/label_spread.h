#pragma once
// Keeps floating labels readable when many appear at once: each label keeps its own
// text and its place in the world, and gets a small offset on the screen so that it does not cover
// the others. A new label takes the nearest free spot around its point; every frame overlapping labels
// are pushed apart a little, the newer one more. Offsets last as long as their label, so labels
// glide, never jump. CPU only, in canvas pixels (any 2D units work).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class LabelSpreader {
public:
    // Starts a frame's labels; those not added again by Solve are forgotten.
    void Begin();
    // A label this frame: a key that stays the same over its life, where it would be drawn (the
    // middle of its box), and its box's size. Returns its index for Centre().
    size_t Add(uint64_t key, glm::vec2 anchor, glm::vec2 size);
    // Places this frame's labels. A crowd of them (more than `crowd`) is drawn smaller, down to
    // `crowdFloor`.
    void Solve();
    glm::vec2 Centre(size_t index) const { return labels_[index].anchor + labels_[index].offset; }
    float Scale() const { return scale_; }  // of every label this frame
    size_t Count() const { return labels_.size(); }

    glm::vec2 up{0.0f, -1.0f};  // the way labels rise (canvas pixels run downwards)
    float padding = 2.0f;      // kept free around each box
    float maxSpread = 6.0f;    // in box heights: how far a label may be moved from its point
    float maxStep = 0.2f;      // in box heights: how far a label may glide in one frame
    int iterations = 6;
    // Where the boxes must stay (x0, y0, x1, y1; the screen): a label pushed against an edge is held
    // there, and the others make room beside it rather than beyond the edge.
    glm::vec4 bounds{-1e30f, -1e30f, 1e30f, 1e30f};
    // Rectangles inside the bounds that no box may cover (x0, y0, x1, y1): a box that would is moved
    // off by the shortest way that keeps it in the bounds.
    std::vector<glm::vec4> keepOut;
    int crowd = 10;
    float crowdFloor = 0.7f;

private:
    void Hold(size_t i);
    void KeepOff(size_t i);
    struct Label {
        uint64_t key;
        glm::vec2 anchor, size, offset;
        bool fresh;
    };
    std::vector<Label> labels_;
    float scale_ = 1.0f;
    std::unordered_map<uint64_t, glm::vec2> offsets_;  // of the labels last frame, by key
};

}  // namespace engine
