/*
 * Keeps the job's taken names as keys in a hash multimap, together with a set of hashes of their
 * folders, and asks any external ReservedNames sources first. Reserve works under the mutex: it
 * refuses a name that is taken, that nests with a taken name, or whose companion names are taken,
 * and records the key and its folders only after all checks pass. Contains answers only the taken
 * check.
 */
#include "platform/pipeline/partnameregistry.h"

#include "platform/pipeline/partname.h"
#include "platform/text/keyhash.h"
#include "platform/text/wide.h"

namespace platform::pipeline {

std::string PartNameRegistry::KeyOf(std::u16string_view absoluteName) const
{
    // A key rule set with SetNameKey is used as it is. The default folds ASCII letters to lower
    // case and drops the leading "/", so "/Pages/P1" becomes "pages/p1".
    if (_key) return _key(absoluteName);
    std::string key = platform::text::ToUtf8(PartNameKey(absoluteName));
    if (!key.empty() && key.front() == '/') key.erase(0, 1);
    return key;
}

bool PartNameRegistry::HasKey(std::string_view key, std::uint64_t hash) const
{
    // Different keys may share a hash, so each entry under the hash is compared on the full key.
    auto [first, last] = _keys.equal_range(hash);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == key) return true;
    }
    return false;
}

bool PartNameRegistry::IsTaken(std::u16string_view absoluteName) const
{
    for (const std::shared_ptr<const ReservedNames>& names : _reserved) {
        if (names->Contains(absoluteName)) return true;
    }
    const std::string key = KeyOf(absoluteName);
    return HasKey(key, platform::text::KeyHash::Of(key));
}

// Each folder of the name is looked up among the keys by the hash made as the key is read, and
// the name among the folders by its hash alone, so that a name of many segments costs its length.
bool PartNameRegistry::NestsWithTaken(std::u16string_view absoluteName, std::string_view key) const
{
    for (const std::shared_ptr<const ReservedNames>& names : _reserved) {
        if (names->NestsWith(absoluteName)) return true;
    }
    // Covers a taken name lying inside this one: after "a/b" is entered, the folder set holds the
    // hash of "a".
    if (_folders.Contains(platform::text::KeyHash::Of(key))) return true;
    bool inside = false;
    // Covers the other direction, a folder of this name that is itself a taken key, as "a/b" after
    // "a". The callback answers false once a taken folder is found, and `inside` keeps that
    // result.
    platform::text::ForEachFolderKey(key, [&](std::string_view folder, std::uint64_t hash) {
        inside = HasKey(folder, hash);
        return !inside;
    });
    return inside;
}

bool PartNameRegistry::Reserve(std::u16string_view absoluteName)
{
    std::lock_guard guard(_lock);
    if (IsTaken(absoluteName)) return false;
    std::string key = KeyOf(absoluteName);
    if (NestsWithTaken(absoluteName, key)) return false;
    // Companion names are checked only for being taken, not for nesting, and they are never
    // entered themselves.
    if (_companions) {
        for (const std::u16string& companion : _companions(absoluteName)) {
            if (IsTaken(companion)) return false;
        }
    }
    // Reached only after every check has passed, so a refused name leaves nothing behind.
    _folders.AddFoldersOf(key);
    const std::uint64_t hash = platform::text::KeyHash::Of(key);
    _keys.emplace(hash, std::move(key));
    return true;
}

bool PartNameRegistry::Contains(std::u16string_view absoluteName) const
{
    std::lock_guard guard(_lock);
    return IsTaken(absoluteName);
}

void PartNameRegistry::AddReserved(std::shared_ptr<const ReservedNames> names)
{
    if (!names) return;
    std::lock_guard guard(_lock);
    _reserved.push_back(std::move(names));
}

void PartNameRegistry::SetCompanions(CompanionNames companions)
{
    std::lock_guard guard(_lock);
    _companions = std::move(companions);
}

void PartNameRegistry::SetNameKey(PartNameKeyRule key)
{
    std::lock_guard guard(_lock);
    _key = std::move(key);
}

std::size_t PartNameRegistry::Count() const
{
    std::lock_guard guard(_lock);
    return _keys.size();
}

}  // namespace platform::pipeline
