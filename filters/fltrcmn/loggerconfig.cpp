/*
 * Derives from the plug-in module's path its folder and the file name of the logger library beside
 * it, and records the unexpanded configuration path; the constructor turns any failure into a
 * thrown HRESULT, while InitFromModule answers it.
 */
#include "loggerconfig.h"

#include <strsafe.h>

namespace {

constexpr size_t kDriveSize = 10;

// True when at least one file matches pattern; the search handle is closed at once.
bool FileExistsMatching(const WCHAR* pattern)
{
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileW(pattern, &data);
    if (found == INVALID_HANDLE_VALUE) return false;
    FindClose(found);
    return true;
}

}  // namespace

LoggerConfig::LoggerConfig(HMODULE module)
{
    if (module == nullptr) {
        OutputDebugStringW(u"hModule is NULL.  Throwing E_INVALIDARG.");
        throw HRESULT(E_INVALIDARG);
    }
    HRESULT hr = InitFromModule(module);
    if (FAILED(hr)) throw hr;
}

HRESULT LoggerConfig::InitFromModule(HMODULE module)
{
    try {
        WCHAR path[MAX_PATH + 1] = {};
        DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
        // A length of MAX_PATH or more means the path was truncated, and is a failure.
        if (length == 0 || length >= MAX_PATH) return E_UNEXPECTED;

        WCHAR drive[kDriveSize] = {};
        WCHAR dir[MAX_PATH] = {};
        WCHAR base[MAX_PATH] = {};
        WCHAR ext[MAX_PATH] = {};
        if (_wsplitpath_s(path, drive, kDriveSize, dir, MAX_PATH, base, MAX_PATH, ext, MAX_PATH) != 0) return E_UNEXPECTED;

        CHeapWString folder(drive);
        folder.Append(dir);
        ModuleFolder = folder;

        const size_t baseLength = CHeapWString::StringLength(base);
        CHeapWString name;
        // Example: base "abcdefgh" tries "abcdScribix.dll" in the folder and, when no such file
        // exists, uses "abcdefx0.dll"; a base of three or four characters takes all of them, and
        // "Harnix" or any base containing "prefix_" uses the fixed name.
        if (CHeapWString::Compare(base, u"Harnix") == 0 || CHeapWString::Find(base, u"prefix_", 0) >= 0) {
            name = u"prefix_Scribix.dll";
        } else {
            if (baseLength < 3) return E_UNEXPECTED;
            name.Assign(base, baseLength < 4 ? baseLength : 4);
            name.Append(u"Scribix.dll");
            CHeapWString candidate(folder);
            candidate.Append(name);
            if (!FileExistsMatching(candidate)) {
                if (baseLength < 5) return E_UNEXPECTED;
                name.Assign(base, baseLength < 6 ? baseLength : 6);
                name.Append(u"x0.dll");
            }
        }
        DefaultDllPath = folder;
        DefaultDllPath.Append(name);
        ConfigFilePath = kLoggerConfigFilePath;
        return S_OK;
    } catch (const CXDException& e) {
        return e.GetHResult() == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
