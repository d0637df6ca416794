#include "host/filterlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "filterlogger.h"
#include "host/filtercatalog.h"
#include "host/loggerfile.h"
#include "host/loggerprobe.h"
#include "host/package/systemerrortext.h"
#include "loggerconfig.h"
#include "platform/com/guid.h"
#include "platform/text/wide.h"
#include "platform/text/xmlescape.h"
#include "scribixfactory.h"
#include "trustedfile.h"

namespace host {

namespace {

// What the stop line quotes of the stopping filter's log: the messages it wrote last, which are
// nearest the stop, from the end of the log.
constexpr std::size_t kQuotedMessages = 4;
constexpr std::size_t kLogTail = 64 * 1024;

constexpr const char* kLogFileName = "filters.log";

// Why a filter with this configuration record would not load its logger plug-in, checked as the
// filter checks it; empty when it would.
std::string LoggerLibraryProblem(const LoggerConfig& config)
{
    LoggerLibrary library;
    if (!FindLoggerLibrary(config, library)) return "the path of the logger plug-in is longer than the filters take";
    std::string reason;
    if (!IsTrustedFile(library.file, reason)) return "the logger plug-in " + library.file + " cannot be used: " + reason;
    return {};
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> left(64 * 1024), right(64 * 1024);
    for (;;) {
        first.read(left.data(), static_cast<std::streamsize>(left.size()));
        second.read(right.data(), static_cast<std::streamsize>(right.size()));
        if (first.gcount() != second.gcount()) return false;
        if (first.gcount() == 0) return first.eof() && second.eof();
        if (!std::equal(left.begin(), left.begin() + first.gcount(), right.begin())) return false;
    }
}

// Whether `path` is the library `a` describes: the same file, or a copy of it byte for byte (a copy
// of a filter plug-in hands out filters as much as the plug-in does).
bool SameLibrary(const struct stat& a, const std::string& file, const std::string& path)
{
    struct stat b {};
    if (stat(path.c_str(), &b) != 0) return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_size == b.st_size && SameBytes(file, path);
}

// The name of the filter plug-in, of the chain or of the catalog beside the program, that `file`
// is; empty when it is none. A filter plug-in named as the logger gives the filter no logger: its
// class-object export hands out filters.
std::string FilterPlugInAt(const std::string& file, const std::vector<LoadedFilter>& filters)
{
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return {};
    for (const LoadedFilter& filter : filters) {
        char path[4096];
        const DWORD length = GetModuleFileNameA(filter.module, path, sizeof path);
        if (filter.module != nullptr && length > 0 && length < sizeof path && SameLibrary(status, file, path)) return filter.name;
    }
    const std::string folder = DefaultFilterFolder();
    for (const CatalogFilter& filter : kFilterCatalog) {
        if (SameLibrary(status, file, folder + "/" + std::string(filter.library))) return std::string(filter.library);
    }
    return {};
}

// The configuration that the filter at chain place `label` reads: its errors and warnings go to
// the log file in the all-users folder, each line marked with the label and nothing else.
std::string ConfigurationMarkup(const std::string& loggerLibrary, const std::string& label)
{
    return "<logger_config>\n"
           "  <logger_id dllpath=\"" +
           platform::text::EscapeXmlAttribute(loggerLibrary) + "\" classid=\"" + platform::com::GuidToString(CLSID_ScribixFile) + "\" intid=\"" +
           platform::com::GuidToString(IID_IFilterLogger) +
           "\"/>\n"
           "  <default_config><config_str>Critical=\"on\" Error=\"on\" Warning=\"on\" DisplayCompName=\"on\" ComponentName=\"" +
           label +
           "\" OutputLocation=\"" + kLogFileName + "\"</config_str></default_config>\n"
           "</logger_config>\n";
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(file, text.data() + done, text.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return close(file) == 0 && done == text.size();
}

// The last bytes of a file, from the start of a line; `exists` tells whether there is the file.
std::string Tail(const std::string& path, std::size_t size, bool& exists)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    exists = file >= 0 || errno != ENOENT;
    if (file < 0) return {};
    struct stat status {};
    std::string text;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto length = static_cast<std::size_t>(status.st_size);
        const std::size_t from = length > size ? length - size : 0;
        text.resize(length - from);
        const ssize_t got = pread(file, text.data(), text.size(), static_cast<off_t>(from));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (from > 0) {
            const std::size_t lineEnd = text.find('\n');
            text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
        }
    }
    close(file);
    return text;
}

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// A logged text without the name of the function that wrote it ("Schema::Validate: ..."): the name
// runs to the first ": " and has no blank outside its argument list.
std::string Message(const std::string& text)
{
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos || colon == 0) return Trimmed(text);
    int depth = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == ' ' && depth <= 0) return Trimmed(text);
    }
    return Trimmed(text.substr(colon + 2));
}

// The components whose loggers the stop line may speak of: the project's filters', and the
// default that any other filter's logger is configured with.
std::vector<std::u16string> LoggerComponents()
{
    std::vector<std::u16string> components = {u""};
    for (const CatalogFilter& filter : kFilterCatalog) components.emplace_back(filter.component);
    return components;
}

}  // namespace

FilterLog::FilterLog(const std::string& loggerLibrary) : _user(FindUserLoggerConfiguration(LoggerComponents())), _loggerLibrary(loggerLibrary)
{
    if (_user.state == UserLoggerConfiguration::State::Usable) {
        for (const auto& component : _user.configurationStrings) {
            if (std::optional<std::string> file = LoggerFileFor(component.second)) _userLogsBefore.emplace(*file, StateOf(*file));
        }
    }
    if (_user.state != UserLoggerConfiguration::State::None) return;
    // The library as the filters will judge it, named by the job's own configuration.
    LoggerConfig config;
    config.DllPath = platform::text::FromUtf8(loggerLibrary).c_str();
    _off = LoggerLibraryProblem(config);
    if (_off.empty()) MakeFolder();
}

FilterLog::~FilterLog()
{
    AfterLoading();
    RemoveFolder();
}

std::string FilterLog::LogFile() const { return _folder + "/" + kLogFileName; }

void FilterLog::MakeFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    const std::string parent = temporary && *temporary ? temporary : "/tmp";
    std::string pattern = parent + "/xpspipe-log.XXXXXX";
    // The logger writes to "<all-users folder>\filters.log", and to no file at all where that is
    // longer than it takes.
    if (platform::text::FromUtf8(pattern).size() + 1 + std::char_traits<char>::length(kLogFileName) > kLogFilePathLimit) {
        _off = "a log in the temporary folder " + parent + " would pass the logger's limit of " + std::to_string(kLogFilePathLimit) +
               " characters to its path";
        return;
    }
    package::SignalsHeld held;
    if (mkdtemp(pattern.data()) == nullptr) {
        _off = "no folder can be made in the temporary folder " + parent + ": " + SystemErrorWords(errno);
        return;
    }
    _folder = pattern;
    _removeFolder.Enter(_folder);
    _removeConfiguration.Enter(ConfigurationFile());
    _removeLog.Enter(LogFile());
}

void FilterLog::RemoveFolder()
{
    if (_folder.empty()) return;
    package::SignalsHeld held;
    unlink(ConfigurationFile().c_str());
    unlink(LogFile().c_str());
    rmdir(_folder.c_str());
    _removeConfiguration.Cancel();
    _removeLog.Cancel();
    _removeFolder.Cancel();
    _folder.clear();
}

void FilterLog::BeforeLoading(std::size_t index)
{
    if (_folder.empty()) return;
    if (!WriteWhole(ConfigurationFile(), ConfigurationMarkup(_loggerLibrary, std::to_string(index + 1)))) {
        // No log of the job's own, then; the filters find no configuration at all.
        _off = "its configuration cannot be written in " + _folder + ": " + SystemErrorWords(errno);
        AfterLoading();
        RemoveFolder();
        return;
    }
    if (!_environmentChanged) {
        if (const char* allUsers = std::getenv("ALLUSERSPROFILE")) _savedAllUsers = allUsers;
        setenv("ALLUSERSPROFILE", _folder.c_str(), 1);
        _environmentChanged = true;
    }
}

void FilterLog::AfterLoading()
{
    if (!_folder.empty()) unlink(ConfigurationFile().c_str());
    if (!_environmentChanged) return;
    if (_savedAllUsers) {
        setenv("ALLUSERSPROFILE", _savedAllUsers->c_str(), 1);
    } else {
        unsetenv("ALLUSERSPROFILE");
    }
    _environmentChanged = false;
}

std::string FilterLog::ReasonFrom(const std::string& label, bool& logged) const
{
    // Each line: the label right-aligned in ten characters and a blank, then the text; a text that
    // holds line ends goes on in lines without a label.
    std::vector<std::string> messages;
    bool current = false;
    const std::string log = Tail(LogFile(), kLogTail, logged);
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::size_t at = line.find_first_not_of(' ');
        std::size_t digits = at == std::string::npos ? 0 : line.find_first_not_of("0123456789", at);
        const bool labelled = at != std::string::npos && digits != std::string::npos && digits > at && digits == 10 && line[digits] == ' ';
        std::string text;
        if (labelled) {
            current = line.compare(at, digits - at, label) == 0;
            text = Message(line.substr(digits + 1));
        } else {
            text = Trimmed(line);
        }
        if (!current || text.empty()) continue;
        if (messages.empty() || messages.back() != text) messages.push_back(text);
    }
    std::string reason = messages.size() > kQuotedMessages ? "..." : "";
    for (std::size_t i = messages.size() > kQuotedMessages ? messages.size() - kQuotedMessages : 0; i < messages.size(); ++i) {
        if (!reason.empty()) reason += "; ";
        reason += messages[i];
    }
    return reason;
}

std::string FilterLog::UserLoggerProblem(std::size_t index, const std::vector<LoadedFilter>& filters) const
{
    // The record that the filter made of its own library when it was loaded, with the library
    // that the configuration names.
    LoggerConfig config;
    if (FAILED(config.InitFromModule(filters[index].module))) return "no logger plug-in can be named after " + filters[index].name;
    config.DllPath = _user.dllPath.c_str();
    if (std::string problem = LoggerLibraryProblem(config); !problem.empty()) return problem;
    LoggerLibrary library;
    if (!FindLoggerLibrary(config, library)) return {};
    if (const std::string filter = FilterPlugInAt(library.file, filters); !filter.empty()) {
        return "the logger plug-in " + library.file + " cannot be used: it is the filter plug-in " + filter + ", not a logger";
    }
    // What the filter's logger client made of the library, asked again as it asked.
    if (const std::string why = WhyNoLogger(library, _user.classId, _user.interfaceId); !why.empty()) {
        return "the logger plug-in " + library.file + " cannot be used: " + why;
    }
    return {};
}

FilterLog::FileState FilterLog::StateOf(const std::string& path)
{
    FileState state;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return state;
    state.exists = true;
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.size = status.st_size;
    state.modified = status.st_mtim;
    return state;
}

std::string FilterLog::UserLogWritten(std::size_t index, const std::vector<LoadedFilter>& filters) const
{
    const std::string settings = "; its settings are in " + _user.path + ")";
    const CatalogFilter* known = FindCatalogFilterByLibrary(filters[index].name);
    const std::optional<std::string> file = LoggerFileFor(ConfigurationStringFor(_user, known ? std::u16string(known->component) : u""));
    if (!file) {
        return " (the filters' log is off: the log file that its settings name is longer than the logger's limit of " +
               std::to_string(kLogFilePathLimit) + " characters" + settings;
    }
    const auto before = _userLogsBefore.find(*file);
    const FileState was = before != _userLogsBefore.end() ? before->second : FileState{};
    const FileState now = StateOf(*file);
    const bool written = now.exists && (!was.exists || now.device != was.device || now.inode != was.inode || now.size != was.size ||
                                        now.modified.tv_sec != was.modified.tv_sec || now.modified.tv_nsec != was.modified.tv_nsec);
    if (!written) return " (nothing was written to the filters' log " + *file + settings;
    return " (the filters' log tells why" + settings;
}

std::vector<std::string> FilterLog::UserLogFiles() const
{
    std::vector<std::string> files;
    for (const auto& log : _userLogsBefore) files.push_back(log.first);
    return files;
}

std::string FilterLog::WhyStopped(std::optional<std::size_t> index, const std::vector<LoadedFilter>& filters) const
{
    const bool named = index && *index < filters.size();
    switch (_user.state) {
    case UserLoggerConfiguration::State::Usable:
        // A stop that names no filter is the host's own finding (a page that its discard check
        // caught, a failure of no one stage), which no filter's log tells.
        if (!named) return {};
        if (const std::string problem = UserLoggerProblem(*index, filters); !problem.empty()) {
            return " (the filters' log is off: " + problem + "; its settings are in " + _user.path + ")";
        }
        return UserLogWritten(*index, filters);
    case UserLoggerConfiguration::State::Unusable:
        return " (the filters' log is off: " + _user.path + " cannot be used: " + _user.problem + ")";
    case UserLoggerConfiguration::State::None:
        break;
    }
    if (_folder.empty()) return " (the filters' log is off: " + _off + ")";
    if (!named) return {};
    // Filters loaded from one library share its logger, made when the first of them was loaded.
    std::size_t first = *index;
    for (std::size_t i = 0; i < *index; ++i) {
        if (filters[i].module != nullptr && filters[i].module == filters[*index].module) {
            first = i;
            break;
        }
    }
    bool logged = false;
    const std::string reason = ReasonFrom(std::to_string(first + 1), logged);
    if (!reason.empty()) return ": " + reason;
    return logged ? " (it logged no error or warning)" : " (no filter wrote to the log)";
}

}  // namespace host
