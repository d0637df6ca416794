// xpspipe: the print pipeline host. Reads an XPS package, runs its parts through a chain of
// filter plug-ins and writes what the last one sends as an XPS package.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/commandline.h"
#include "host/filterloader.h"
#include "host/printjob.h"
#include "host/ticketfile.h"
#include "platform/text/wide.h"

#ifndef XPSDRV_VERSION
#define XPSDRV_VERSION "0"
#endif

namespace {

int Complain(int exitCode, const std::string& message)
{
    std::fprintf(stderr, "xpspipe: %s\n", message.c_str());
    return exitCode;
}

const char* Plural(std::size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

void TellWhatWasDone(const host::CommandLine& commandLine, const host::JobOutcome& outcome,
                     const std::vector<host::LoadedFilter>& filters)
{
    for (std::size_t stage = 0; stage < outcome.stages.size(); ++stage) {
        std::string who = stage == 0 ? "package reader" : "filter " + std::to_string(stage) + " (" + filters[stage - 1].name + ")";
        std::printf("stage %zu, %s: sent %zu %s, %zu %s\n", stage, who.c_str(), outcome.stages[stage].parts,
                    Plural(outcome.stages[stage].parts, "part", "parts"), outcome.stages[stage].pages,
                    Plural(outcome.stages[stage].pages, "page", "pages"));
    }
    const host::WriteSummary& written = outcome.written;
    std::printf("wrote %s: %zu %s, %zu %s, %zu %s, %llu bytes\n", commandLine.output.c_str(), written.documents,
                Plural(written.documents, "document", "documents"), written.pages, Plural(written.pages, "page", "pages"),
                written.parts, Plural(written.parts, "part", "parts"), written.bytes);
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
        return host::kExitDone;
    }
    if (commandLine.action == host::CommandLine::Action::Version) {
        std::printf("xpspipe %s\n", XPSDRV_VERSION);
        return host::kExitDone;
    }

    host::JobSettings settings;
    settings.input = commandLine.input;
    settings.output = commandLine.output;
    settings.printerName = platform::text::FromUtf8(commandLine.printer);
    settings.traceFile = commandLine.traceFile;
    settings.checkDiscards = commandLine.checkDiscards;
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
        return Complain(outcome.exitCode, outcome.message);
    }
    if (commandLine.verbose) TellWhatWasDone(commandLine, outcome, libraries.Filters());
    libraries.Unload();
    return host::kExitDone;
}
