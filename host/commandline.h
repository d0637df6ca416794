// The command line of xpspipe, in the manner of familiar tools:
//     xpspipe [options] INPUT.xps OUTPUT.xps
#pragma once

#include <string>
#include <vector>

namespace host {

struct CommandLine {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;

    std::string input;
    std::string output;
    std::vector<std::string> filters;  // --filter, in pipeline order
    std::string ticketFile;            // --ticket
    std::string userTicketFile;        // --user-ticket
    std::string printer = "XPS Printer";
    std::vector<std::string> properties;  // --property KEY=VALUE, as given
    std::string traceFile;
    bool checkDiscards = false;
    bool verbose = false;
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=" ("--filter pass", "--filter=pass"); "--" ends the options. False with a message in
// one line for anything it cannot use.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine, std::string& error);

// The text of --help: the filters listed as available are those whose plug-in is in `filterFolder`.
std::string UsageText(const std::string& filterFolder);

}  // namespace host
