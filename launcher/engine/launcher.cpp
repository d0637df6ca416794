#include "launcher.h"

#include <vector>

#include "debuglog.h"
#include "pathobject.h"
#include "platform/win32/messagepump.h"
#include "platform/win32/process.h"
#include "stringtokenizer.h"

namespace {

constexpr DWORD kWaitSliceMs = 1000;
// What the script interpreter answers for a script it cannot run.
constexpr DWORD kScriptNotRun = 127;

bool IsBatchFile(const CStdStr& program)
{
    return program.Right(4).CompareNoCase(".BAT") == 0 || program.Right(4).CompareNoCase(".CMD") == 0 ||
           program.Right(3).CompareNoCase(".sh") == 0;
}

}  // namespace

void Launcher::DoLaunch(const char* commandLine, bool wait, bool pump, bool changeFolder, HANDLE userToken,
                        WORD showState, DWORD creationFlags, DWORD& errorCode, DWORD& exitCode, bool paintOnly)
{
    errorCode = 0;
    exitCode = 0;
    if (commandLine == nullptr || *commandLine == 0) {
        errorCode = ERROR_INVALID_PARAMETER;
        return;
    }

    CStdStr firstWord;
    StringTokenizer words(commandLine, ' ', StringTokenizer::kQuotes);
    words.NextToken(firstWord);
    PathObject program(firstWord);

    // The first word decides the program, its folder and whether it is a batch file, so the
    // program started must be that word too. Process creation reads its program from the line
    // by the C runtime's rules (double quotes only); when that reading differs (a program in
    // single quotes), the program goes to it in double quotes, followed by the same arguments.
    // A line that starts with a blank names no first word and goes as it is.
    CStdStr runLine = commandLine;
    std::vector<std::string> split = platform::win32::SplitCommandLine(commandLine);
    if (!firstWord.empty() && (split.empty() || split[0] != firstWord)) {
        if (firstWord.Find("\"") >= 0) {
            errorCode = ERROR_BAD_PATHNAME;
            return;
        }
        runLine = "\"" + firstWord + "\"";
        if (!words.Remaining().empty()) runLine += " " + words.Remaining();
    }

    // The program's folder goes to the child only; the launcher's current folder stays as it is,
    // since other threads use it meanwhile.
    CStdStr folder;
    const char* childFolder = nullptr;
    if (changeFolder && !program.GetDirectory().empty()) {
        folder = program.GetDirectory();
        if (folder.size() == 2 && folder[1] == ':') folder += "\\";
        DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            childFolder = folder.c_str();
        } else {
            DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
            LogRecord(101, ".\\LaunchPad", "Launcher::DoLaunch", kLogError,
                      "Could not set current directory to %s due to error code %d", folder, error);
        }
    }

    std::vector<char> line(runLine.c_str(), runLine.c_str() + runLine.size() + 1);
    PROCESS_INFORMATION process{};

    if (IsBatchFile(firstWord)) {
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, childFolder, &startup, &process)) {
            exitCode = kScriptNotRun;
            return;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return;
    }

    STARTUPINFOA startup{};
    startup.cb = 68;
    startup.lpDesktop = userToken ? const_cast<LPSTR>("Winsta0\\Default") : nullptr;
    startup.dwX = 1;
    startup.dwY = 1;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
    startup.wShowWindow = showState == 0 ? SW_SHOWNA : showState;
    BOOL created = userToken ? CreateProcessAsUserA(userToken, nullptr, line.data(), nullptr, nullptr, FALSE,
                                                    creationFlags, nullptr, childFolder, &startup, &process)
                             : CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                                              childFolder, &startup, &process);
    if (!created) {
        errorCode = GetLastError();
        return;
    }
    if (wait) {
        if (pump) {
            while (WaitForSingleObject(process.hProcess, kWaitSliceMs) == WAIT_TIMEOUT) {
                platform::win32::PumpPendingMessages(paintOnly);
                OnWaitIdle();
            }
        } else {
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

DWORD LaunchProgram(const char* commandLine, bool changeFolder, HANDLE userToken, WORD showState, DWORD creationFlags)
{
    Launcher launcher;
    DWORD errorCode = 0;
    DWORD exitCode = 0;
    launcher.DoLaunch(commandLine, false, false, changeFolder, userToken, showState, creationFlags, errorCode, exitCode,
                      false);
    return errorCode;
}

DWORD LaunchProgramAndWait(const char* commandLine, bool pump, DWORD& exitCode, bool changeFolder, HANDLE userToken,
                           WORD showState, DWORD creationFlags, bool paintOnly)
{
    Launcher launcher;
    DWORD errorCode = 0;
    launcher.DoLaunch(commandLine, true, pump, changeFolder, userToken, showState, creationFlags, errorCode, exitCode,
                      paintOnly);
    return errorCode;
}
