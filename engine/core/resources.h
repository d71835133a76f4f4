#pragma once
// Resources by name: templates, pictures, effects, clips. Registered once by the content and looked up
// at the moment of use, as the game expects; a name that is not there gives null.
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class Resources {
    // One address per type; works for types that are only declared (an audio clip, say).
    template <class T>
    static const void* TypeKey() {
        static const char key = 0;
        return &key;
    }

public:
    template <class T>
    void Register(const std::string& name, std::shared_ptr<T> value) {
        table_[Key{TypeKey<T>(), name}] = std::move(value);
    }
    template <class T>
    std::shared_ptr<T> Load(const std::string& name) const {
        auto it = table_.find(Key{TypeKey<T>(), name});
        return it == table_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    void Clear() { table_.clear(); }

private:
    struct Key {
        const void* type;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.type) ^ std::hash<std::string>()(k.name); }
    };
    std::unordered_map<Key, std::shared_ptr<void>, KeyHash> table_;
};

}  // namespace engine
