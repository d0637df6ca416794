#include "logfilepath.h"

#include <iterator>

#include "filterlogger.h"

namespace {

// Expands the environment variables in text; false when the expansion fails.
bool Expand(const std::u16string& text, std::u16string& expanded)
{
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return false;
    expanded.assign(needed, u'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
    if (written == 0 || written > needed) return false;  // the environment changed in between
    expanded.resize(written - 1);
    return true;
}

// A path that names its own place: one with a drive, a UNC path, or an absolute path of this system.
bool NamesItsOwnPlace(const std::u16string& path)
{
    if (path.starts_with(u"/") || path.starts_with(u"\\\\")) return true;
    WCHAR drive[16] = {};
    return _wsplitpath_s(path.c_str(), drive, std::size(drive), nullptr, 0, nullptr, 0, nullptr, 0) == 0 && drive[0] != 0;
}

}  // namespace

std::optional<std::u16string> LogFilePathFor(const std::u16string* outputLocation)
{
    // The location is expanded before it is judged, so that a variable holding an absolute folder
    // is not placed under the base folder.
    std::u16string path;
    bool expanded;
    if (outputLocation != nullptr) {
        expanded = Expand(*outputLocation, path);
        std::u16string base;
        if (expanded && !NamesItsOwnPlace(path)) {
            expanded = Expand(kLogBaseFolder, base);
            path.insert(0, base);
        }
    } else {
        expanded = Expand(std::u16string(kLogBaseFolder) + kDefaultLogFileName, path);
    }
    if (!expanded || path.size() > kLogFilePathLimit) return std::nullopt;
    return path;
}
