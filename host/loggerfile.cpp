/*
 * Turns a logger configuration string into the file the logger writes to, using the logger's own
 * rule for its OutputLocation setting; a throw while parsing, or no path, gives nothing.
 */
#include "host/loggerfile.h"

#include "configstring.h"
#include "logfilepath.h"
#include "platform/win32/kernel.h"

namespace host {

std::optional<std::string> LoggerFileFor(const std::u16string& configurationString)
{
    std::optional<std::u16string> path;
    try {
        const ConfigString settings(configurationString.c_str());
        path = LogFilePathFor(settings.Find(u"OutputLocation"));
    } catch (...) {
        return std::nullopt;
    }
    if (!path) return std::nullopt;
    return platform::win32::NativePath(*path);
}

}  // namespace host
