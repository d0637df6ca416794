/*
 * Keeps a process-wide table from class GUIDs to creator functions, guarded by one mutex, and
 * serves CoCreateInstance from it. A registration replaces any earlier entry for the same GUID.
 * Creation copies the creator out under the lock and calls it afterwards.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/runtime.h"

namespace {

struct GuidLess {
    // The GUID's bytes, not its fields, define the map's order; any strict order serves for
    // lookup.
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

struct ClassEntry {
    std::string name;
    platform::com::ClassCreator creator;
};

struct ClassTable {
    std::mutex lock;
    std::map<GUID, ClassEntry, GuidLess> classes;
};

// Built on first use, so that classes registered from static initialisers of any library find it.
ClassTable& Table()
{
    // The table is allocated once and never destroyed, so no order of static destruction can
    // remove it while it is in use.
    static ClassTable* table = new ClassTable();
    return *table;
}

}  // namespace

HRESULT platform::com::RegisterClass(REFCLSID clsid, const char* name, ClassCreator creator)
{
    if (!creator) return E_INVALIDARG;
    ClassTable& table = Table();
    std::lock_guard guard(table.lock);
    table.classes[clsid] = ClassEntry{name ? name : "", std::move(creator)};
    return S_OK;
}

HRESULT platform::com::UnregisterClass(REFCLSID clsid)
{
    ClassTable& table = Table();
    std::lock_guard guard(table.lock);
    return table.classes.erase(clsid) ? S_OK : S_FALSE;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD /*dwClsContext*/, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused before the table is consulted.
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    platform::com::ClassCreator creator;
    {
        ClassTable& table = Table();
        std::lock_guard guard(table.lock);
        auto found = table.classes.find(rclsid);
        if (found == table.classes.end()) return REGDB_E_CLASSNOTREG;
        // The copy lets the creator run after the lock is released, even if its class is
        // unregistered meanwhile.
        creator = found->second.creator;
    }
    // Outside the lock: a creator may itself create objects.
    return creator(riid, ppv);
}
