/*
 * Maps the Windows module calls onto the dynamic loader. A name first goes to the layer's own
 * modules; otherwise it is turned into a native path, has a ".dll" ending changed to ".so", and
 * goes to dlopen. Handles are dlopen handles cast to HMODULE, so GetProcAddress and FreeLibrary
 * pass them back to dlsym and dlclose unless SystemExport claims them for the layer. File-name
 * queries take a module's path from its link map, or from /proc/self/exe for the program, and copy
 * it out in the caller's character width under the Windows truncation rule.
 */
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/text/asciicase.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"
#include "platform/win32/osfacts.h"

namespace {

HMODULE Load(std::string name)
{
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A module of the layer answers before any file lookup, so its name is never mapped or opened.
    if (HMODULE layer = platform::win32::SystemModule(name)) return layer;
    name = platform::win32::NativePath(name);
    // Windows library names are looked up as the shared object that the build makes of them.
    if (platform::text::EndsWithNoCase(name, ".dll")) name = name.substr(0, name.size() - 4) + ".so";
    // Only a regular file can be a library. The loader's open of a FIFO would wait for a writer for
    // ever, so anything else named by a path is refused by its status, before it is opened.
    struct stat status {};
    // Only paths are checked: a bare name is left to the loader's search, and a path that does not
    // exist passes on, so dlopen's failure sets the error.
    if (name.find('/') != std::string::npos && stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A bare name, or a path whose file exists but does not load, gives ERROR_MOD_NOT_FOUND;
        // only a path with no file behind it gives ERROR_FILE_NOT_FOUND.
        SetLastError(access(name.c_str(), F_OK) == 0 || name.find('/') == std::string::npos ? ERROR_MOD_NOT_FOUND
                                                                                             : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

std::string ModulePath(HMODULE module)
{
    if (module != nullptr) {
        link_map* map = nullptr;
        // A handle the loader cannot describe yields an empty path, which CopyOut turns into
        // ERROR_MOD_NOT_FOUND; an entry with an empty l_name falls through to /proc/self/exe.
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
        if (map->l_name != nullptr && map->l_name[0] != 0) return map->l_name;
    }
    // The program itself.
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<std::size_t>(length));
}

template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& path, Char* buffer, DWORD size)
{
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Truncation keeps a terminator: a 10-character path with size 8 copies seven characters and a
    // 0, then returns 8.
    if (path.size() >= size) {
        path.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(platform::text::ToUtf8(lpLibFileName));
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(lpLibFileName);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    if (hLibModule == nullptr) return FALSE;
    bool layerModule = false;
    // The null name here only fills layerModule; handles of the layer's own modules are never
    // passed to dlclose.
    platform::win32::SystemExport(hLibModule, nullptr, layerModule);
    if (layerModule) return TRUE;
    return dlclose(hLibModule) == 0 ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (hModule == nullptr || lpProcName == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    bool layerModule = false;
    FARPROC layerExport = platform::win32::SystemExport(hModule, lpProcName, layerModule);
    if (layerModule) return layerExport;
    void* symbol = dlsym(hModule, lpProcName);
    if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    return CopyOut(platform::text::FromUtf8(ModulePath(hModule)), lpFilename, nSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    return CopyOut(ModulePath(hModule), lpFilename, nSize);
}

HMODULE platform::win32::ModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // RTLD_NOLOAD reopens the file dladdr named without loading anything new; when that yields
    // nothing, the program's own handle is taken instead.
    void* handle = dlopen(info.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
    if (handle == nullptr) handle = dlopen(nullptr, RTLD_LAZY);  // the program itself
    if (handle == nullptr) return nullptr;
    // The module stays loaded while its code runs; the handle needs no reference of its own.
    dlclose(handle);
    return reinterpret_cast<HMODULE>(handle);
}
