/*
 * Supplies the logger's default mask: a registry DWORD value, or 0 when it is missing or of
 * another type.
 */
#include "debuglog.h"
#include "registry.h"

DebugLogger::MaskSource DebugLogger::DefaultMaskSource()
{
    return [] {
        Registry registry;
        RegistryValue value;
        if (!registry.ReadValue("HKLM", "Software\\Tavon", "Log", value) || value.type != kRegDword) return 0;
        return static_cast<int>(value.dwordValue);
    };
}
