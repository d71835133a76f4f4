#pragma once
// The five worker tiers. A worker knows its tier only from the tag of its parent object, so one
// behaviour serves them all; everything that differs by tier is in this table.
#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace brick {

enum class WorkerTier { None, Worker, Worker2, Worker25, Worker3, Worker4 };

struct WorkerTierInfo {
    const char* parentTag;
    int load;              // bricks taken per trip and lay routines per laying sequence
    int capacity;          // most bricks kept by the trim; 0 = never trimmed
    bool slotLoading;      // fills the stack anchor's slot markers instead of single pickups
    float fastInterval, normalInterval;  // between two lays
    float fastPause, normalPause;        // the worker stands still after a lay
    glm::vec3 anchorRest;  // local position of the stack anchor between trips
};

// The tier of a parent tag ("WorkerParent" ... "Worker4Parent"); None for any other tag.
WorkerTier TierOfTag(const std::string& tag);
// The tier of a worker object, from its parent's tag; None without a parent.
WorkerTier TierOf(const engine::GameObject& worker);
// The table row of a tier; must not be called with None.
const WorkerTierInfo& TierInfo(WorkerTier tier);

}  // namespace brick
