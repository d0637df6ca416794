// xpspipe: the print pipeline host. Reads an XPS package, runs its parts through a chain of
// filter plug-ins and writes what the last one sends as an XPS package.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/commandline.h"
#include "host/filtercatalog.h"
#include "host/filterloader.h"
#include "host/filterlog.h"
#include "host/jobfiles.h"
#include "host/messagetext.h"
#include "host/package/systemerrortext.h"
#include "host/package/zip/removalonsignal.h"
#include "host/printjob.h"
#include "host/ticketfile.h"
#include "platform/text/wide.h"

#ifndef XPSDRV_VERSION
#define XPSDRV_VERSION "0"
#endif

namespace {

int Complain(int exitCode, const std::string& message)
{
    std::fprintf(stderr, "xpspipe: %s\n", host::PrintableLine(message).c_str());
    return exitCode;
}

// Whether what went to `stream` reached it; the message says why not.
bool Flushed(std::FILE* stream, std::string& problem)
{
    errno = 0;
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return true;
    const int error = errno != 0 ? errno : EIO;
    problem = std::string("cannot write to ") + (stream == stdout ? "standard output" : "standard error") + ": " +
              host::SystemErrorWords(error);
    return false;
}

// What went to standard output reached it, or the program says it did not.
int Finish(int exitCode)
{
    std::string problem;
    if (!Flushed(stdout, problem)) return Complain(host::kExitCannotWrite, problem);
    return exitCode;
}

const char* Plural(std::size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// To standard output, or to standard error when the package goes to standard output. Told before
// the output is put in place, which can still fail, so it says what is being written: false with
// the problem when it could not be told, and the output is then not written.
bool TellWhatWasDone(const host::CommandLine& commandLine, const host::JobOutcome& outcome,
                     const std::vector<host::LoadedFilter>& filters, std::string& problem)
{
    std::FILE* report = commandLine.output == host::kStandardStream ? stderr : stdout;
    const std::string written = commandLine.output == host::kStandardStream ? "standard output" : host::PrintableLine(commandLine.output);
    for (std::size_t stage = 0; stage < outcome.stages.size(); ++stage) {
        std::string who = stage == 0 ? "package reader" : "filter " + std::to_string(stage) + " (" + filters[stage - 1].name + ")";
        std::fprintf(report, "stage %zu, %s: sent %zu %s, %zu %s\n", stage, who.c_str(), outcome.stages[stage].parts,
                    Plural(outcome.stages[stage].parts, "part", "parts"), outcome.stages[stage].pages,
                    Plural(outcome.stages[stage].pages, "page", "pages"));
    }
    const host::WriteSummary& summary = outcome.written;
    std::fprintf(report, "writing %s: %zu %s, %zu %s, %zu %s, %llu bytes\n", written.c_str(), summary.documents,
                 Plural(summary.documents, "document", "documents"), summary.pages, Plural(summary.pages, "page", "pages"),
                 summary.parts, Plural(summary.parts, "part", "parts"), summary.bytes);
    return Flushed(report, problem);
}

// A standard descriptor that the caller closed is held by /dev/null from the start, so that no
// file the job opens takes its number: a name such as /dev/stdout, checked before the input is
// opened, would otherwise name the input once it is open. It is opened the other way round (for
// writing where the descriptor is read, for reading where it is written), so that using it still
// fails as using a closed descriptor does. False when a descriptor stays closed.
bool HoldClosedStandardDescriptors()
{
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this one: those below it are open by now.
        const int held = open("/dev/null", (descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held == descriptor) continue;
        if (held >= 0) close(held);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HoldClosedStandardDescriptors()) {
        return Complain(host::kExitUsage, "a standard stream is closed, and /dev/null cannot be opened in its place");
    }
    // The local time zone, named once: with TZ unset, the C library looks at /etc/localtime again
    // for every time conversion, and libzip makes one for every entry of a package's directory.
    setenv("TZ", ":/etc/localtime", 0);
    // A write into a pipe whose reader has gone, or past the file size limit, fails and is told
    // like a full disk (exit code 4, one line) instead of ending the process unannounced. What the
    // job wrote is safe in both cases: the output is put in place only once complete.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The exit code says whether the output was put in place: once it is, a signal that ends the
    // program ends it with success.
    host::package::EndWithSuccessOnceOutputPlaced();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::CommandLine commandLine;
    std::string error;
    if (!host::ParseCommandLine(arguments, commandLine, error)) {
        return Complain(host::kExitUsage, error + " (see xpspipe --help)");
    }
    if (commandLine.action == host::CommandLine::Action::Help) {
        std::fputs(host::UsageText(host::DefaultFilterFolder()).c_str(), stdout);
        return Finish(host::kExitDone);
    }
    if (commandLine.action == host::CommandLine::Action::Version) {
        std::printf("xpspipe %s\n", XPSDRV_VERSION);
        return Finish(host::kExitDone);
    }

    host::JobSettings settings;
    settings.input = commandLine.input;
    settings.output = commandLine.output;
    settings.printerName = platform::text::FromUtf8(commandLine.printer);
    settings.traceFile = commandLine.traceFile;
    settings.checkDiscards = commandLine.checkDiscards;
    settings.report = commandLine.verbose;
    for (const std::string& file : {commandLine.ticketFile, commandLine.userTicketFile}) {
        if (!file.empty()) settings.ticketFiles.push_back(file);
    }
    for (const std::string& text : commandLine.properties) settings.properties.push_back(*host::ParseJobProperty(text));
    if (!commandLine.ticketFile.empty() && FAILED(host::ReadPrintTicketFile(commandLine.ticketFile, settings.jobTicket, error))) {
        return Complain(host::kExitUsage, error);
    }
    settings.userTicket = host::kEmptyPrintTicket;
    if (!commandLine.userTicketFile.empty() &&
        FAILED(host::ReadPrintTicketFile(commandLine.userTicketFile, settings.userTicket, error))) {
        return Complain(host::kExitUsage, error);
    }

    const std::string filterFolder = host::DefaultFilterFolder();
    // Made before the filters are loaded, since each reads the logger configuration then; removed
    // once the libraries are unloaded.
    std::optional<host::FilterLog> filterLog;
    if (!commandLine.filters.empty()) filterLog.emplace(filterFolder + "/" + host::kLoggerLibrary);
    host::FilterLibraries libraries(filterFolder);
    for (std::size_t i = 0; i < commandLine.filters.size(); ++i) {
        filterLog->BeforeLoading(i);
        if (FAILED(libraries.Load(commandLine.filters[i], error))) return Complain(host::kExitUsage, error);
    }
    if (filterLog) {
        filterLog->AfterLoading();
        settings.filterLogs = filterLog->UserLogFiles();
    }

    host::JobOutcome outcome =
        host::RunPrintJob(settings, libraries.Filters(), [&](const host::JobOutcome& done, std::string& problem) {
            return !commandLine.verbose || TellWhatWasDone(commandLine, done, libraries.Filters(), problem);
        });
    if (outcome.exitCode == host::kExitStoppedByFilter && filterLog) outcome.message += filterLog->WhyStopped(outcome.filter, libraries.Filters());
    libraries.Unload();
    if (outcome.exitCode != host::kExitDone) return Complain(outcome.exitCode, outcome.message);
    // The output is in place, and a line tells what may yet become of it.
    if (!outcome.message.empty()) Complain(host::kExitDone, outcome.message);
    return host::kExitDone;
}
