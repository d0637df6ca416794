/*
 * Stores each property as its own VARIANT copy in a name-keyed map guarded by a mutex. Add inserts
 * or replaces, Get hands out a fresh copy, and Delete removes. Any value that is replaced or
 * removed is cleared only after the lock is released.
 */
#include "platform/pipeline/propertybag.h"

#include <new>

namespace platform::pipeline {

PropertyBag::~PropertyBag()
{
    for (auto& [name, value] : _values) VariantClear(&value);
}

HRESULT PropertyBag::AddProperty(const OLECHAR* name, const VARIANT* value)
{
    if (name == nullptr || value == nullptr) return E_POINTER;
    VARIANT copy;
    VariantInit(&copy);
    // The copy is made before the lock is taken, so a failing VariantCopy leaves the bag
    // untouched.
    HRESULT hr = VariantCopy(&copy, value);
    if (FAILED(hr)) return hr;
    VARIANT previous;
    VariantInit(&previous);
    try {
        std::lock_guard guard(_lock);
        // When the name is new, the map takes over `copy`; when it exists, the old value moves to
        // `previous` and `copy` takes its place; if the insert throws, `copy` is cleared below.
        auto [entry, added] = _values.try_emplace(name, copy);
        if (!added) {
            previous = entry->second;
            entry->second = copy;
        }
    } catch (const std::bad_alloc&) {
        VariantClear(&copy);
        return E_OUTOFMEMORY;
    }
    // The replaced value may hold an object; it is let go outside the lock.
    VariantClear(&previous);
    return S_OK;
}

HRESULT PropertyBag::GetProperty(const OLECHAR* name, VARIANT* value)
{
    if (value == nullptr) return E_POINTER;
    // The caller's variant is empty by contract; it is not cleared, so garbage in it is harmless.
    VariantInit(value);
    if (name == nullptr) return E_POINTER;
    std::lock_guard guard(_lock);
    auto entry = _values.find(name);
    // A missing name answers E_ELEMENT_NOT_FOUND with the caller's variant left empty.
    if (entry == _values.end()) return E_ELEMENT_NOT_FOUND;
    VARIANT copy;
    VariantInit(&copy);
    // Copying under the lock keeps a concurrent Add or Delete from clearing the stored value
    // halfway through the copy.
    HRESULT hr = VariantCopy(&copy, &entry->second);
    if (FAILED(hr)) return hr;
    *value = copy;
    return S_OK;
}

HRESULT PropertyBag::DeleteProperty(const OLECHAR* name)
{
    if (name == nullptr) return E_POINTER;
    VARIANT removed;
    VariantInit(&removed);
    {
        std::lock_guard guard(_lock);
        auto entry = _values.find(name);
        // A missing name is S_FALSE, not a failure.
        if (entry == _values.end()) return S_FALSE;
        removed = entry->second;
        _values.erase(entry);
    }
    VariantClear(&removed);
    return S_OK;
}

}  // namespace platform::pipeline
