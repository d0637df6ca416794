#include "installerlaunch.h"

#include "launcher.h"

#include "platform/win32/process.h"

namespace {

constexpr const char* kDestPath = "%DestPath%";
constexpr const char* kDestPathWithSeparator = "%DestPath%\\";
// DETACHED_PROCESS, NORMAL_PRIORITY_CLASS and CREATE_NEW_PROCESS_GROUP.
constexpr DWORD kInstallerCreationFlags = 0x228;
constexpr WORD kShowWithoutActivating = 8;

// One argument as the command-line splitter reads it back. The program (first argument) ends at
// its closing quote and takes backslashes as they stand; the others follow the C runtime's rules.
CStdStr QuoteArgument(const CStdStr& argument, bool first) {
  const bool needsQuotes =
      argument.empty() || argument.find_first_of(" \t\"") != CStdStr::npos;
  if (!needsQuotes) return argument;
  if (first) return "\"" + argument + "\"";
  CStdStr quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += "\"";
  return quoted;
}

}  // namespace

bool NamesDestination(const CStdStr& commandLine) { return commandLine.Find(kDestPath) >= 0; }

CStdStr CommandLineWithFolder(const CStdStr& commandLine, const CStdStr& folder) {
  if (commandLine.Find(kDestPathWithSeparator) < 0) return commandLine;
  const std::vector<std::string> arguments = platform::win32::SplitCommandLine(commandLine);
  CStdStr line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    CStdStr argument(arguments[i]);
    argument.Replace(kDestPathWithSeparator, folder.c_str());
    if (i > 0) line += " ";
    line += QuoteArgument(argument, i == 0);
  }
  return line;
}

void StartInstaller(const CStdStr& commandLine) {
  LaunchProgram(commandLine.c_str(), true, nullptr, 0, kInstallerCreationFlags);
}

void RunInstallerAndWait(const CStdStr& commandLine) {
  DWORD exitCode = 0;
  LaunchProgramAndWait(commandLine.c_str(), false, exitCode, true, nullptr, kShowWithoutActivating,
                       kInstallerCreationFlags);
}
