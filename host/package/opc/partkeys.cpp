/*
 * Keeps only each name's key hash and the caller's ref, and asks the owner for a name through
 * NameOf only to confirm a hash match.
 */
#include "host/package/opc/partkeys.h"

#include "host/package/opc/partnames.h"

namespace host::package {

void PartKeys::Add(std::string_view name, std::uint32_t ref)
{
    _index.Insert(KeyHash::Of(reading::LookupKey(name)));
    _refs.push_back(ref);
}

HRESULT PartKeys::Contains(std::u16string_view partName, bool& found) const
{
    const std::string key = reading::LookupKey(partName);
    HRESULT failure = S_OK;
    std::string candidate;
    found = _index
                .Find(KeyHash::Of(key),
                      [&](std::uint32_t id) {
                          // A name that cannot be read counts as no match, and the search goes on.
                          // Its failure is still returned even when another candidate matched, so
                          // check the HRESULT before `found`.
                          HRESULT hr = _nameOf(_refs[id], candidate);
                          if (FAILED(hr)) failure = hr;
                          return SUCCEEDED(hr) && reading::HasLookupKey(candidate, key);
                      })
                .has_value();
    return failure;
}

}  // namespace host::package
