// The names used in a job, so that no two parts get the same one (the package format compares
// names without regard to ASCII case). The host enters the input package's names; new parts enter
// theirs when they are made. Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace platform::pipeline {

class PartNameRegistry {
public:
    // False when the name (in any case) is taken already.
    bool Reserve(std::u16string_view absoluteName);
    bool Contains(std::u16string_view absoluteName) const;
    std::size_t Count() const;

private:
    mutable std::mutex _lock;
    std::unordered_set<std::u16string> _keys;
};

}  // namespace platform::pipeline
