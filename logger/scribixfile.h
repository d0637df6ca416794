// The real logger behind the filters' logger interface: each line that passes its level's switch
// is appended to a log file and sent to the debugger output.
//
// A file line reads: the local time "hh:mm:ss:mmm ", "PID=0X...", "TID=0X...", the component name
// right-aligned in ten characters, IndentString once per indentation level, the line text and
// "\r\n" (each field behind its switch). The line text is the entry or exit marker, the function
// name (at most 100 characters) with ": ", and the formatted message, at most 1023 characters in
// all. The debugger output gets the line text and "\n" only.
//
// Threads: all threads of a filter plug-in share one object. Configure is called once, before any
// line is logged; after that the switches and texts are only read. The indentation level is an
// atomic counter. Each file line is built whole in memory and written with one write to a file
// opened for appending, so lines of several threads, and of several loggers writing the same file,
// reach it whole and one after the other.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

#include <windows.h>

#include "filterlogger.h"

class ScribixFile final : public IFilterLogger {
public:
    ScribixFile() noexcept;
    virtual ~ScribixFile();

    // Loggers alive in this process, created and not yet freed; the library may be unloaded only
    // when there are none.
    static LONG LiveCount() noexcept;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Applies a configuration string (see configstring.h for how it is read) and answers the
    // characters of the resolved log-file path, 0 when there is no usable path.
    int Configure(const WCHAR* configuration) override;
    void IncreaseIndent() override;
    // Never below 0.
    void DecreaseIndent() override;
    bool IsActive() override { return true; }

    HRESULT LogException(const WCHAR* function, const WCHAR* format, ...) override;
    HRESULT LogCritical(const WCHAR* function, const WCHAR* format, ...) override;
    HRESULT LogError(const WCHAR* function, const WCHAR* format, ...) override;
    HRESULT LogWarning(const WCHAR* function, const WCHAR* format, ...) override;
    HRESULT LogNotify(const WCHAR* function, const WCHAR* format, ...) override;
    HRESULT LogTrace(const WCHAR* function, const WCHAR* format, ...) override;
    // Written at the current level, which then goes one step right.
    HRESULT LogEntry(const WCHAR* function, const WCHAR* format, ...) override;
    // The level goes one step left first, so an exit line stands level with its entry line.
    HRESULT LogExit(const WCHAR* function, const WCHAR* format, ...) override;

    // Field sizes in characters, terminator included.
    static constexpr size_t kFieldSize = 255;
    static constexpr size_t kTextSize = 1024;
    static constexpr size_t kFunctionNameLimit = 100;
    static_assert(kLogFilePathLimit < kFieldSize, "the log file path is held in a text field");

private:
    enum Level { Exception, Critical, Error, Warning, Notify, Trace, Entry, Exit, LevelCount };

    HRESULT LogLevel(Level level, const WCHAR* function, const WCHAR* format, va_list args) noexcept;
    // The line text: marker, function name and formatted message, cut to kTextSize - 1.
    void BuildText(const WCHAR* marker, const WCHAR* function, const WCHAR* format, va_list args,
                   WCHAR (&text)[kTextSize]) const noexcept;
    // Writes one line at the given indentation level to the file and the debugger output.
    void Log(const WCHAR* text, LONG indentLevel) const noexcept;
    void ResolveLogFilePath();

    LONG m_refCount = 1;
    std::atomic<LONG> m_indentLevel{0};
    bool m_levelOn[LevelCount] = {true, true, true, true, true, true, true, true};
    bool m_displayCompName = true;
    WCHAR m_logFilePath[kFieldSize] = u"%ALLUSERSPROFILE%\\Scribix";
    bool m_logFilePathUsable = true;
    // Kept whole: a cut path would send the lines somewhere else.
    std::u16string m_outputLocation;
    bool m_outputLocationGiven = false;
    bool m_timeStamp = true;
    bool m_threadId = true;
    bool m_processId = true;
    WCHAR m_componentName[kFieldSize] = u"";
    WCHAR m_indentString[kFieldSize] = u".";
    WCHAR m_entryMarker[kFieldSize] = u"{";
    WCHAR m_exitMarker[kFieldSize] = u"}";
};
