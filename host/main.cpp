// xpspipe: the print pipeline host. Reads an XPS package, runs its parts through a chain of
// filter plug-ins and writes what the last one sends as an XPS package.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/commandline.h"
#include "host/filterloader.h"
#include "host/jobfiles.h"
#include "host/messagetext.h"
#include "host/printjob.h"
#include "host/ticketfile.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

#ifndef XPSDRV_VERSION
#define XPSDRV_VERSION "0"
#endif

namespace {

int Complain(int exitCode, const std::string& message)
{
    std::fprintf(stderr, "xpspipe: %s\n", host::PrintableLine(message).c_str());
    return exitCode;
}

// What went to standard output reached it, or the program says it did not.
int Finish(int exitCode)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        return Complain(host::kExitCannotWrite, std::string("cannot write to standard output: ") + std::strerror(error));
    }
    return exitCode;
}

// Where to look when a filter stopped the job: the reason is in the filters' log, which is written
// only where the logger configuration exists.
std::string StopHint()
{
    const std::string configuration = platform::win32::EnvironmentValue("ALLUSERSPROFILE") + "/loggerconfig.xml";
    std::error_code ignored;
    if (std::filesystem::is_regular_file(configuration, ignored)) {
        return " (the filters' log tells why; its settings are in " + configuration + ")";
    }
    return " (the filters' log tells why once it is turned on with " + configuration +
           ": see \"Why a filter stopped\" in the README)";
}

const char* Plural(std::size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// To standard output, or to standard error when the package went to standard output.
void TellWhatWasDone(const host::CommandLine& commandLine, const host::JobOutcome& outcome,
                     const std::vector<host::LoadedFilter>& filters)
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
    std::fprintf(report, "wrote %s: %zu %s, %zu %s, %zu %s, %llu bytes\n", written.c_str(), summary.documents,
                 Plural(summary.documents, "document", "documents"), summary.pages, Plural(summary.pages, "page", "pages"),
                 summary.parts, Plural(summary.parts, "part", "parts"), summary.bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    // The local time zone, named once: with TZ unset, the C library looks at /etc/localtime again
    // for every time conversion, and libzip makes one for every entry of a package's directory.
    setenv("TZ", ":/etc/localtime", 0);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::CommandLine commandLine;
    std::string error;
    if (!host::ParseCommandLine(arguments, commandLine, error)) {
        return Complain(host::kExitUsage, error + " (see xpspipe --help)");
    }
    if (commandLine.action == host::CommandLine::Action::Help) {
        std::fputs(host::UsageText().c_str(), stdout);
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

    host::FilterLibraries libraries(host::DefaultFilterFolder());
    for (const std::string& argument : commandLine.filters) {
        if (FAILED(libraries.Load(argument, error))) return Complain(host::kExitUsage, error);
    }

    host::JobOutcome outcome = host::RunPrintJob(settings, libraries.Filters());
    if (outcome.exitCode != host::kExitDone) {
        libraries.Unload();
        if (outcome.exitCode == host::kExitStoppedByFilter) outcome.message += StopHint();
        return Complain(outcome.exitCode, outcome.message);
    }
    if (commandLine.verbose) TellWhatWasDone(commandLine, outcome, libraries.Filters());
    libraries.Unload();
    return Finish(host::kExitDone);
}
