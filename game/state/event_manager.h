#pragma once
// The event bus: a process-wide table from GameEvent to an ordered list of callbacks. A callback is a
// (target, operation) pair, so one made afresh for the same object and operation is equal to the first.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace brick {

enum class GameEvent : int32_t { OnBrickSound = 0, OnStartBrickSound = 1, OnBuildingJump = 2 };

// A callback without argument: a target object and one of its member operations.
struct Callback {
    const void* target = nullptr;
    const void* operation = nullptr;  // identifies the operation; see Bind
    std::function<void()> invoke;
    bool operator==(const Callback& o) const { return target == o.target && operation == o.operation; }

    // Callback::Bind<&SoundManager::OnBrickSound>(this)
    template <auto Method, class T>
    static Callback Bind(T* object) {
        static const char tag = 0;  // one address per (class, operation)
        return Callback{object, &tag, [object] { (object->*Method)(); }};
    }
};

// A callback with one argument, a reference to any object.
struct CallbackWithValue {
    const void* target = nullptr;
    const void* operation = nullptr;
    std::function<void(void*)> invoke;
    bool operator==(const CallbackWithValue& o) const { return target == o.target && operation == o.operation; }

    template <auto Method, class T>
    static CallbackWithValue Bind(T* object) {
        static const char tag = 0;
        return CallbackWithValue{object, &tag, [object](void* v) { (object->*Method)(v); }};
    }
};

class EventManager {
public:
    static void AddHandler(GameEvent gameEvent, const Callback& action);
    static void RemoveHandler(GameEvent gameEvent, const Callback& action);
    static void Broadcast(GameEvent gameEvent);
    static void AddHandler(GameEvent gameEvent, const CallbackWithValue& action);
    static void RemoveHandler(GameEvent gameEvent, const CallbackWithValue& action);
    static void Broadcast(GameEvent gameEvent, void* value);

    // For tests: whether an entry exists, and how many callbacks it holds.
    static bool HasEntry(GameEvent gameEvent);
    static size_t Count(GameEvent gameEvent);
    static bool HasValueEntry(GameEvent gameEvent);
    static void Reset();

private:
    static std::map<GameEvent, std::vector<Callback>>& eventTable();
    static std::map<GameEvent, std::vector<CallbackWithValue>>& eventTableFloat();
};

}  // namespace brick
