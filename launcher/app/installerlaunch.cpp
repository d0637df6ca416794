#include "installerlaunch.h"

#include "launcher.h"

#include "platform/text/dbcs.h"
#include "platform/win32/process.h"

namespace {

constexpr const char* kDestPath = "%DestPath%";
constexpr const char* kDestPathWithSeparator = "%DestPath%\\";
// DETACHED_PROCESS, NORMAL_PRIORITY_CLASS and CREATE_NEW_PROCESS_GROUP.
constexpr DWORD kInstallerCreationFlags = 0x228;
constexpr WORD kShowWithoutActivating = 8;

// One argument as the command-line splitter reads it back. The program (first argument) ends at
// its closing quote and takes backslashes as they stand; the others follow the C runtime's rules,
// character by character in the code page: the second byte of 表 is no backslash.
CStdStr QuoteArgument(const CStdStr& argument, bool first) {
  const bool needsQuotes =
      argument.empty() || argument.find_first_of(" \t\"") != CStdStr::npos;
  if (!needsQuotes) return argument;
  if (first) return "\"" + argument + "\"";
  const UINT codePage = platform::text::AnsiCodePage();
  CStdStr quoted = "\"";
  size_t backslashes = 0;
  for (size_t at = 0; at < argument.size();) {
    const size_t length = platform::text::AnsiCharLength(argument, at, codePage);
    const char c = argument[at];
    if (length == 1 && c == '\\') {
      ++backslashes;
      ++at;
      continue;
    }
    if (length == 1 && c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.append(argument, at, length);
    at += length;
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
