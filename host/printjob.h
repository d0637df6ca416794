// One print job from package to package: the input is read, its parts run through the filters,
// and what the last filter sends is written as the output package. The outcome says in one line
// what went wrong, and with which exit code the program ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/filterloader.h"
#include "host/package/xps/packagewriter.h"

namespace host {

// The program's exit codes.
enum ExitCode : int {
    kExitDone = 0,
    kExitStoppedByFilter = 1,  // a filter stopped the job, failed, or broke a promise it made
    kExitUsage = 2,            // the command line, a filter that cannot be loaded, a ticket file
    kExitBadInput = 3,         // the input is not a readable XPS package
    kExitCannotWrite = 4,      // the output (or the trace) cannot be written
};

// A property-bag value given by the user: a number when `number` is set, else a string.
struct JobProperty {
    std::u16string name;
    std::u16string text;
    std::optional<LONG> number;
};

struct JobSettings {
    std::string input;
    std::string output;                    // "-": standard output
    std::vector<std::string> ticketFiles;  // the files the tickets came from, which nothing may replace
    std::string jobTicket;   // XML; empty: the input's own
    std::string userTicket;  // XML behind "PerUserPrintTicket"
    std::u16string printerName = u"XPS Printer";
    std::vector<JobProperty> properties;  // published after the pipeline's own, so they win
    std::string traceFile;                // empty: no trace
    bool checkDiscards = false;
};

struct StageCount {
    std::size_t parts = 0;  // parts sent (discard-control parts included)
    std::size_t pages = 0;
};

struct JobOutcome {
    int exitCode = kExitDone;
    std::string message;               // one line, empty when done
    WriteSummary written;              // when done
    std::vector<StageCount> stages;    // [0] the reader, [i] the ith filter
};

// Runs the job through `filters` (in chain order; the names are for messages).
JobOutcome RunPrintJob(const JobSettings& settings, const std::vector<LoadedFilter>& filters);

// A user's "KEY=VALUE": a number when VALUE is a decimal integer of 32 bits.
std::optional<JobProperty> ParseJobProperty(const std::string& text);

}  // namespace host
