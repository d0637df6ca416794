// The names used in a job, so that no two parts get the same one (the package format compares
// names without regard to ASCII case). New parts enter their names when they are made; the host's
// reader either enters the input package's names or, for a long job, answers for them itself
// (ReservedNames), so that the registry does not grow with the input. Safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform::pipeline {

// Names that something else keeps for parts it makes only when they are needed; asked from any
// thread.
class ReservedNames {
public:
    virtual ~ReservedNames() = default;
    virtual bool Contains(std::u16string_view absoluteName) const = 0;
};

// The names that go with a part's name in the package that the job becomes (the name of its
// relationships part, say), for an absolute name.
using CompanionNames = std::function<std::vector<std::u16string>(std::u16string_view absoluteName)>;

class PartNameRegistry {
public:
    // False when the name (in any case), or a name that goes with it, is taken already.
    bool Reserve(std::u16string_view absoluteName);
    bool Contains(std::u16string_view absoluteName) const;
    // Names entered with Reserve.
    std::size_t Count() const;
    // Takes every name that `names` contains as taken.
    void AddReserved(std::shared_ptr<const ReservedNames> names);
    // From now on a name is given only when the names that go with it are free as well: a package
    // may hold a relationships part whose part is missing, which a new part of that name would
    // take for its own.
    void SetCompanions(CompanionNames companions);

private:
    bool IsReservedElsewhere(std::u16string_view absoluteName) const;
    bool IsTaken(std::u16string_view absoluteName) const;

    mutable std::mutex _lock;
    std::unordered_set<std::u16string> _keys;
    std::vector<std::shared_ptr<const ReservedNames>> _reserved;
    CompanionNames _companions;
};

}  // namespace platform::pipeline
