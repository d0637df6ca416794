// One print job from package to package: the input is read, its parts run through the filters,
// and what the last filter sends is written as the output package. The outcome says in one line
// what went wrong, and with which exit code the program ends.
#pragma once

#include <functional>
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
    std::vector<std::string> filterLogs;  // the files the filters' loggers write, which none of the job's own may be
    bool checkDiscards = false;
    bool report = false;  // --verbose: what the job did is told (on standard error where the package goes to standard output)
};

struct StageCount {
    std::size_t parts = 0;  // parts sent (discard-control parts included)
    std::size_t pages = 0;
};

struct JobOutcome {
    int exitCode = kExitDone;
    std::string message;               // one line; when done, empty or what the user is to know all the same
    std::optional<std::size_t> filter;  // the filter (0-based) that the message names as the one that stopped the job
    WriteSummary written;              // when done
    std::vector<StageCount> stages;    // [0] the reader, [i] the ith filter
};

// Called once the output package is complete, before it is put in place of the output (or sent to
// standard output), with the outcome so far; false with a message in one line stops the job there
// with kExitCannotWrite, and the output is not written.
using BeforeOutputIsPlaced = std::function<bool(const JobOutcome& outcome, std::string& problem)>;

// Runs the job through `filters` (in chain order; the names are for messages). A non-zero exit code
// means the output was not put in place: the file that was there stays as it was.
JobOutcome RunPrintJob(const JobSettings& settings, const std::vector<LoadedFilter>& filters,
                       const BeforeOutputIsPlaced& beforePlacing = nullptr);

// A user's "KEY=VALUE": a number when VALUE is a decimal integer of 32 bits.
std::optional<JobProperty> ParseJobProperty(const std::string& text);

}  // namespace host
