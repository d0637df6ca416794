#include "host/jobfiles.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/package/systemerrortext.h"
#include "host/package/zip/stagedfile.h"

namespace host {

namespace {

// Where the file that `path` names would be: an absolute path, links and "." or ".." resolved as
// far as they exist; empty when that cannot be told. Made absolute first, since a relative name
// keeps no folder of its own where nothing of it exists yet ("new.txt" against
// "sub/../new.txt").
std::filesystem::path PlaceOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(package::FileBehindLinks(path), error);
    if (error) return {};
    std::filesystem::path place = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : place;
}

// Whether `a` and `b` name one file: the same file where both exist (through links or other
// names), else the same place once links and "." or ".." are resolved.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    const bool firstExists = stat(a.c_str(), &first) == 0;
    const bool secondExists = stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) return false;
    const std::filesystem::path left = PlaceOf(a);
    return !left.empty() && left == PlaceOf(b);
}

// Whether `path` names a file that this process has mapped: its program, a library, a filter's
// plug-in or the logger plug-in that a filter loaded. Emptied as a trace, it would end the process
// with SIGBUS at the next page of its code that is read in; replaced as the output, the plug-in
// or program would be lost for the package. Told by the file's identity, as the system counts the
// files it maps; a file whose name now names another is not it.
bool IsLoadedCode(const std::string& path)
{
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // start-end permissions offset device inode path
        std::istringstream fields(line);
        std::string range, permissions, offset, device;
        unsigned long long inode = 0;
        if (!(fields >> range >> permissions >> offset >> device >> inode) || inode != named.st_ino) continue;
        std::string file;
        std::getline(fields >> std::ws, file);
        struct stat mapped {};
        if (!file.empty() && file.front() == '/' && stat(file.c_str(), &mapped) == 0 && mapped.st_dev == named.st_dev &&
            mapped.st_ino == named.st_ino) {
            return true;
        }
    }
    return false;
}

// Whether `path` names the file that standard output is, where a second writer would mix its bytes
// with the package's or write into a file the job reads. A device (/dev/null, a terminal) takes
// any number of writers.
bool IsStandardOutput(const std::string& path)
{
    struct stat named {}, out {};
    return fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode) && stat(path.c_str(), &named) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// Whether standard error is the file that standard output is ("2>&1"), alike.
bool StandardErrorIsStandardOutput()
{
    struct stat error {}, out {};
    return fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode) && fstat(STDERR_FILENO, &error) == 0 &&
           error.st_dev == out.st_dev && error.st_ino == out.st_ino;
}

bool Refuse(int code, std::string text, int& exitCode, std::string& message)
{
    exitCode = code;
    message = std::move(text);
    return false;
}

// A file that the job writes (the output, the trace) goes into a folder that exists: the same check
// and words for each. `label` starts the message ("out.xps: ", "--trace t.txt: ").
bool CheckFolderOf(const std::string& path, const std::string& label, int& exitCode, std::string& message)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return true;
    const std::string folder = package::FolderOf(package::FileBehindLinks(path));
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return Refuse(kExitUsage, label + "there is no folder " + folder, exitCode, message);
    }
    // A name in the process file system that names nothing yet, such as /dev/fd/3 or
    // /proc/self/fd/3 for a descriptor that is not open, would name whatever the job opens under
    // that number: the input, the output being written. No file can be made there anyway.
    struct statfs system {};
    if (statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
        return Refuse(kExitUsage, label + "no such file, and none can be made in " + folder, exitCode, message);
    }
    return true;
}

// Standard output is no file the job reads (the input, a ticket file): what goes there would be
// written into it. `label` starts the message.
bool CheckStandardOutputReadsNothing(const JobSettings& settings, const std::string& label, int& exitCode, std::string& message)
{
    if (IsStandardOutput(settings.input)) return Refuse(kExitUsage, label + "standard output is the input " + settings.input, exitCode, message);
    for (const std::string& ticket : settings.ticketFiles) {
        if (IsStandardOutput(ticket)) return Refuse(kExitUsage, label + "standard output is the ticket file " + ticket, exitCode, message);
    }
    for (const std::string& log : settings.filterLogs) {
        if (IsStandardOutput(log)) return Refuse(kExitUsage, label + "standard output is the filters' log " + log, exitCode, message);
    }
    return true;
}

bool CheckOutput(const JobSettings& settings, int& exitCode, std::string& message)
{
    const std::string& output = settings.output;
    if (output == kStandardStream) {
        if (isatty(STDOUT_FILENO)) {
            return Refuse(kExitUsage, "standard output is a terminal: redirect it, or name an output file", exitCode, message);
        }
        return CheckStandardOutputReadsNothing(settings, "-: ", exitCode, message);
    }
    // A link is followed: the file it names is replaced, the link stays. The system follows it
    // first, since links such as /dev/stdout name a pipe or a device by no path of their own.
    struct stat status {};
    if ((stat(output.c_str(), &status) == 0 || stat(package::FileBehindLinks(output).c_str(), &status) == 0) &&
        !S_ISREG(status.st_mode)) {
        std::string text = output + ": is " + KindOfFile(status.st_mode) + "; the package goes to a regular file";
        if (!S_ISDIR(status.st_mode)) text += ", or to standard output as -";
        return Refuse(kExitUsage, text, exitCode, message);
    }
    // A descriptor's name (/dev/fd/N) for a file that was removed, or made in memory, leads to no
    // folder: what the system shows as its target ("/tmp/a.xps (deleted)", "/memfd:a (deleted)")
    // would be a new file made elsewhere.
    struct stat behind {};
    if (stat(output.c_str(), &status) == 0 && (stat(package::FileBehindLinks(output).c_str(), &behind) != 0 ||
                                                behind.st_dev != status.st_dev || behind.st_ino != status.st_ino)) {
        return Refuse(kExitUsage,
                      output + ": is a file that no folder names (removed, or made in memory); the package goes to a regular file, "
                               "or to standard output as -",
                      exitCode, message);
    }
    if (SameFile(settings.input, output)) return Refuse(kExitUsage, output + ": the output must not be the input", exitCode, message);
    if (IsLoadedCode(output)) {
        return Refuse(kExitUsage, output + ": the output must not be a program or library that the job has loaded", exitCode, message);
    }
    for (const std::string& ticket : settings.ticketFiles) {
        if (SameFile(ticket, output)) return Refuse(kExitUsage, output + ": the output must not be the ticket file " + ticket, exitCode, message);
    }
    for (const std::string& log : settings.filterLogs) {
        if (SameFile(log, output)) return Refuse(kExitUsage, output + ": the output must not be the filters' log " + log, exitCode, message);
    }
    return CheckFolderOf(output, output + ": ", exitCode, message);
}

bool CheckTrace(const JobSettings& settings, int& exitCode, std::string& message)
{
    const std::string& trace = settings.traceFile;
    if (trace.empty()) return true;
    const std::string option = "--trace " + trace + ": ";
    if (trace == kStandardStream) {
        if (settings.output == kStandardStream) return Refuse(kExitUsage, option + "the package goes to standard output", exitCode, message);
        if (IsStandardOutput(settings.output)) return Refuse(kExitUsage, option + "standard output is the output " + settings.output, exitCode, message);
        return CheckStandardOutputReadsNothing(settings, option, exitCode, message);
    }
    if (settings.output == kStandardStream && IsStandardOutput(trace)) {
        return Refuse(kExitUsage, option + "the package goes to standard output", exitCode, message);
    }
    if (SameFile(trace, settings.input)) return Refuse(kExitUsage, option + "the trace must not be the input", exitCode, message);
    if (IsLoadedCode(trace)) return Refuse(kExitUsage, option + "the trace must not be a program or library that the job has loaded", exitCode, message);
    if (settings.output != kStandardStream && SameFile(trace, settings.output)) {
        return Refuse(kExitUsage, option + "the trace must not be the output", exitCode, message);
    }
    for (const std::string& ticket : settings.ticketFiles) {
        if (SameFile(trace, ticket)) return Refuse(kExitUsage, option + "the trace must not be the ticket file " + ticket, exitCode, message);
    }
    for (const std::string& log : settings.filterLogs) {
        if (SameFile(trace, log)) return Refuse(kExitUsage, option + "the trace must not be the filters' log " + log, exitCode, message);
    }
    struct stat status {};
    if (stat(trace.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return Refuse(kExitUsage, option + "is a folder", exitCode, message);
    return CheckFolderOf(trace, option, exitCode, message);
}

// What the job did is told on standard error where the package goes to standard output, which must
// then be no other file; on standard output otherwise, where it is no line in a file that the job
// reads, in its trace, or in the file that the output replaces, which stays as it was should the
// job fail.
bool CheckReport(const JobSettings& settings, int& exitCode, std::string& message)
{
    if (!settings.report) return true;
    const std::string option = "--verbose: ";
    if (settings.output == kStandardStream) {
        if (!StandardErrorIsStandardOutput()) return true;
        return Refuse(kExitUsage, option + "standard error is standard output, where the package goes", exitCode, message);
    }
    if (IsStandardOutput(settings.output)) {
        return Refuse(kExitUsage, option + "standard output is the output " + settings.output, exitCode, message);
    }
    const std::string& trace = settings.traceFile;
    if (!trace.empty() && trace != kStandardStream && IsStandardOutput(trace)) {
        return Refuse(kExitUsage, option + "standard output is the trace " + trace, exitCode, message);
    }
    return CheckStandardOutputReadsNothing(settings, option, exitCode, message);
}

}  // namespace

const char* KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

bool CheckJobFiles(const JobSettings& settings, int& exitCode, std::string& message)
{
    if (settings.input == kStandardStream) {
        return Refuse(kExitUsage, "the input cannot be standard input: name the package's file", exitCode, message);
    }
    // Links that lead nowhere but round would be replaced by the file written; a name longer than
    // the system takes would fail only once the job is done.
    for (const std::string& written : {settings.output, settings.traceFile}) {
        struct stat status {};
        if (written.empty() || written == kStandardStream || stat(written.c_str(), &status) == 0) continue;
        if (errno == ELOOP) return Refuse(kExitUsage, written + ": is a loop of symbolic links", exitCode, message);
        if (errno == ENAMETOOLONG) return Refuse(kExitUsage, written + ": " + SystemErrorWords(ENAMETOOLONG), exitCode, message);
    }
    return CheckOutput(settings, exitCode, message) && CheckTrace(settings, exitCode, message) && CheckReport(settings, exitCode, message);
}

}  // namespace host
