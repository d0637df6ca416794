/*
 * Keeps the output package's entry names findable by their lookup key. Add hashes the key into
 * NameIndex and holds the name in memory until Written records the entry's archive index. After
 * that, Name reads the name back from the ZipWriter. FindKey confirms each hash hit by reading
 * back the candidate's name.
 */
#include "host/package/opc/entrynames.h"

#include <stdexcept>

#include "host/package/opc/partnames.h"
#include "host/package/zip/zipwriter.h"

namespace host::package {

HRESULT EntryNames::Find(std::string_view name, std::optional<std::uint32_t>& id) const
{
    const std::string key = reading::LookupKey(name);
    return FindKey(key, KeyHash::Of(key), id);
}

HRESULT EntryNames::FindKey(std::string_view key, std::uint64_t hash, std::optional<std::uint32_t>& id) const
{
    HRESULT failure = S_OK;
    std::string candidate;
    // A read-back failure is remembered while probing goes on; afterwards any id found is dropped,
    // so a caller never gets an id from an incomplete lookup.
    id = _index.Find(hash, [&](std::uint32_t other) {
        HRESULT hr = Name(other, candidate);
        if (FAILED(hr)) failure = hr;
        return SUCCEEDED(hr) && reading::HasLookupKey(candidate, key);
    });
    if (FAILED(failure)) id.reset();
    return failure;
}

std::uint32_t EntryNames::Add(std::string_view name, Role role)
{
    const std::uint32_t id = _index.Insert(KeyHash::Of(reading::LookupKey(name)));
    // Ids and records stay in step because NameIndex hands out ids 0, 1, 2 and so on in order of
    // insertion.
    _records.push_back((kUnwritten << kRoleBits) | static_cast<std::uint32_t>(role));
    _unwritten.emplace(id, std::string(name));
    return id;
}

void EntryNames::Written(std::uint32_t id, std::size_t index)
{
    // An index equal to kUnwritten would read as "not written", and only 30 bits are left above
    // the two role bits.
    if (index >= kUnwritten) throw std::length_error("too many entries");
    _records[id] = (static_cast<std::uint32_t>(index) << kRoleBits) | (_records[id] & kRoleMask);
    _unwritten.erase(id);
}

HRESULT EntryNames::Name(std::uint32_t id, std::string& name) const
{
    if (id >= _records.size()) return E_INVALIDARG;
    if (EntryOf(_records[id]) != kUnwritten) return _archive.EntryName(EntryOf(_records[id]), name);
    name = _unwritten.at(id);
    return S_OK;
}

}  // namespace host::package
