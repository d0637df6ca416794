#include "installerlaunch.h"

#include "debuglog.h"
#include "launcher.h"

#include "platform/text/asciicase.h"
#include "platform/text/dbcs.h"
#include "platform/win32/ansifiles.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/process.h"

#include <ostream>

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

// The program as the command line names it, "%DestPath%\" replaced by the folder.
CStdStr ProgramOf(const CStdStr& commandLine, const CStdStr& folder) {
  const std::vector<std::string> arguments = platform::win32::SplitCommandLine(commandLine);
  if (arguments.empty()) return CStdStr();
  CStdStr program(arguments[0]);
  program.Replace(kDestPathWithSeparator, folder.c_str());
  return program;
}

bool IsScript(const CStdStr& program) {
  using platform::text::EndsWithNoCase;
  return EndsWithNoCase(program, ".bat") || EndsWithNoCase(program, ".cmd") || EndsWithNoCase(program, ".sh");
}

// Whether the program is a file below the folder, as the drive table finds both.
bool LiesIn(const CStdStr& program, const CStdStr& folder) {
  std::string nativeProgram;
  std::string nativeFolder;
  if (!platform::win32::MapToNative(program, nativeProgram) || !platform::win32::MapToNative(folder, nativeFolder)) {
    return false;
  }
  if (nativeFolder.empty() || nativeFolder.back() != '/') nativeFolder += '/';
  return nativeProgram.size() > nativeFolder.size() && nativeProgram.compare(0, nativeFolder.size(), nativeFolder) == 0;
}

// What keeps the program from starting before it is tried, 0 when nothing does. Batch files and
// scripts are run by the interpreter, which starts whether or not its script is there.
DWORD ProblemBeforeStart(const CStdStr& program) {
  // No command line can name a program whose path holds a double quote.
  if (program.Find("\"") >= 0) return ERROR_INVALID_NAME;
  if (!IsScript(program)) return 0;
  const DWORD attributes = GetFileAttributesA(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

InstallerStart Launch(const CStdStr& commandLine, const CStdStr& folder, InstallerSource source, bool wait) {
  InstallerStart start;
  const CStdStr line = CommandLineWithFolder(commandLine, folder);
  start.program = ProgramOf(commandLine, folder);
  // Nothing named: start-up has said so in the log already.
  if (start.program.empty()) return start;
  start.error = ProblemBeforeStart(start.program);
  if (start.error == 0) {
    if (source == InstallerSource::kCopy && LiesIn(start.program, folder)) {
      platform::win32::AllowProgramToRun(start.program);
    }
    if (wait) {
      DWORD exitCode = 0;
      start.error = LaunchProgramAndWait(line.c_str(), false, exitCode, true, nullptr, kShowWithoutActivating,
                                         kInstallerCreationFlags);
    } else {
      start.error = LaunchProgram(line.c_str(), true, nullptr, 0, kInstallerCreationFlags);
    }
  }
  if (start.Failed()) {
    GetDebugLog().Line() << "Quenlo::Failed: the installer could not be started: " << InstallerNotStartedText(start)
                         << " (error " << start.error << ")" << std::endl;
  }
  return start;
}

const char* Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "the file is not there";
    case ERROR_PATH_NOT_FOUND: return "its folder is not there";
    case ERROR_ACCESS_DENIED: return "it may not be run";
    case ERROR_INVALID_NAME: return "its name holds a character that file names cannot hold";
    case ERROR_BAD_PATHNAME: return "its name cannot be read";
    case ERROR_BAD_EXE_FORMAT: return "it is not a program that this computer can run";
    case ERROR_DIRECTORY: return "its folder cannot be used";
    case ERROR_NOT_ENOUGH_MEMORY: return "there is not enough memory to start it";
    default: return "it could not be started";
  }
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

InstallerStart StartInstaller(const CStdStr& commandLine, const CStdStr& folder, InstallerSource source) {
  return Launch(commandLine, folder, source, false);
}

InstallerStart RunInstallerAndWait(const CStdStr& commandLine, const CStdStr& folder, InstallerSource source) {
  return Launch(commandLine, folder, source, true);
}

CStdStr InstallerNotStartedText(const InstallerStart& start) {
  return "The installer " + start.program + " could not be started: " + Reason(start.error) + ".";
}
