/*
 * Finds the logger configuration file that the filters would read and sorts it as none, unusable
 * (with a one-line reason) or usable. The path is expanded as the filters expand it, into 520
 * characters. The file is then checked by type, read once, and parsed with no component for the
 * DLL path and the class and interface ids. Each requested component's configuration string comes
 * from further parses of that same content. ConfigurationStringFor then looks a component up in
 * the result.
 */
#include "host/userloggerconfiguration.h"

#include <sys/stat.h>

#include "host/jobfiles.h"
#include "host/package/hresulttext.h"
#include "loggerconfig.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"
#include "scribixfactory.h"

namespace host {

namespace {

// What a filter's logger going by `component` is configured with.
std::u16string ConfigurationStringIn(const std::string& content, const std::u16string& component)
{
    LoggerConfig record;
    // If parsing fails for one component, that component gets an empty string; the whole lookup
    // does not fail. Otherwise the component's own string is used, or the default string when its
    // own is empty.
    if (FAILED(ScribixFactory::ParseConfigContent(record, content, component.c_str()))) return {};
    return record.MyConfigStr.GetLength() > 0 ? record.MyConfigStr.GetString() : record.DefConfigStr.GetString();
}

}  // namespace

UserLoggerConfiguration FindUserLoggerConfiguration(const std::vector<std::u16string>& components)
{
    UserLoggerConfiguration found;
    // Expanded as the filters expand it, into as much room as they give it.
    WCHAR expanded[520] = {};
    const DWORD needed = ExpandEnvironmentStringsW(kLoggerConfigFilePath, expanded, 520);
    found.path = platform::win32::NativePath(std::u16string(expanded));
    // ExpandEnvironmentStringsW returns the length it needs including the terminator, so 0 means
    // it failed and more than 520 means the result was cut off.
    if (needed == 0 || needed > 520) {
        found.state = UserLoggerConfiguration::State::Unusable;
        found.problem = "its path is longer than the filters take";
        return found;
    }
    // The filters take a file that they cannot see for none at all.
    struct stat status {};
    // A path that stat cannot reach returns `found` with its state untouched here.
    if (stat(found.path.c_str(), &status) != 0) return found;
    // From here on, every return that sets no other state reports Unusable.
    found.state = UserLoggerConfiguration::State::Unusable;
    if (!S_ISREG(status.st_mode)) {
        found.problem = std::string("it is ") + KindOfFile(status.st_mode);
        return found;
    }
    // Read once, so that every answer below is about the same file, however it changes meanwhile.
    std::string content;
    std::string refusal;
    LoggerConfig record;
    HRESULT hr = ScribixFactory::ReadConfigFile(expanded, content, &refusal);
    if (SUCCEEDED(hr)) hr = ScribixFactory::ParseConfigContent(record, content, u"");
    // A file that vanishes between the stat and the read counts as none, just as an unreachable
    // path does.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        found.state = UserLoggerConfiguration::State::None;
    } else if (hr == E_ACCESSDENIED && !refusal.empty()) {
        found.problem = refusal;
    } else if (hr == E_FAIL) {
        found.problem = "its logger_id needs both a classid and an intid";
    } else if (hr == XML_E_PARSEERROR) {
        found.problem = "the filters' XML reader refuses it (it is not well-formed, or its entities expand too far)";
    } else if (FAILED(hr)) {
        found.problem = "the filters cannot read it (" + DescribeHresult(hr) + ")";
    } else {
        found.state = UserLoggerConfiguration::State::Usable;
        found.dllPath = record.DllPath.GetString();
        found.classId = record.ClassIDStr.GetString();
        found.interfaceId = record.InterfaceIDStr.GetString();
        // A component named twice is parsed twice, and its second result overwrites the first with
        // the same content.
        for (const std::u16string& component : components) found.configurationStrings[component] = ConfigurationStringIn(content, component);
    }
    return found;
}

std::u16string ConfigurationStringFor(const UserLoggerConfiguration& configuration, const std::u16string& component)
{
    const auto found = configuration.configurationStrings.find(component);
    // A component that was never requested gives an empty string, the same as one whose parse
    // failed.
    return found != configuration.configurationStrings.end() ? found->second : std::u16string();
}

}  // namespace host
