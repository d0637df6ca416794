/*
 * Implements the file logger as a reference-counted object whose instances are also counted
 * process-wide. Configure fills the level switches and text fields that the logging path
 * afterwards only reads. Each level method gathers its arguments for LogLevel, which drops lines
 * whose switch is off, builds the text with BuildText, settles the indentation level atomically
 * and hands both to Log. Log converts the texts to narrow form and sends the line text to the
 * debugger output. When the path is usable and names a disk file, it appends one fully assembled
 * line to the log file.
 */
#include "scribixfile.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "configstring.h"
#include "heapastring.h"
#include "logfilepath.h"

namespace {

// Ordered like the Level enum, so kLevelKeys[level] names that level's switch when Configure reads
// them.
constexpr std::u16string_view kLevelKeys[] = {u"Exception", u"Critical", u"Error", u"Warning",
                                              u"Notify",    u"Trace",    u"Entry", u"Exit"};

// Copies a configured value into a text field, cut to the field's size less one.
void CopyField(WCHAR* field, size_t fieldSize, const std::u16string& value)
{
    // _TRUNCATE makes wcsncpy_s cut a long value to fieldSize - 1 characters and terminate it
    // instead of failing, so a 300-character name keeps its first 254.
    wcsncpy_s(field, fieldSize, value.c_str(), _TRUNCATE);
}

// Appends at most count characters of source to the text at length, keeping within kTextSize - 1.
void AppendBounded(WCHAR (&text)[ScribixFile::kTextSize], size_t& length, const WCHAR* source, size_t count)
{
    // Stops after count characters, at the source's terminator, or when only the terminator's slot
    // is left, so text stays terminated within kTextSize.
    for (size_t i = 0; i < count && source[i] != 0 && length + 1 < ScribixFile::kTextSize; ++i) text[length++] = source[i];
    text[length] = 0;
}

// Raised in each constructor and lowered in each destructor; LiveCount reads it for
// DllCanUnloadNow.
std::atomic<LONG> liveLoggers{0};

}  // namespace

ScribixFile::ScribixFile() noexcept { liveLoggers.fetch_add(1); }

ScribixFile::~ScribixFile() { liveLoggers.fetch_sub(1); }

LONG ScribixFile::LiveCount() noexcept { return liveLoggers.load(); }

HRESULT ScribixFile::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    // Both identities answer the same IFilterLogger pointer, and the reference added here belongs
    // to the caller.
    if (IsEqualIID(riid, IID_IFilterLogger) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IFilterLogger*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ScribixFile::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

ULONG ScribixFile::Release()
{
    const LONG count = InterlockedDecrement(&m_refCount);
    // count is a local copy, so it can still be returned after the object is deleted. A logger
    // starts at one reference, held by its creator.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

int ScribixFile::Configure(const WCHAR* configuration)
{
    try {
        // A running-out of memory here, in copying the location or in resolving the path lands in
        // the catch, and the settings applied up to that point stay.
        const ConfigString config(configuration);
        // An unset level key reads as off, so a configuration replaces every switch's default
        // rather than adjusting it.
        for (int level = 0; level < LevelCount; ++level) m_levelOn[level] = config.IsOn(kLevelKeys[level]);
        m_timeStamp = config.IsOn(u"TimeStamp");
        m_processId = config.IsOn(u"ProcessId");
        m_threadId = config.IsOn(u"ThreadId");
        m_displayCompName = config.IsOn(u"DisplayCompName");

        const struct {
            std::u16string_view key;
            WCHAR* field;
        } textFields[] = {
            {u"ComponentName", m_componentName},
            {u"IndentString", m_indentString},
            {u"EntryMarker", m_entryMarker},
            {u"ExitMarker", m_exitMarker},
        };
        for (const auto& textField : textFields) {
            // Unlike the switches, an unset text key leaves the field's default, such as "{" for
            // EntryMarker.
            if (const std::u16string* value = config.Find(textField.key)) CopyField(textField.field, kFieldSize, *value);
        }
        if (const std::u16string* value = config.Find(u"OutputLocation")) {
            m_outputLocation = *value;
            // The flag keeps a given but empty value apart from an absent one; an absent one
            // selects the default file instead.
            m_outputLocationGiven = true;
        }
        ResolveLogFilePath();
    } catch (...) {
        OutputDebugStringW(u"ScribixFile::Configure ran out of memory; the configuration is not fully applied\n");
    }
    // The answer reflects the path as it then stands, also when the catch cut the configuration
    // short.
    return m_logFilePathUsable ? static_cast<int>(wcslen(m_logFilePath)) : 0;
}

void ScribixFile::ResolveLogFilePath()
{
    const std::optional<std::u16string> path = LogFilePathFor(m_outputLocationGiven ? &m_outputLocation : nullptr);
    m_logFilePathUsable = path.has_value();
    if (m_logFilePathUsable) {
        // LogFilePathFor answers only paths within kLogFilePathLimit, which the static_assert
        // keeps below kFieldSize, so this copy is never cut.
        CopyField(m_logFilePath, kFieldSize, *path);
    } else {
        // An empty path together with the cleared flag makes Log skip the file.
        m_logFilePath[0] = 0;
        OutputDebugStringW(u"ScribixFile::Configure: the log file path does not fit in 254 characters; "
                           u"lines go to the debugger output only\n");
    }
}

void ScribixFile::IncreaseIndent() { m_indentLevel.fetch_add(1); }

void ScribixFile::DecreaseIndent()
{
    LONG level = m_indentLevel.load();
    // When another thread changed the level in between, compare_exchange_weak fails and reloads
    // level, and the loop retries. It ends once level is 0, so the counter never goes negative.
    while (level > 0 && !m_indentLevel.compare_exchange_weak(level, level - 1)) {
    }
}

// Each public level method only gathers its variable arguments into a va_list, because LogLevel
// takes the list as a parameter.
#define SCRIBIX_LOG_LEVEL(Method, level)                                  \
    HRESULT ScribixFile::Method(const WCHAR* function, const WCHAR* format, ...) \
    {                                                                      \
        va_list args;                                                      \
        va_start(args, format);                                            \
        const HRESULT hr = LogLevel(level, function, format, args);        \
        va_end(args);                                                      \
        return hr;                                                         \
    }

SCRIBIX_LOG_LEVEL(LogException, Exception)
SCRIBIX_LOG_LEVEL(LogCritical, Critical)
SCRIBIX_LOG_LEVEL(LogError, Error)
SCRIBIX_LOG_LEVEL(LogWarning, Warning)
SCRIBIX_LOG_LEVEL(LogNotify, Notify)
SCRIBIX_LOG_LEVEL(LogTrace, Trace)
SCRIBIX_LOG_LEVEL(LogEntry, Entry)
SCRIBIX_LOG_LEVEL(LogExit, Exit)

#undef SCRIBIX_LOG_LEVEL

HRESULT ScribixFile::LogLevel(Level level, const WCHAR* function, const WCHAR* format, va_list args) noexcept
{
    // Checked before any other work, so a switched-off level costs only this read.
    if (!m_levelOn[level]) return S_OK;
    try {
        // Only entry and exit lines carry a marker.
        const WCHAR* marker = level == Entry ? m_entryMarker : level == Exit ? m_exitMarker : nullptr;
        WCHAR text[kTextSize];
        BuildText(marker, function, format, args, text);

        // The level is read and moved in one step, so that an entry line and the lines that
        // follow it on the same thread agree even while other threads log.
        LONG indentLevel;
        if (level == Entry) {
            // fetch_add answers the old value, so the entry line is written at the level before
            // the increase.
            indentLevel = m_indentLevel.fetch_add(1);
        } else if (level == Exit) {
            indentLevel = m_indentLevel.load();
            while (indentLevel > 0 && !m_indentLevel.compare_exchange_weak(indentLevel, indentLevel - 1)) {
            }
            // The decreased value is the exit line's level, and a counter already at 0 leaves the
            // line at 0. For example, an entry at 0 leaves 1, and its exit takes the counter back
            // to 0 and is written at 0.
            if (indentLevel > 0) --indentLevel;
        } else {
            indentLevel = m_indentLevel.load();
        }
        Log(text, indentLevel);
    } catch (...) {
        // Only memory can run out here; the caller's work goes on without this line.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void ScribixFile::BuildText(const WCHAR* marker, const WCHAR* function, const WCHAR* format, va_list args,
                            WCHAR (&text)[kTextSize]) const noexcept
{
    size_t length = 0;
    text[0] = 0;
    // A marker may fill the whole buffer; AppendBounded still stops at the last slot.
    if (marker != nullptr) AppendBounded(text, length, marker, kTextSize);
    if (function != nullptr) {
        // A function name longer than kFunctionNameLimit characters is cut to it.
        AppendBounded(text, length, function, kFunctionNameLimit);
        AppendBounded(text, length, u": ", 2);
    }
    if (format == nullptr) return;
    va_list formatting;
    // FormatWide works on a copy, so args stays as LogLevel passed it in.
    va_copy(formatting, args);
    int written;
    try {
        // The room passed, kTextSize - length, includes the terminator's slot.
        written = platform::text::FormatWide(text + length, kTextSize - length, format, formatting);
    } catch (...) {
        written = -1;
    }
    va_end(formatting);
    // A format the formatter refuses is kept as written rather than lost.
    if (written < 0) AppendBounded(text, length, format, kTextSize);
}

void ScribixFile::Log(const WCHAR* text, LONG indentLevel) const noexcept
{
    CHeapAString narrowText;
    CHeapAString narrowPath;
    CHeapAString narrowComponent;
    CHeapAString narrowIndent;
    // Any failed conversion leaves converted failed, which keeps the file closed, while the
    // debugger output still gets the line.
    HRESULT converted = narrowText.AssignWide(text);
    if (SUCCEEDED(converted)) converted = narrowPath.AssignWide(m_logFilePath);
    if (SUCCEEDED(converted)) converted = narrowComponent.AssignWide(m_componentName);
    if (SUCCEEDED(converted)) converted = narrowIndent.AssignWide(m_indentString);

    HANDLE file = INVALID_HANDLE_VALUE;
    if (m_logFilePathUsable && SUCCEEDED(converted)) {
        // OPEN_ALWAYS creates a missing file, and with FILE_APPEND_DATA alone each write lands at
        // the end of the file. The share flags let other loggers and readers keep it open
        // meanwhile.
        file = CreateFileA(narrowPath.GetString(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            WCHAR message[96];
            swprintf_s(message, std::size(message), u"ScribixFile::Log fopen failed with return code of %d\n",
                       HRESULT_FROM_WIN32(GetLastError()));
            OutputDebugStringW(message);
        } else if (GetFileType(file) != FILE_TYPE_DISK) {
            // A FIFO or a device in place of the log file could hold the filter at every write.
            OutputDebugStringW(u"ScribixFile::Log: the log file is not a regular file; the line goes to the debugger output only\n");
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }

    // One call, so that the debugger output of several threads does not interleave either.
    WCHAR debugLine[kTextSize + 1];
    // BuildText already keeps the text below kTextSize characters. The minimum keeps the copy, the
    // newline and the terminator inside debugLine.
    size_t debugLength = std::min(wcslen(text), kTextSize - 1);
    std::copy(text, text + debugLength, debugLine);
    debugLine[debugLength++] = u'\n';
    debugLine[debugLength] = 0;
    OutputDebugStringW(debugLine);

    // Without a file, the line has gone to the debugger output only.
    if (file == INVALID_HANDLE_VALUE) return;
    // The whole line goes to the file with one write: the file is opened for appending, so each
    // line lands whole behind the line written before it, whoever wrote that.
    CHeapAString line;
    HRESULT hr = S_OK;
    if (m_timeStamp) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // A local time of 9:05:07.042 reads "09:05:07:042 ".
        hr = line.AppendFormat("%02d:%02d:%02d:%03d ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    }
    // %#06X counts the 0X prefix in its width of six, so process 0x1A4 gives "0X01A4".
    if (SUCCEEDED(hr) && m_processId) hr = line.AppendFormat("PID=%#06X ", GetCurrentProcessId());
    if (SUCCEEDED(hr) && m_threadId) hr = line.AppendFormat("TID=%#06X ", GetCurrentThreadId());
    // %10s pads a shorter name on the left to ten characters and writes a longer one whole.
    if (SUCCEEDED(hr) && m_displayCompName) hr = line.AppendFormat("%10s ", narrowComponent.GetString());
    // The indent string is repeated once per level, and a failed append ends both the loop and the
    // write.
    for (LONG step = 0; SUCCEEDED(hr) && step < indentLevel; ++step) hr = line.Append(narrowIndent.GetString(), narrowIndent.GetLength());
    if (SUCCEEDED(hr)) hr = line.Append(narrowText.GetString(), narrowText.GetLength());
    if (SUCCEEDED(hr)) hr = line.Append("\r\n", 2);
    if (SUCCEEDED(hr)) {
        DWORD written = 0;
        // Any earlier failure skips this call, so only a fully assembled line is handed to
        // WriteFile.
        WriteFile(file, line.GetString(), static_cast<DWORD>(line.GetLength()), &written, nullptr);
    }
    CloseHandle(file);
}
