/*
 * Stands in for kernel32 and setupapi when a program loads them: the module handle is the address
 * of the library's entry in gModules, not a loaded image. SystemExport recognises such a handle by
 * comparing addresses, then looks the export up by name in that entry's null-terminated table.
 */
#include "platform/win32/systemmodules.h"

#include <cstring>
#include <string>

#include "platform/win32/compressedfiles.h"
#include "platform/win32/osfacts.h"
#include "platform/win32/osprofile.h"

namespace {

struct Export {
    const char* name;
    FARPROC function;
};

// A module of the layer: an address that is no loaded library.
struct LayerModule {
    const char* name;
    const Export* exports;
};

const Export kKernel32Exports[] = {
    {"IsWow64Process", reinterpret_cast<FARPROC>(&IsWow64Process)},
    {"GetNativeSystemInfo", reinterpret_cast<FARPROC>(&GetNativeSystemInfo)},
    {nullptr, nullptr},
};
const Export kSetupApiExports[] = {
    {"SetupGetFileCompressionInfoExA", reinterpret_cast<FARPROC>(&SetupGetFileCompressionInfoExA)},
    {"SetupDecompressOrCopyFileA", reinterpret_cast<FARPROC>(&SetupDecompressOrCopyFileA)},
    {nullptr, nullptr},
};
LayerModule gModules[] = {{"kernel32", kKernel32Exports}, {"setupapi", kSetupApiExports}};

// Compares ASCII letters without case, so "KERNEL32.DLL" matches kernel32 with its ".dll" added.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

HMODULE platform::win32::SystemModule(const std::string& name)
{
    for (LayerModule& module : gModules)
        if (EqualNoCase(name, module.name) || EqualNoCase(name, std::string(module.name) + ".dll")) return reinterpret_cast<HMODULE>(&module);
    return nullptr;
}

FARPROC platform::win32::SystemExport(HMODULE module, const char* name, bool& layerModule)
{
    // Cleared first, so a handle that is none of the layer's leaves false and sets no error.
    layerModule = false;
    for (LayerModule& candidate : gModules) {
        if (module != reinterpret_cast<HMODULE>(&candidate)) continue;
        layerModule = true;
        // A null name fails without setting an error.
        if (name == nullptr) return nullptr;
        // A system without IsWow64Process (before XP SP2) is one profile fact.
        if (std::strcmp(name, "IsWow64Process") == 0 && !Profile().wow64Function) break;
        for (const Export* e = candidate.exports; e->name; ++e)
            if (std::strcmp(e->name, name) == 0) return e->function;
        break;
    }
    // Set only for a layer module: an unknown name, or IsWow64Process withheld by the profile.
    if (layerModule) SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}
