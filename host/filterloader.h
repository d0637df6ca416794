// Loading the filter plug-ins of a job with the library loader and asking each for its filter
// object through its class-object export, as the print pipeline does.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/pipeline/filterpipeline.h"

namespace host {

struct LoadedFilter {
    std::string name;  // the library's file name, for messages ("PassFilter.so")
    CComPtr<IPrintPipelineFilter> filter;
    HMODULE module = nullptr;  // the library; filters loaded from one library share its globals
};

// The lib folder beside the folder of this program (".../bin/xpspipe" -> ".../lib"), where the
// build puts the plug-ins.
std::string DefaultFilterFolder();

class FilterLibraries {
public:
    // Short names and bare file names are looked up in `folder` first, then where the dynamic
    // loader searches.
    explicit FilterLibraries(std::string folder) : _folder(std::move(folder)) {}
    ~FilterLibraries() { Unload(); }
    FilterLibraries(const FilterLibraries&) = delete;
    FilterLibraries& operator=(const FilterLibraries&) = delete;

    // Loads the filter that `argument` names and appends it: a short name of the catalog, a library
    // file name or a path, each optionally followed by ":CLSID". A library that is not one of the
    // catalog's needs the class id. Fails with a message in one line.
    HRESULT Load(const std::string& argument, std::string& error);

    const std::vector<LoadedFilter>& Filters() const { return _filters; }

    // Releases the filter objects, then unloads each library that says it can be unloaded. Call
    // once everything the filters made is released.
    void Unload();

private:
    std::string _folder;
    std::vector<LoadedFilter> _filters;
    std::vector<HMODULE> _modules;
};

}  // namespace host
