#include "textfile.h"

#include <string>

#include "debuglog.h"
#include "fileop.h"
#include "platform/text/ansi.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/regularfile.h"
#include "textconvert.h"

namespace {

const char* const kSource = ".\\TextFile";

std::FILE* OpenMapped(const CStdStr& path, const char* mode)
{
    std::string native;
    if (!platform::win32::MapToNative(path, native)) return nullptr;
    // A FIFO or a device among the media's files must not hold the reader.
    return platform::win32::OpenRegularStream(native, mode);
}

}  // namespace

TextFile::~TextFile() { Close(); }

void TextFile::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int TextFile::DetectEncoding(const CStdStr& path)
{
    std::FILE* file = OpenMapped(path, "rb");
    if (file == nullptr) return kAutomatic;
    int first = std::fgetc(file);
    int second = std::fgetc(file);
    std::fclose(file);
    return first == 0xFF && second == 0xFE ? kUtf16 : kAnsi;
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
    encoding_ = encoding == kAutomatic ? DetectEncoding(path) : encoding;
    if (mode == kAppend && !FileOp::PathExists(PathObject(path))) mode = kWrite;
    if (encoding_ == kAutomatic) return false;
    const char* how = nullptr;
    switch (mode) {
    case kRead: how = "rb"; break;
    case kWrite: how = "wb"; break;
    case kAppend: how = "ab"; break;
    default:
        LogRecord(145, kSource, "TextFile::Open", kLogError, "%s : attempted to open with an unknown mode: ", path);
        LogRecord(146, kSource, "TextFile::Open", kLogError, "%i", mode);
        return false;
    }
    file_ = OpenMapped(path, how);
    if (file_ == nullptr) {
        LogRecord(154, kSource, "TextFile::Open", kLogError, "Open of %s failed.", path);
        return false;
    }
    if (encoding_ == kUtf16) {
        if (mode == kRead) {
            std::fgetc(file_);
            std::fgetc(file_);
        } else if (mode == kWrite) {
            std::fputc(0xFF, file_);
            std::fputc(0xFE, file_);
        }
    }
    return true;
}

bool TextFile::ReadString(CStdStr& line)
{
    line.clear();
    if (file_ == nullptr) return false;
    bool atEnd = false;
    if (encoding_ == kAnsi) {
        std::string bytes;
        for (;;) {
            int c = std::fgetc(file_);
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
            int low = std::fgetc(file_);
            int high = low == EOF ? EOF : std::fgetc(file_);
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
