/*
 * Turns each --filter argument into a loaded plug-in. It splits off an optional class id and finds
 * the library by path, catalog name or file name, filling in the class id from the catalog when
 * none was given. It then loads the library and asks its DllGetClassObject for an
 * IPrintPipelineFilter. Loaded modules and filters are kept in _modules and _filters; Unload drops
 * the filters before it offers the modules for unloading in reverse order.
 */
#include "host/filterloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "host/filtercatalog.h"
#include "host/package/hresulttext.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace host {

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using CanUnloadNowFunction = HRESULT (*)();

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string FileNameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string KnownFilterNames()
{
    std::string names;
    for (const CatalogFilter& filter : kFilterCatalog) {
        if (filter.forTests) continue;
        if (!names.empty()) names += ", ";
        names += filter.name;
    }
    return names;
}

bool IsLibraryFileName(const std::string& name)
{
    auto endsWith = [&](std::string_view tail) {
        // The name must be longer than the suffix, so ".so" alone is not a library file.
        if (name.size() <= tail.size()) return false;
        for (std::size_t i = 0; i < tail.size(); ++i) {
            char c = name[name.size() - tail.size() + i];
            if (std::tolower(static_cast<unsigned char>(c)) != tail[i]) return false;
        }
        return true;
    };
    return endsWith(".so") || endsWith(".dll");
}

// "X.dll" is built as "X.so".
std::string BuiltFileName(const std::string& library)
{
    // Only ".dll" has a 'd' three from the end, while ".so" has the dot there: "Foo.DLL" becomes
    // "Foo.so" and "Foo.so" stays as it is.
    if (IsLibraryFileName(library) && std::tolower(static_cast<unsigned char>(library[library.size() - 3])) == 'd') {
        return library.substr(0, library.size() - 4) + ".so";
    }
    return library;
}

}  // namespace

std::string DefaultFilterFolder()
{
    WCHAR path[4096];
    DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    // Zero means failure and a full buffer may hold a cut-off path; both fall back to "lib".
    if (length == 0 || length >= 4096) return "lib";
    std::string program = platform::text::ToUtf8(std::u16string_view(path, length));
    std::size_t slash = program.rfind('/');
    std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    // Gives the lib folder beside the program's folder: "/opt/x/bin/xpspipe" gives "/opt/x/lib".
    return (std::filesystem::path(folder) / ".." / "lib").lexically_normal().string();
}

HRESULT FilterLibraries::Load(const std::string& argument, std::string& error)
{
    // "what[:CLSID]": a class id is what follows the last colon of the last path segment.
    std::string what = argument;
    std::optional<CLSID> classId;
    std::size_t colon = argument.rfind(':');
    // A colon followed by a slash belongs to the path, as in "dir:a/f.so". In "pass:ID" the ID is
    // split off.
    if (colon != std::string::npos && argument.find('/', colon) == std::string::npos) {
        classId = ParseClassId(std::string_view(argument).substr(colon + 1));
        if (!classId) {
            error = "--filter " + argument + ": " + argument.substr(colon + 1) + " is not a class id (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)";
            return E_INVALIDARG;
        }
        what = argument.substr(0, colon);
    }
    if (what.empty()) {
        error = "--filter " + argument + ": no filter named";
        return E_INVALIDARG;
    }

    const CatalogFilter* known = nullptr;
    std::string path;
    std::string label;  // how messages name the filter
    // A name with a slash is a path; it is taken as it stands and must exist.
    if (what.find('/') != std::string::npos) {
        if (!FileExists(what)) {
            error = "filter " + what + ": no such file";
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        path = what;
        label = what;
        known = FindCatalogFilterByLibrary(FileNameOf(what));
    } else {
        known = FindCatalogFilterByName(what);
        std::string library = known ? std::string(known->library) : what;
        if (!known) {
            if (!IsLibraryFileName(what)) {
                error = "unknown filter " + what + " (the project's filters: " + KnownFilterNames() +
                        "; or name a plug-in library file or path)";
                return E_INVALIDARG;
            }
            // A library file named directly may still be one of the catalog's, so its class id can
            // come from there.
            known = FindCatalogFilterByLibrary(what);
        }
        std::string besideUs = _folder + "/" + BuiltFileName(library);
        // The file in our folder wins; otherwise the bare name is left to the loader's own search.
        path = FileExists(besideUs) ? besideUs : library;
        label = library;
    }

    // One of ours that is neither in our lib folder nor where the loader finds libraries has not
    // been built. Nothing is loaded before the class id is known.
    const bool notBuiltHere = known && what.find('/') == std::string::npos && !FileExists(path);
    auto notBuilt = [&] {
        error = "filter " + std::string(known->name) + " is not built yet (" + std::string(known->library) + " is not in " + _folder + ")";
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    };
    // A class id given on the command line takes precedence over the catalog's.
    if (!classId && known && !known->classId.empty()) classId = ParseClassId(known->classId);
    // "Not built" is reported only when no class id is available. With a class id, loading is
    // tried, since the loader may find the library elsewhere.
    if (!classId && notBuiltHere) return notBuilt();
    if (!classId) {
        error = known ? "filter " + std::string(known->name) + " (" + FileNameOf(path) + "): its class id is not known yet; give it as " +
                            what + ":CLSID"
                      : "filter " + label + ": give its class id as " + what + ":CLSID";
        return E_INVALIDARG;
    }

    HMODULE module = LoadLibraryW(platform::text::FromUtf8(path).c_str());
    if (module == nullptr) {
        // dlerror is read at once, before later calls can replace its message.
        const char* reason = dlerror();
        if (notBuiltHere) return notBuilt();
        error = "filter " + label + " cannot be loaded: " + (reason ? reason : HresultWords(HRESULT_FROM_WIN32(GetLastError())));
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    // The module is recorded from here on, so Unload frees it even when the steps below fail.
    _modules.push_back(module);
    std::string name = FileNameOf(path);

    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        error = "filter " + label + " is no filter plug-in: it does not export DllGetClassObject";
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    CComPtr<IPrintPipelineFilter> filter;
    // DllGetClassObject is asked for the filter interface directly, not for a class factory.
    HRESULT hr = getClassObject(*classId, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter));
    // A success without a pointer is counted as E_POINTER.
    if (SUCCEEDED(hr) && !filter) hr = E_POINTER;
    if (FAILED(hr)) {
        error = "filter " + label + " has no filter of class " + platform::com::GuidToString(*classId) + ": " + DescribeHresult(hr);
        return hr;
    }
    _filters.push_back(LoadedFilter{name, filter, module});
    return S_OK;
}

void FilterLibraries::Unload()
{
    // The filters are cleared first, so the references they hold are released before each library
    // is asked DllCanUnloadNow.
    _filters.clear();
    // Libraries are offered for unloading in the reverse of their load order.
    for (auto module = _modules.rbegin(); module != _modules.rend(); ++module) {
        auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(*module, "DllCanUnloadNow"));
        // A library that still has objects out stays loaded for the rest of the process.
        if (canUnloadNow == nullptr || canUnloadNow() == S_OK) FreeLibrary(*module);
    }
    _modules.clear();
}

}  // namespace host
