// The logger's growable narrow string, for the narrow forms of the texts it writes to the log file.
//
// The text lives in one block of the process heap: a 32-bit capacity (in bytes) and right behind it
// the text itself, always terminated. The object holds only the text pointer, null while it has no
// block. Capacities are 128 times a power of two, and the block's byte size (capacity + 4) stays
// within 32 bits.
//
// Narrow text is in the ANSI code page, which is UTF-8 on this system. No operation throws and none
// fails for want of a translation: a log call must never fail its caller, so a character that has
// no narrow form is written as U+FFFD, and a refused allocation answers E_OUTOFMEMORY and leaves
// the text as it was.
#pragma once

#include <cstdarg>
#include <cstddef>

#include <windows.h>

class CHeapAString {
public:
    CHeapAString() noexcept = default;
    CHeapAString(const CHeapAString&) = delete;
    CHeapAString& operator=(const CHeapAString&) = delete;
    ~CHeapAString();

    // Makes the capacity greater than count, keeping the text.
    HRESULT Reserve(size_t count) noexcept;
    // Frees the block; the string is then without one.
    void Free() noexcept;

    // Replaces the text by the narrow form of the wide text; null gives an empty text.
    HRESULT AssignWide(const WCHAR* text) noexcept;
    // Appends count bytes of text, or the terminated text.
    HRESULT Append(const char* text, size_t count) noexcept;
    HRESULT Append(const char* text) noexcept;
    // Appends the printf-style formatted output (the platform's narrow formatter: "%s" is narrow
    // text, "%#06X" a 32-bit number in upper-case hexadecimal with its 0X prefix). An invalid
    // format is E_INVALIDARG and appends nothing.
    HRESULT AppendFormat(const char* format, ...) noexcept;

    // The terminated text, "" without a block; valid until the string next changes.
    const char* GetString() const noexcept { return m_text != nullptr ? m_text : ""; }
    // Bytes of text before the terminator.
    size_t GetLength() const noexcept;
    // 0 without a block.
    UINT GetCapacity() const noexcept;

private:
    UINT* HeaderWord() const noexcept { return reinterpret_cast<UINT*>(m_text) - 1; }

    char* m_text = nullptr;
};
