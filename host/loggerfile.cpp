#include "host/loggerfile.h"

#include <iterator>

#include "configstring.h"
#include "filterlogger.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace host {

namespace {

bool Expand(const std::u16string& text, std::u16string& expanded)
{
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return false;
    expanded.assign(needed, u'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
    if (written == 0 || written > needed) return false;
    expanded.resize(written - 1);
    return true;
}

// A path with a place of its own: a drive, a UNC path, or an absolute path of this system.
bool NamesItsOwnPlace(const std::u16string& path)
{
    if (path.starts_with(u"/") || path.starts_with(u"\\\\")) return true;
    WCHAR drive[16] = {};
    return _wsplitpath_s(path.c_str(), drive, std::size(drive), nullptr, 0, nullptr, 0, nullptr, 0) == 0 && drive[0] != 0;
}

}  // namespace

std::optional<std::string> LoggerFileFor(const std::u16string& configurationString)
{
    const std::u16string allUsers = u"%ALLUSERSPROFILE%\\";
    std::u16string path;
    bool expanded = false;
    try {
        const ConfigString settings(configurationString.c_str());
        if (const std::u16string* location = settings.Find(u"OutputLocation")) {
            expanded = Expand(*location, path);
            std::u16string base;
            if (expanded && !NamesItsOwnPlace(path)) {
                expanded = Expand(allUsers, base);
                path.insert(0, base);
            }
        } else {
            expanded = Expand(allUsers + u"XPS.log", path);
        }
    } catch (...) {
        return std::nullopt;
    }
    if (!expanded || path.size() > kLogFilePathLimit) return std::nullopt;
    return platform::win32::NativePath(path);
}

}  // namespace host
