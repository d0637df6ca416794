/*
 * Writes the debug log: a buffer appends each finished line to the log file, a stream over it
 * writes the banners, and a logger filters records by a mask and formats them with the time and
 * the thread's source location. The log and the logger are function-local statics, the log built
 * first; a ready pointer lets records reach the logger without building it again.
 */
#include "debuglog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>

#include "pathobject.h"
#include "registry.h"
#include "platform/text/format.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/sharetable.h"

namespace {

// Framing of the banners: "/" and "\" around 71 dashes give a 73-character border.
const std::string kRule(71, '-');

// Set by GetDebugLogger, and cleared by the logger's destructor only if it still names that
// logger.
std::atomic<DebugLogger*> gReadyLogger{nullptr};
// True while ReloadMask runs the mask source on this thread; RecordLogger then answers null, so a
// source that logs cannot re-enter the static logger's initialization.
thread_local bool tBuildingLogger = false;

struct Location {
    int line = 0;
    CStdStr file;
    CStdStr function;
};
thread_local Location tLocation;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

DebugBufLog::~DebugBufLog() { FlushToFile(); }

void DebugBufLog::SetFileName(const char* fileName) { fileName_ = CStdStr(fileName); }

void DebugBufLog::FlushToFile()
{
    if (pending_.empty()) return;
    if (!fileName_.empty()) {
        std::string native = platform::win32::NativeFileName(fileName_);
        // A file that another program holds locked refuses the line, as an open for append would.
        bool locked = !native.empty() && platform::win32::LockedWriteError(native) != 0;
        // Each flush opens the file for append and closes it after, so every line lands at the
        // file's current end.
        int fd = native.empty() || locked ? -1 : ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            WriteAll(fd, pending_.data(), pending_.size());
            ::close(fd);
        }
    }
    // A line whose file did not open is lost; the next line tries again.
    pending_.clear();
}

DebugBufLog::int_type DebugBufLog::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    pending_.push_back(traits_type::to_char_type(c));
    // A newline flushes, so each finished line reaches the file on its own.
    if (traits_type::to_char_type(c) == '\n') FlushToFile();
    return c;
}

int DebugBufLog::sync()
{
    FlushToFile();
    // The stream counts anything but -1 as success; the value is kept as this log has it.
    return 1;
}

// The buffer is a member, built only after the stream base, so it is attached in the body.
DebugLog::DebugLog() : std::ostream(nullptr) { rdbuf(&buffer_); }

DebugLog::~DebugLog()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    flush();
    buffer_.FlushToFile();
}

void DebugLog::SetLogFile(const CStdStr& path)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    path_ = path;
    buffer_.SetFileName(path.c_str());
}

void DebugLog::WriteLine(const CStdStr& text)
{
    *this << text << '\n';
    flush();
}

void DebugLog::WriteStartBanner(const CStdStr& title, const CStdStr& version, const CStdStr& line3, const CStdStr& line4)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    DebugLogger* logger = RecordLogger();
    // No logger while one is still being built: the banner then shows mask 0.
    int mask = logger ? logger->GetMask() : 0;
    WriteLine("*");
    WriteLine("/" + kRule + "\\");
    WriteLine("| " + FormatTimeStamp("%A, %B %d, %Y %X"));
    WriteLine("| " + LogSafeText(title));
    WriteLine("| Version: " + LogSafeText(version));
    WriteLine("| Log Registry Value: " + std::to_string(mask));
    WriteLine("| " + LogSafeText(line3));
    WriteLine("| " + LogSafeText(line4));
    WriteLine("\\" + kRule + "/");
    // The mask was read before the log had a file: a store that could not be read says so here.
    ReportRegistryStoreProblem();
}

void DebugLog::WriteEndBanner(const CStdStr& text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    WriteLine("*");
    WriteLine("/" + kRule + "\\");
    WriteLine("| Finished " + LogSafeText(text) + " : " + FormatTimeStamp("%A, %B %d, %Y %X"));
    WriteLine("\\" + kRule + "/");
}

DebugLogger::DebugLogger(const MaskSource& source)
{
    // The log stream first, so that it outlives the logger at process end.
    GetDebugLog();
    ReloadMask(source);
}

void DebugLogger::ReloadMask(const MaskSource& source)
{
    bool wasBuilding = tBuildingLogger;
    tBuildingLogger = true;
    int mask = source ? source() : 0;
    // The flag is restored rather than cleared, so a nested reload leaves the outer one's flag
    // set; a null source gives mask 0.
    tBuildingLogger = wasBuilding;
    mask_ = mask;
}

DebugLogger::~DebugLogger()
{
    DebugLogger* self = this;
    gReadyLogger.compare_exchange_strong(self, nullptr);
}

void DebugLogger::SetLocation(int line, const char* sourcePath, const char* function)
{
    tLocation.line = line;
    tLocation.file = PathObject(CStdStr(sourcePath)).GetFileName();
    tLocation.function = CStdStr(function);
}

void DebugLogger::WriteArgs(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(type, format, args);
    va_end(args);
}

void DebugLogger::WriteV(int type, const char* format, va_list args)
{
    // A negative mask silences every record. Detail, config, trace and plain types need their bit
    // in the mask; any other type is written whenever the mask is not negative.
    if (mask_ < 0) return;
    switch (type) {
    case kLogDetail:
    case kLogConfig:
    case kLogTrace:
    case kLogTrace2:
    case kLogPlain:
    case kLogPlain2:
        if ((mask_ & type) == 0) return;
        break;
    default:
        break;
    }

    va_list copy;
    va_copy(copy, args);
    // Formats twice: a null buffer measures the length, then a buffer one larger takes the text
    // and its terminator, which the resize drops. Each pass reads its own va_copy; a length of 0
    // or less leaves the message empty.
    int length = platform::text::FormatNarrow(nullptr, 0, format, copy);
    va_end(copy);
    std::string message;
    if (length > 0) {
        message.resize(static_cast<std::size_t>(length) + 1);
        va_copy(copy, args);
        platform::text::FormatNarrow(message.data(), message.size(), format, copy);
        va_end(copy);
        message.resize(static_cast<std::size_t>(length));
    }
    // What the record quotes stays within its line.
    message = LogSafeText(message);
    CStdStr time = FormatTimeStamp("%x %X");
    const Location& at = tLocation;
    CStdStr line;
    switch (type) {
    case kLogConfig:
        line = "<cgf>" + time + ": " + message;
        break;
    case kLogTrace:
    case kLogTrace2:
        line = at.function + "(" + std::to_string(at.line) + "): " + message;
        break;
    case kLogPlain:
    case kLogPlain2:
    case kLogNotice:
        line = message;
        break;
    default:
        line = time + ": " + at.file + ":" + at.function + "(" + std::to_string(at.line) + "): " + message;
        break;
    }
    DebugLog& log = GetDebugLog();
    std::lock_guard<std::recursive_mutex> hold(log.Lock());
    log << line << '\n';
    log.flush();
}

DebugLog& GetDebugLog()
{
    static DebugLog log;
    return log;
}

DebugLogger& GetDebugLogger()
{
    static DebugLogger logger;
    gReadyLogger = &logger;
    return logger;
}

DebugLogger* RecordLogger()
{
    if (tBuildingLogger) return nullptr;
    if (DebugLogger* logger = gReadyLogger.load()) return logger;
    return &GetDebugLogger();
}

CStdStr FormatTimeStamp(const char* format)
{
    char buffer[256];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // strftime returns 0 when the text does not fit 256 bytes, which gives an empty stamp.
    std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return CStdStr(buffer, length);
}

// Process-wide objects are built before the program entry: the log first, then the logger.
namespace {
// The comma expression only gives the call a constant to initialize, so the logger, and through it
// the log, are built during this file's static initialization.
[[maybe_unused]] const bool kBuiltAtStart = (GetDebugLogger(), true);
}
