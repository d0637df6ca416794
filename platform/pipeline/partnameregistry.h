// The names used in a job, so that no two parts get the same one (the package format compares
// names without regard to ASCII case) and no part lies inside another's name ("/a" beside "/a/b"),
// which no package may hold. New parts enter their names when they are made; the host's reader
// either enters the input package's names or, for a long job, answers for them itself
// (ReservedNames), so that the registry does not grow with the input. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pipeline/folderhashes.h"

namespace platform::pipeline {

// Names that something else keeps for parts it makes only when they are needed; asked from any
// thread.
class ReservedNames {
public:
    virtual ~ReservedNames() = default;
    // Whether the name is one of these, in any spelling that they match.
    virtual bool Contains(std::u16string_view absoluteName) const = 0;
    // Whether the name lies inside one of these (one of them is a folder of it) or holds one inside
    // it (it is a folder of one of them): a package holds no two such names.
    virtual bool NestsWith(std::u16string_view absoluteName) const = 0;
};

// The names that go with a part's name in the package that the job becomes (the name of its
// relationships part, say), for an absolute name.
using CompanionNames = std::function<std::vector<std::u16string>(std::u16string_view absoluteName)>;

// The key by which the job's names match, for an absolute name: equal for names that the package
// takes for one, its segments separated by "/", without the leading "/".
using PartNameKeyRule = std::function<std::string(std::u16string_view absoluteName)>;

class PartNameRegistry {
public:
    // False when the name (in any spelling that the key rule matches), or a name that goes with
    // it, is taken already, or when the name lies inside a taken name or holds one inside it.
    bool Reserve(std::u16string_view absoluteName);
    // Whether the name itself is taken.
    bool Contains(std::u16string_view absoluteName) const;
    // Names entered with Reserve.
    std::size_t Count() const;
    // Takes every name that `names` contains as taken, and the names inside them and their folders
    // as unavailable.
    void AddReserved(std::shared_ptr<const ReservedNames> names);
    // From now on a name is given only when the names that go with it are free as well: a package
    // may hold a relationships part whose part is missing, which a new part of that name would
    // take for its own.
    void SetCompanions(CompanionNames companions);
    // Names match by `key` (by default: ASCII letters in lower case), and so do their folders.
    // Before the first name is entered.
    void SetNameKey(PartNameKeyRule key);

private:
    std::string KeyOf(std::u16string_view absoluteName) const;
    bool HasKey(std::string_view key, std::uint64_t hash) const;
    bool IsTaken(std::u16string_view absoluteName) const;
    bool NestsWithTaken(std::u16string_view absoluteName, std::string_view key) const;

    mutable std::mutex _lock;
    // The keys entered, by KeyHash; a match is confirmed on the key.
    std::unordered_multimap<std::uint64_t, std::string> _keys;
    // Every folder of the keys entered.
    FolderHashes _folders;
    std::vector<std::shared_ptr<const ReservedNames>> _reserved;
    CompanionNames _companions;
    PartNameKeyRule _key;
};

}  // namespace platform::pipeline
