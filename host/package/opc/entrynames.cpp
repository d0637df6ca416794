#include "host/package/opc/entrynames.h"

#include <stdexcept>

#include "host/package/zip/zipwriter.h"

namespace host::package {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint64_t FoldedHash(std::string_view name)
{
    KeyHash hash;
    for (char c : name) {
        const char folded = Folded(c);
        hash.Add(std::string_view(&folded, 1));
    }
    return hash.Value();
}

bool EqualFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

}  // namespace

HRESULT EntryNames::Find(std::string_view name, std::optional<std::uint32_t>& id) const
{
    HRESULT failure = S_OK;
    std::string candidate;
    id = _index.Find(FoldedHash(name), [&](std::uint32_t other) {
        HRESULT hr = Name(other, candidate);
        if (FAILED(hr)) failure = hr;
        return SUCCEEDED(hr) && EqualFolded(candidate, name);
    });
    if (FAILED(failure)) id.reset();
    return failure;
}

std::uint32_t EntryNames::Add(std::string_view name, Role role)
{
    const std::uint32_t id = _index.Insert(FoldedHash(name));
    _records.push_back((kUnwritten << kRoleBits) | static_cast<std::uint32_t>(role));
    _unwritten.emplace(id, std::string(name));
    return id;
}

void EntryNames::Written(std::uint32_t id, std::size_t index)
{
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
