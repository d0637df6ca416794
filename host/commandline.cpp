/*
 * Turns the program's arguments into a CommandLine in one pass. Options are looked up in a table
 * of long and short names, and each value is taken after "=" or from the next argument; everything
 * else is collected as a file name. Checks that need the whole line, the property format and the
 * count of files, run after the pass. UsageText builds the help, listing catalog filters by
 * whether their library file is in the given folder.
 */
#include "host/commandline.h"

#include <unistd.h>

#include <optional>

#include "host/filtercatalog.h"

namespace host {

namespace {

// Each option, whichever way it was spelled.
enum class Option { Filter, Ticket, UserTicket, Printer, Property, Trace, CheckDiscards, Verbose, Help, Version };

struct OptionName {
    const char* longName;
    const char* shortName;  // null: none
    Option option;
    // Whether the option needs a value.
    bool takesValue;
};

// Searched in order by FindOption; an option need not have a short name.
constexpr OptionName kOptions[] = {
    {"--filter", "-f", Option::Filter, true},
    {"--ticket", "-t", Option::Ticket, true},
    {"--user-ticket", "-u", Option::UserTicket, true},
    {"--printer", "-p", Option::Printer, true},
    {"--property", "-D", Option::Property, true},
    {"--trace", nullptr, Option::Trace, true},
    {"--check-discards", nullptr, Option::CheckDiscards, false},
    {"--verbose", "-v", Option::Verbose, false},
    {"--help", "-h", Option::Help, false},
    {"--version", "-V", Option::Version, false},
};

const OptionName* FindOption(const std::string& name)
{
    for (const OptionName& option : kOptions) {
        // Both names must match exactly, so case matters: "-F" is unknown.
        if (name == option.longName || (option.shortName && name == option.shortName)) return &option;
    }
    return nullptr;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine, std::string& error)
{
    // Starts from defaults, so nothing from an earlier parse is kept.
    commandLine = CommandLine{};
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An argument of a single character, "-" included, is a file name; that is how "-" reaches
        // the output to mean standard output.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Only long options split at "=": "--filter=pass" gives the name "--filter" and the value
        // "pass", while "-f=pass" is looked up whole and is unknown.
        if (std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const OptionName* option = FindOption(name);
        if (option == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        // The next argument is taken as it stands, even when it starts with "-": "-f -v" names a
        // filter "-v".
        if (option->takesValue && !value) {
            if (i + 1 >= arguments.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = arguments[++i];
        } else if (!option->takesValue && value) {
            error = "option " + name + " takes no value";
            return false;
        }
        switch (option->option) {
        case Option::Filter: commandLine.filters.push_back(*value); break;
        case Option::Ticket: commandLine.ticketFile = *value; break;
        case Option::UserTicket: commandLine.userTicketFile = *value; break;
        case Option::Printer: commandLine.printer = *value; break;
        case Option::Property: commandLine.properties.push_back(*value); break;
        case Option::Trace: commandLine.traceFile = *value; break;
        case Option::CheckDiscards: commandLine.checkDiscards = true; break;
        case Option::Verbose: commandLine.verbose = true; break;
        // Help and version return at once, so arguments after them are not read and the file count
        // is not checked. Errors before them have already returned.
        case Option::Help: commandLine.action = CommandLine::Action::Help; return true;
        case Option::Version: commandLine.action = CommandLine::Action::Version; return true;
        }
        // The check comes after the value is stored, so "--ticket=" fails with the empty
        // ticketFile already set in commandLine.
        if (option->takesValue && value->empty()) {
            error = "option " + name + " needs a value that is not empty";
            return false;
        }
    }
    for (const std::string& property : commandLine.properties) {
        std::size_t equals = property.find('=');
        // A key is needed but the value may be empty: "K=" passes, while "=V" and "K" fail.
        if (equals == std::string::npos || equals == 0) {
            error = "--property " + property + ": give it as KEY=VALUE";
            return false;
        }
    }
    if (files.size() != 2) {
        // With three names the message names the third, as in "too many arguments: c.xps".
        error = files.size() < 2 ? "give an input and an output package" : "too many arguments: " + files[2];
        return false;
    }
    // An empty name is no file; said here, with the other mistakes of the command line.
    if (files[0].empty() || files[1].empty()) {
        error = std::string(files[0].empty() ? "the input" : "the output") + " package's name is empty";
        return false;
    }
    // The first file is the input and the second the output.
    commandLine.input = files[0];
    commandLine.output = files[1];
    return true;
}

std::string UsageText(const std::string& filterFolder)
{
    std::string filters;
    std::string notBuilt;
    // Plug-ins of the tests are never listed.
    for (const CatalogFilter& filter : kFilterCatalog) {
        if (filter.forTests) continue;
        std::string name(filter.name);
        // A catalog filter counts as built only when its library file exists under that exact name
        // in filterFolder.
        if (access((filterFolder + "/" + std::string(filter.library)).c_str(), F_OK) != 0) {
            notBuilt += (notBuilt.empty() ? "" : ", ") + name;
            continue;
        }
        // Names are padded to 18 columns, and a name of 18 or more characters gets one space. For
        // example, "poster" is 6 long, so 12 spaces follow it before "poster filter".
        filters += "  " + name + std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + std::string(filter.description) +
                   " (" + std::string(filter.library) + ")\n";
    }
    // When no filter is built, the list says so instead of staying empty.
    if (filters.empty()) filters = "  none is built in " + filterFolder + "\n";
    if (!notBuilt.empty()) filters += "Not built in " + filterFolder + ": " + notBuilt + "\n";
    return "Usage: xpspipe [options] INPUT.xps OUTPUT.xps\n"
           "\n"
           "Runs an XPS print job through a chain of print filter plug-ins, as the print pipeline\n"
           "does, and writes what the last filter sends as an XPS package. With no filter the job\n"
           "passes through unchanged. OUTPUT.xps is a regular file or a new name (a link is\n"
           "followed); - writes the package to standard output.\n"
           "\n"
           "Options:\n"
           "  -f, --filter NAME|PATH[:CLSID]\n"
           "                      add a filter stage; repeat in pipeline order. NAME is one of the\n"
           "                      filters below, or a plug-in library file looked up in the lib\n"
           "                      folder beside the program's folder; a library that is not one\n"
           "                      of ours needs its filter's class id\n"
           "  -t, --ticket FILE   the job's print ticket: becomes the fixed document sequence's\n"
           "                      print ticket, replacing the input's\n"
           "  -u, --user-ticket FILE\n"
           "                      the user's default print ticket (\"PerUserPrintTicket\"); an\n"
           "                      empty ticket when not given\n"
           "  -p, --printer NAME  the printer name (\"PrinterName\"; default \"XPS Printer\")\n"
           "  -D, --property KEY=VALUE\n"
           "                      a property-bag value: a 32-bit integer when VALUE is one, else\n"
           "                      a string\n"
           "      --trace FILE    write one line per part that each stage sends (stage 0 is the\n"
           "                      package reader); \"-\" for standard output\n"
           "      --check-discards\n"
           "                      fail when a page uses a part after a discard-control part said\n"
           "                      it could be discarded (the input's own one included, which is\n"
           "                      never written to the output)\n"
           "  -v, --verbose       tell what the job did\n"
           "  -h, --help          show this help\n"
           "  -V, --version       show the version\n"
           "\n"
           "Filters (in " + filterFolder + "):\n" +
           filters +
           "\n"
           "Exit codes: 0 done, 1 the job was stopped by a filter, 2 usage (also an output or a\n"
           "trace in a folder that does not exist), 3 the input is not a readable XPS package, 4 the\n"
           "output, the trace or what --verbose tells cannot be written. With any but 0 the output\n"
           "is not put in place: a file that was there stays as it was.\n";
}

}  // namespace host
