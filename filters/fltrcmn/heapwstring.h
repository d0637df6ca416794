// The filters' growable wide string.
//
// The text lives in one block of the process heap: a 32-bit capacity (in wide characters) and
// right behind it the text itself, always terminated. The object holds only the text pointer, null
// while it has no block; the length is always counted up to the terminator. Capacities are 128
// times a power of two, and the block's byte size (capacity * 2 + 4) stays within 32 bits, so the
// largest capacity is 2^30 characters.
//
// Every failure is thrown as CXDException (xdexception.h), never logged where it is thrown.
// Reading operations give a string without a block an empty one first, so a string that was never
// assigned reads as empty; they are const because that does not change what the string holds.
#pragma once

#include <cstdarg>
#include <cstddef>

#include <windows.h>

#include "xdexception.h"

// A null text and "" alike.
inline bool IsEmptyText(const WCHAR* text) { return text == nullptr || *text == u'\0'; }

class CHeapWString {
public:
    CHeapWString() noexcept = default;
    // Assigns text; an empty text still gets a block, a null one leaves the string without one.
    CHeapWString(const WCHAR* text);
    // Without a block, as for a null wide text (spelled out so that a null literal is not
    // ambiguous between the wide and the narrow constructor).
    CHeapWString(std::nullptr_t) noexcept {}
    // The first count characters of text (fewer when it ends earlier). E_INVALIDARG for a negative
    // count; a null text leaves the string without a block.
    CHeapWString(const WCHAR* text, int count);
    // Converts a narrow text (the ANSI code page, UTF-8 here) with AssignNarrow.
    explicit CHeapWString(const char* text);
    // Copies other's text, giving other an empty block first when it has none.
    CHeapWString(const CHeapWString& other);
    // Takes over other's block; other is left without one.
    CHeapWString(CHeapWString&& other) noexcept;
    ~CHeapWString();

    // When the text differs from text: empties the string and assigns text. A null text is E_FAIL.
    CHeapWString& operator=(const WCHAR* text);
    // The same with other's text pointer as it is: a string without a block gives E_FAIL.
    CHeapWString& operator=(const CHeapWString& other);
    // When the text differs from the converted narrow text (EqualsNarrow): empties the string and
    // assigns it with AssignNarrow. A null text is E_FAIL.
    CHeapWString& operator=(const char* text);
    CHeapWString& operator=(std::nullptr_t) { return *this = static_cast<const WCHAR*>(nullptr); }

    // The characters of text before its terminator; 0 for null.
    static size_t StringLength(const WCHAR* text) noexcept;
    // Index of the first occurrence of sub (compared unit by unit) at or after start; -1 when there
    // is none, when text or sub is null, or when start is negative or beyond the length of text.
    // An empty sub is found at start.
    static int Find(const WCHAR* text, const WCHAR* sub, int start) noexcept;
    // Ordinal comparison of the 16-bit units as unsigned numbers: -1, 0 or 1. A null a or b is
    // E_FAIL.
    static int Compare(const WCHAR* a, const WCHAR* b);
    // Comparison that ignores the case of ASCII letters, as wcsicmp does in the C locale: negative,
    // 0 or positive. A null a or b is E_FAIL.
    static int CompareNoCase(const WCHAR* a, const WCHAR* b);
    // Converts exactly length bytes of narrow single-byte text into destination (capacity
    // characters) and terminates it. STRSAFE_E_INSUFFICIENT_BUFFER when capacity is below length,
    // E_INVALIDARG for a null destination or a length beyond the converter's range; a null text or
    // a length of 0 writes nothing. E_FAIL when the conversion does not give exactly length
    // characters (so multi-byte text, which gives fewer) or leaves no room for the terminator.
    static void CopyNarrow(WCHAR* destination, size_t capacity, const char* text, size_t length);

    // The block's start (its capacity word) and the capacity; E_PENDING without a block.
    const UINT* GetHeader() const;
    UINT GetCapacity() const;
    // Makes the capacity greater than count, keeping the text. E_OUTOFMEMORY when the heap refuses
    // or when the capacity would pass its limit; the string is then unchanged.
    void Reserve(size_t count);
    // Reserves count + 1 characters (1 for a negative count).
    void Preallocate(int count);
    // Gives a string without a block an empty one of capacity 128.
    void EnsureBuffer() const;
    // Frees the block; the string is then without one, as after default construction.
    void Free() noexcept;
    // Exchanges the blocks of two strings.
    void Swap(CHeapWString& other) noexcept;

    // The terminated text, never null; valid until the string is next changed or destroyed.
    const WCHAR* GetString() const;
    operator const WCHAR*() const { return GetString(); }

    // The length of the text; 0 when no block can be had.
    int GetLength() const noexcept;
    // The character at index; index equal to the length gives the terminator. E_INVALIDARG for an
    // index that is negative or beyond the length.
    WCHAR GetAt(int index) const;

    // Whether the text equals text exactly; a null text is E_FAIL.
    bool Equals(const WCHAR* text) const;
    bool operator==(const WCHAR* text) const { return Equals(text); }
    bool operator!=(const WCHAR* text) const { return !Equals(text); }
    bool operator==(const CHeapWString& other) const { return Equals(other.GetString()); }
    bool operator!=(const CHeapWString& other) const { return !Equals(other.GetString()); }
    // A null literal compares as a null wide text (E_FAIL), not ambiguously as either kind.
    bool operator==(std::nullptr_t) const { return Equals(static_cast<const WCHAR*>(nullptr)); }
    bool operator!=(std::nullptr_t) const { return !Equals(static_cast<const WCHAR*>(nullptr)); }
    // Whether the text equals the converted narrow text exactly; a null text is E_FAIL.
    bool EqualsNarrow(const char* text) const;
    bool operator==(const char* text) const { return EqualsNarrow(text); }
    bool operator!=(const char* text) const { return !EqualsNarrow(text); }

    // Replaces the text by at most count characters of text (fewer when it ends earlier). A null
    // text changes nothing. A failed copy is thrown with the copy's HRESULT.
    void Assign(const WCHAR* text, size_t count);
    void Assign(const WCHAR* text);
    // Replaces the text by the whole narrow text converted from the ANSI code page (UTF-8 here, so
    // a character may take several bytes); a byte sequence that is not valid becomes U+FFFD. A
    // null text changes nothing; an empty one empties the string.
    void AssignNarrow(const char* text);
    // Appends text; a null text appends nothing.
    void Append(const WCHAR* text);
    // Inserts text before index and answers the new length. E_INVALIDARG for a negative index or a
    // null text; an index beyond the length changes nothing and answers the length.
    int Insert(int index, const WCHAR* text);
    // Removes count characters from index and answers the new length. Negative values count as 0;
    // a range that passes the end is E_INVALIDARG.
    int Delete(int index, int count);
    // Replaces the text by the printf-style formatted output and answers its length. A null or
    // invalid format is E_INVALIDARG. The arguments may point into this string's own text.
    int FormatV(const WCHAR* format, va_list args);
    int Format(const WCHAR* format, ...);

    // Index of the first occurrence of text at or after start; -1 when there is none, when text
    // is null, or when start is negative or beyond the length.
    int Find(const WCHAR* text, int start) const;
    // count characters from start as a new string. E_INVALIDARG unless start and count are not
    // negative and start + count is within the length.
    CHeapWString Mid(int start, int count) const;
    // Removes the leading white space (see IsWideSpace) and answers the string itself.
    CHeapWString& TrimLeft();
    // The next token of the text, with position (0 at the start) held by the caller. Delimiters
    // standing at the position are skipped; the token runs up to the next delimiter, behind which
    // the position moves, or to the end. Once the position is at or past the end the token is
    // empty and the position becomes -1; a negative position or a null delimiter is
    // E_INVALIDARG. An empty delimiter gives the rest of the text as one token. Every call that
    // answers a token moves the position forward, so a loop until -1 always ends.
    CHeapWString Tokenize(const WCHAR* delimiter, int& position) const;

    // White space as the C library's wide classification reports it in a Unicode locale: the
    // ASCII controls \t \n \v \f \r, the space, U+1680, U+2000 to U+2006, U+2008 to U+200A,
    // U+2028, U+2029, U+205F and U+3000. The no-break spaces (U+00A0, U+2007, U+202F) and U+0085
    // are not white space.
    static bool IsWideSpace(WCHAR c) noexcept;

private:
    friend int ReplaceAll(CHeapWString& string, const WCHAR* find, const WCHAR* replace);

    UINT* HeaderWord() const noexcept;
    void ReserveBlock(size_t count) const;
    // Reserves at least as much as model holds, so that a string rebuilt in a fresh block and
    // swapped in keeps the capacity that growing in place would have given.
    void ReserveLike(const CHeapWString& model, size_t count);
    // Whether p points into this string's block (text that would move or change under us).
    bool Holds(const WCHAR* p) const noexcept;

    mutable WCHAR* m_text = nullptr;
};
