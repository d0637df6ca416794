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

class CHeapWString {
public:
    CHeapWString() noexcept = default;
    // Assigns text; an empty text still gets a block, a null one leaves the string without one.
    CHeapWString(const WCHAR* text);
    // Copies other's text, giving other an empty block first when it has none.
    CHeapWString(const CHeapWString& other);
    // Takes over other's block; other is left without one.
    CHeapWString(CHeapWString&& other) noexcept;
    ~CHeapWString();

    // When the text differs from text: empties the string and assigns text. A null text is E_FAIL.
    CHeapWString& operator=(const WCHAR* text);
    // The same with other's text pointer as it is: a string without a block gives E_FAIL.
    CHeapWString& operator=(const CHeapWString& other);

    // The characters of text before its terminator; 0 for null.
    static size_t StringLength(const WCHAR* text) noexcept;
    // Index of the first occurrence of sub (compared unit by unit) at or after start; -1 when there
    // is none, when text or sub is null, or when start is negative or beyond the length of text.
    // An empty sub is found at start.
    static int Find(const WCHAR* text, const WCHAR* sub, int start) noexcept;
    // Ordinal comparison of the 16-bit units as unsigned numbers: -1, 0 or 1. A null a or b is
    // E_FAIL.
    static int Compare(const WCHAR* a, const WCHAR* b);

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

    // Replaces the text by at most count characters of text (fewer when it ends earlier). A null
    // text changes nothing. A failed copy is thrown with the copy's HRESULT.
    void Assign(const WCHAR* text, size_t count);
    void Assign(const WCHAR* text);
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
