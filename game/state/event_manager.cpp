/*
 * Keeps two separate tables, one for plain callbacks and one for callbacks taking a value, so a
 * broadcast of one kind never reaches handlers of the other. Both share the Add and Remove
 * templates, and callbacks run in the order they were added.
 */
#include "game/state/event_manager.h"

#include <algorithm>

namespace brick {

namespace {

template <class Table, class Cb>
void Add(Table& table, GameEvent e, const Cb& action) {
    // Duplicates are kept: a callback added twice runs twice per broadcast and needs two removals.
    table[e].push_back(action);  // an entry is created with its first callback
}

template <class Table, class Cb>
void Remove(Table& table, GameEvent e, const Cb& action) {
    auto it = table.find(e);
    if (it == table.end()) return;
    auto& list = it->second;
    // The last equal callback goes; a table entry never holds an empty list.
    auto r = std::find(list.rbegin(), list.rend(), action);
    // A reverse iterator's base() lies one element after it, hence the step first: removing A from
    // A, B, A erases index 2 and leaves A, B.
    if (r != list.rend()) list.erase(std::next(r).base());
    if (list.empty()) table.erase(it);
}

}  // namespace

// Built on first use, so it exists whenever a handler is added, even during static initialisation.
std::map<GameEvent, std::vector<Callback>>& EventManager::eventTable() {
    static std::map<GameEvent, std::vector<Callback>> table;
    return table;
}
std::map<GameEvent, std::vector<CallbackWithValue>>& EventManager::eventTableFloat() {
    static std::map<GameEvent, std::vector<CallbackWithValue>> table;
    return table;
}

void EventManager::AddHandler(GameEvent e, const Callback& a) { Add(eventTable(), e, a); }
void EventManager::RemoveHandler(GameEvent e, const Callback& a) { Remove(eventTable(), e, a); }
void EventManager::AddHandler(GameEvent e, const CallbackWithValue& a) { Add(eventTableFloat(), e, a); }
void EventManager::RemoveHandler(GameEvent e, const CallbackWithValue& a) { Remove(eventTableFloat(), e, a); }

void EventManager::Broadcast(GameEvent e) {
    auto it = eventTable().find(e);
    if (it == eventTable().end()) return;
    // The list as it was when the broadcast began: callbacks may subscribe or unsubscribe.
    const std::vector<Callback> list = it->second;
    // A callback removed during this loop still runs in it, so its target must stay alive until
    // the loop ends; one added waits for the next broadcast.
    for (const auto& cb : list) cb.invoke();
}

void EventManager::Broadcast(GameEvent e, void* value) {
    auto it = eventTableFloat().find(e);
    if (it == eventTableFloat().end()) return;
    const std::vector<CallbackWithValue> list = it->second;
    for (const auto& cb : list) cb.invoke(value);
}

bool EventManager::HasEntry(GameEvent e) { return eventTable().count(e) != 0; }
bool EventManager::HasValueEntry(GameEvent e) { return eventTableFloat().count(e) != 0; }
size_t EventManager::Count(GameEvent e) {
    auto it = eventTable().find(e);
    return it == eventTable().end() ? 0 : it->second.size();
}
void EventManager::Reset() {
    eventTable().clear();
    eventTableFloat().clear();
}

}  // namespace brick
