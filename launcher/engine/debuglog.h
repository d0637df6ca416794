// The launcher's debug log: a text file that grows by whole lines, each appended with its own
// open, write and close, so the log is complete on disk at every moment.
//
// DebugBufLog collects the characters of the stream and appends each completed line to the file;
// DebugLog is the process-wide stream over it with the start and end banners; DebugLogger is the
// process-wide leveled writer of the engine, filtered by a mask read once at its construction.
//
// Threads: every record, banner and plain line is written under one (recursive) log lock, so
// lines of the GUI thread and the copy thread never mix; plain lines from more than one thread
// go through DebugLog::Line(). The source position of the next record is kept per thread.
//
// What a record's message, a banner's texts and the values of a plain line written through
// DebugLog::Line() quote (a file name, a value of the media) has its control characters escaped
// (logescape.h), so that it can neither end its line nor forge another; the program's own string
// literals given to Line() are written as they are ("\n" ends the line).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <type_traits>

#include "logescape.h"
#include "stdstr.h"

class DebugBufLog : public std::streambuf {
public:
    DebugBufLog() = default;
    ~DebugBufLog() override;

    // A Windows-form path, mapped through the drive table at each line; empty drops the lines.
    void SetFileName(const char* fileName);
    // Appends the pending text to the file (when a name is set and it opens) and empties it.
    void FlushToFile();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    CStdStr fileName_;
    CStdStr pending_;
};

class DebugLog : public std::ostream {
public:
    DebugLog();
    ~DebugLog() override;

    void SetLogFile(const CStdStr& path);
    const CStdStr& GetLogFile() const { return path_; }
    void WriteStartBanner(const CStdStr& title, const CStdStr& version, const CStdStr& line3, const CStdStr& line4);
    void WriteEndBanner(const CStdStr& text);

    // The lock that keeps records and plain lines whole.
    std::recursive_mutex& Lock() { return lock_; }

    // A plain line written under the log lock: GetDebugLog().Line() << "text" << value << "\n".
    class LineWriter {
    public:
        explicit LineWriter(DebugLog& log) : log_(log), hold_(log.lock_) {}
        // The program's own text, as it stands.
        template <std::size_t N>
        LineWriter& operator<<(const char (&literal)[N])
        {
            log_ << literal;
            return *this;
        }
        // A buffer that was filled at run time is not the program's own text.
        template <std::size_t N>
        LineWriter& operator<<(char (&buffer)[N])
        {
            log_ << LogSafeText(std::string_view(buffer));
            return *this;
        }
        // Anything else as the stream would write it, with its control characters escaped.
        template <typename T>
        LineWriter& operator<<(const T& value)
        {
            if constexpr (std::is_convertible_v<const T&, std::string_view>) {
                if constexpr (std::is_pointer_v<T>) {
                    // The stream writes nothing for a null text; neither does the line.
                    if (value == nullptr) return *this;
                }
                log_ << LogSafeText(std::string_view(value));
            } else {
                std::ostringstream text;
                text.copyfmt(log_);
                text << value;
                log_ << LogSafeText(text.str());
            }
            return *this;
        }
        LineWriter& operator<<(std::ostream& (*manipulator)(std::ostream&))
        {
            log_ << manipulator;
            return *this;
        }

    private:
        DebugLog& log_;
        std::lock_guard<std::recursive_mutex> hold_;
    };
    LineWriter Line() { return LineWriter(*this); }

private:
    void WriteLine(const CStdStr& text);

    DebugBufLog buffer_;
    CStdStr path_;
    std::recursive_mutex lock_;
};

// Message types of DebugLogger::Write.
constexpr int kLogError = 0;     // always: time, file, function, line
constexpr int kLogDetail = 1;    // mask bit 1, as type 0
constexpr int kLogConfig = 2;    // mask bit 2: "<cgf>" + time
constexpr int kLogTrace = 4;     // mask bit 4: function and line
constexpr int kLogTrace2 = 8;    // mask bit 8: function and line
constexpr int kLogPlain = 16;    // mask bit 16: the message alone
constexpr int kLogPlain2 = 128;  // mask bit 128: the message alone
constexpr int kLogNotice = 256;  // always: the message alone

class DebugLogger {
public:
    // Where the mask comes from; the default reads HKLM "Software\Tavon" "Log" (a DWORD; anything
    // else gives 0). While the source runs, records of the engine are dropped: the logger is not
    // built yet.
    using MaskSource = std::function<int()>;
    static MaskSource DefaultMaskSource();

    explicit DebugLogger(const MaskSource& source = DefaultMaskSource());
    virtual ~DebugLogger();

    int GetMask() const { return mask_; }
    // Reads the mask again from a source (tests, or a changed registry).
    void ReloadMask(const MaskSource& source);
    // Line, the file-name part of the source path (".\IniFile" gives "IniFile") and the function
    // of the next record of the calling thread.
    void SetLocation(int line, const char* sourcePath, const char* function);

    template <typename... Args>
    void Write(int type, const char* format, const Args&... args)
    {
        WriteArgs(type, format, stdstr_detail::Pass(args)...);
    }
    void WriteV(int type, const char* format, va_list args);

private:
    void WriteArgs(int type, const char* format, ...);

    std::atomic<int> mask_{0};
};

DebugLog& GetDebugLog();
DebugLogger& GetDebugLogger();
// The logger for engine records: null while the process-wide logger is being built (its mask
// source may itself try to log).
DebugLogger* RecordLogger();

// The local time through strftime (256-byte buffer).
CStdStr FormatTimeStamp(const char* format);

// One engine record: sets the calling thread's location and writes, under the log lock.
template <typename... Args>
void LogRecord(int line, const char* sourcePath, const char* function, int type, const char* format, const Args&... args)
{
    DebugLogger* logger = RecordLogger();
    if (logger == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(GetDebugLog().Lock());
    logger->SetLocation(line, sourcePath, function);
    logger->Write(type, format, args...);
}
