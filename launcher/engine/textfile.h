// Line-oriented text files in ANSI (the system code page) or UTF-16LE with a byte-order mark;
// every line reaches callers as ANSI text. A file opened to read is read whole at the open, as the
// media's files are read: only a regular file of at most 64 MiB, and neither the open nor the
// reads wait; any other file fails the open as one that cannot be opened.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/com/types.h"
#include "stdstr.h"

class TextFile {
public:
    enum Encoding { kAutomatic = 0, kAnsi = 1, kUtf16 = 2 };
    enum Mode { kRead = 0, kWrite = 1, kAppend = 2 };

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool Open(const CStdStr& path, int mode, int encoding);
    // The next line without its line end; false when nothing more could be read.
    bool ReadString(CStdStr& line);
    // Writes the text with each line feed as carriage return plus line feed; false for an empty
    // text or a failed write.
    bool WriteString(const CStdStr& text);
    void Close();
    int GetEncoding() const { return encoding_; }
    static int DetectEncoding(const CStdStr& path);

    // The code pages of the lines read: an ANSI file's bytes are taken as `fileCodePage` and a
    // line reaches the caller in `lineCodePage` (65001 keeps any UTF-16 text whole). 0, the
    // default of both, is the system ANSI code page.
    void SetReadCodePages(UINT fileCodePage, UINT lineCodePage);

private:
    bool OpenToRead(const CStdStr& path, int encoding);
    // The next byte of the file, EOF at its end.
    int NextByte();

    int encoding_ = kAutomatic;
    UINT fileCodePage_ = 0;
    UINT lineCodePage_ = 0;
    std::FILE* file_ = nullptr;  // a file opened to write or append
    std::string content_;        // a file opened to read, and how far it was read
    std::size_t position_ = 0;
    bool reading_ = false;
};
