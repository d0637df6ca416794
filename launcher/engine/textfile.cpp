#include "textfile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "debuglog.h"
#include "fileop.h"
#include "platform/text/ansi.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/regularfile.h"
#include "textconvert.h"

namespace {

const char* const kSource = ".\\TextFile";

// The largest text file read: far beyond any Setup.ini, language file or INF (the largest INF
// files are a few megabytes), whose lines the launcher holds whole anyway, and small enough that
// a file of gigabytes in the place of one cannot take the launcher's memory.
constexpr std::size_t kLargestTextFile = std::size_t{64} << 20;

// Where a Windows path lies on this system; nothing when no drive holds it.
std::optional<std::string> Native(const CStdStr& path)
{
    std::string native;
    if (!platform::win32::MapToNative(path, native)) return std::nullopt;
    return native;
}

// Files to read are read as the media's files are: a regular file only (a device is not even
// opened), and neither the open nor the reads wait, so that a FIFO or a file of /proc that waits
// for data, such as the kernel's messages, is a file that cannot be read.
constexpr auto kCareful = platform::win32::RegularOpen::kCareful;

bool StartsWithByteOrderMark(const std::string& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

}  // namespace

TextFile::~TextFile() { Close(); }

void TextFile::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // The lines of a file read are let go with it.
    std::string().swap(content_);
    position_ = 0;
    reading_ = false;
}

int TextFile::DetectEncoding(const CStdStr& path)
{
    const std::optional<std::string> native = Native(path);
    std::string head;
    bool more = false;
    if (!native || platform::win32::ReadRegularFileStart(*native, 2, head, more, kCareful).problem != platform::win32::RegularFileRead::Problem::None)
        return kAutomatic;
    return StartsWithByteOrderMark(head) ? kUtf16 : kAnsi;
}

void TextFile::SetReadCodePages(UINT fileCodePage, UINT lineCodePage)
{
    fileCodePage_ = fileCodePage;
    lineCodePage_ = lineCodePage;
}

bool TextFile::Open(const CStdStr& path, int mode, int encoding)
{
    if (path.empty()) return false;
    Close();
    if (mode == kRead) return OpenToRead(path, encoding);
    encoding_ = encoding == kAutomatic ? DetectEncoding(path) : encoding;
    if (mode == kAppend && !FileOp::PathExists(PathObject(path))) mode = kWrite;
    if (encoding_ == kAutomatic) return false;
    const char* how = nullptr;
    switch (mode) {
    case kWrite: how = "wb"; break;
    case kAppend: how = "ab"; break;
    default:
        LogRecord(145, kSource, "TextFile::Open", kLogError, "%s : attempted to open with an unknown mode: ", path);
        LogRecord(146, kSource, "TextFile::Open", kLogError, "%i", mode);
        return false;
    }
    // A FIFO or a device in the file's place must not hold the writer.
    const std::optional<std::string> native = Native(path);
    file_ = native ? platform::win32::OpenRegularStream(*native, how) : nullptr;
    if (file_ == nullptr) {
        LogRecord(154, kSource, "TextFile::Open", kLogError, "Open of %s failed.", path);
        return false;
    }
    if (encoding_ == kUtf16 && mode == kWrite) {
        std::fputc(0xFF, file_);
        std::fputc(0xFE, file_);
    }
    return true;
}

bool TextFile::OpenToRead(const CStdStr& path, int encoding)
{
    // The file is read whole here: a file that cannot be read to its end, or whose reads would
    // wait, fails the open as a file that cannot be opened, instead of reading as a file cut short.
    using platform::win32::RegularFileRead;
    const std::optional<std::string> native = Native(path);
    const RegularFileRead read = native ? platform::win32::ReadRegularFile(*native, kLargestTextFile, content_, nullptr, kCareful)
                                        : RegularFileRead{RegularFileRead::Problem::Open, ENOENT, 0};
    if (read.problem != RegularFileRead::Problem::None) {
        encoding_ = encoding;
        if (read.problem == RegularFileRead::Problem::TooLarge)
            LogRecord(__LINE__, kSource, "TextFile::Open", kLogError, "%s is larger than %u bytes and is not read.", path,
                      static_cast<unsigned>(kLargestTextFile));
        // Automatic detection needs a readable file: without one the open fails without a record.
        if (encoding != kAutomatic) LogRecord(154, kSource, "TextFile::Open", kLogError, "Open of %s failed.", path);
        content_.clear();
        return false;
    }
    encoding_ = encoding != kAutomatic ? encoding : StartsWithByteOrderMark(content_) ? kUtf16 : kAnsi;
    reading_ = true;
    // The byte-order mark of a UTF-16 file, whatever its bytes are.
    if (encoding_ == kUtf16) position_ = std::min<std::size_t>(2, content_.size());
    return true;
}

int TextFile::NextByte()
{
    if (file_ != nullptr) return std::fgetc(file_);
    if (position_ < content_.size()) return static_cast<unsigned char>(content_[position_++]);
    return EOF;
}

bool TextFile::ReadString(CStdStr& line)
{
    line.clear();
    if (file_ == nullptr && !reading_) return false;
    bool atEnd = false;
    if (encoding_ == kAnsi) {
        std::string bytes;
        for (;;) {
            int c = NextByte();
            if (c == EOF) {
                atEnd = true;
                break;
            }
            if (c == '\n') break;
            bytes.push_back(static_cast<char>(c));
        }
        line = Recoded(CStdStr(bytes.c_str()), fileCodePage_, lineCodePage_);
    } else if (encoding_ == kUtf16) {
        std::u16string units;
        for (;;) {
            int low = NextByte();
            int high = low == EOF ? EOF : NextByte();
            if (high == EOF) {
                atEnd = true;
                break;
            }
            auto unit = static_cast<char16_t>(low | (high << 8));
            if (unit == u'\n') break;
            units.push_back(unit);
        }
        line = CStdStr(WideInCodePage(units, lineCodePage_).c_str());
    } else {
        LogRecord(275, kSource, "TextFile::ReadString", kLogError, "unsupported encoding type!");
        atEnd = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return !line.empty() || !atEnd;
}

bool TextFile::WriteString(const CStdStr& text)
{
    CStdStr copy(text);
    copy.Replace("\n", "\r\n");
    if (encoding_ == kAnsi) {
        return file_ != nullptr && !copy.empty() && std::fwrite(copy.data(), copy.size(), 1, file_) == 1;
    }
    if (encoding_ == kUtf16) {
        std::u16string units = platform::text::AnsiToUtf16(copy);
        std::string bytes;
        for (char16_t unit : units) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return file_ != nullptr && !bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, file_) == 1;
    }
    LogRecord(327, kSource, "TextFile::WriteString", kLogError, "unsupported encoding type!");
    return false;
}
