/*
 * Manages the heap string's single process-heap block, which holds a capacity word followed by the
 * terminated text. ReserveBlock creates that block at 128 characters and grows it by doubling.
 * Assign, Append and Insert first ask Holds whether their source lies inside the block, since
 * growing may move it; if so, they work from a temporary copy. FormatV formats into a fresh block
 * and swaps it in, so its arguments may point into the old text.
 */
#include "heapwstring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include <strsafe.h>

namespace {

constexpr UINT kInitialCapacity = 128;
// The block's byte size, capacity * 2 + 4, must fit in the 32 bits that the capacity word and the
// original heap arithmetic have; doubling past this would wrap instead of growing.
constexpr UINT kMaximumCapacity = 0x40000000;

// The first capacity, doubling from capacity, that is greater than count.
UINT CapacityAbove(size_t count, UINT capacity)
{
    // The result is strictly greater than count so the terminator always fits: count 300 from 128
    // goes to 256, then 512; count 128 gives 256.
    while (count >= capacity) {
        // The check comes before doubling, so capacity never passes 2^30; a count at or above that
        // throws.
        if (capacity >= kMaximumCapacity) throw CXDException(E_OUTOFMEMORY);
        capacity *= 2;
    }
    return capacity;
}

// The header word plus capacity wide characters: a capacity of 128 gives 4 + 256 = 260 bytes.
SIZE_T BlockBytes(UINT capacity) { return sizeof(UINT) + static_cast<SIZE_T>(capacity) * sizeof(WCHAR); }

size_t CheckedSum(size_t a, size_t b)
{
    size_t sum;
    if (__builtin_add_overflow(a, b, &sum)) throw CXDException(E_OUTOFMEMORY);
    return sum;
}

}  // namespace

CHeapWString::CHeapWString(const WCHAR* text) { Assign(text); }

CHeapWString::CHeapWString(const CHeapWString& other) { Assign(other.GetString()); }

CHeapWString::CHeapWString(CHeapWString&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}

CHeapWString::~CHeapWString() { Free(); }

CHeapWString& CHeapWString::operator=(const WCHAR* text)
{
    // Equals first gives a string without a block an empty one, so m_text is valid below; a null
    // text throws E_FAIL there.
    if (!Equals(text)) {
        // text cannot start at the first character here (it would be equal), so emptying the
        // string leaves even a text inside the block intact for Assign.
        m_text[0] = 0;
        Assign(text);
    }
    return *this;
}

CHeapWString& CHeapWString::operator=(const CHeapWString& other) { return *this = other.m_text; }

size_t CHeapWString::StringLength(const WCHAR* text) noexcept
{
    return text != nullptr ? std::char_traits<WCHAR>::length(text) : 0;
}

int CHeapWString::Find(const WCHAR* text, const WCHAR* sub, int start) noexcept
{
    if (text == nullptr || sub == nullptr || start < 0) return -1;
    const std::u16string_view whole(text);
    // A start equal to the length is allowed, so an empty sub is found at the end.
    if (static_cast<size_t>(start) > whole.size()) return -1;
    const size_t found = whole.find(std::u16string_view(sub), static_cast<size_t>(start));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

int CHeapWString::Compare(const WCHAR* a, const WCHAR* b)
{
    if (a == nullptr || b == nullptr) throw CXDException(E_FAIL);
    for (;; ++a, ++b) {
        // The loop stops at the first differing unit or at the shared terminator: "ab" against
        // "abc" differs at index 2, where 0 is below 'c', giving -1.
        if (*a != *b) return *a < *b ? -1 : 1;  // char16_t compares as unsigned
        if (*a == 0) return 0;
    }
}

UINT* CHeapWString::HeaderWord() const noexcept { return reinterpret_cast<UINT*>(m_text) - 1; }

const UINT* CHeapWString::GetHeader() const
{
    if (m_text == nullptr) throw CXDException(E_PENDING);
    return HeaderWord();
}

UINT CHeapWString::GetCapacity() const { return *GetHeader(); }

void CHeapWString::Reserve(size_t count) { ReserveBlock(count); }

void CHeapWString::ReserveBlock(size_t count) const
{
    if (m_text == nullptr) {
        // A first block starts at 128 characters, so a count of 0 or 1 still gets 128.
        const UINT capacity = CapacityAbove(count, kInitialCapacity);
        void* block = HeapAlloc(GetProcessHeap(), 0, BlockBytes(capacity));
        if (block == nullptr) throw CXDException(E_OUTOFMEMORY);
        UINT* header = static_cast<UINT*>(block);
        *header = capacity;
        m_text = reinterpret_cast<WCHAR*>(header + 1);
        m_text[0] = 0;
        return;
    }
    const UINT current = *HeaderWord();
    if (count < current) return;
    const UINT capacity = CapacityAbove(count, current);
    // HeapReAlloc keeps the contents, so the text survives a move; if it fails, the old block and
    // m_text are left as they were.
    void* block = HeapReAlloc(GetProcessHeap(), 0, HeaderWord(), BlockBytes(capacity));
    if (block == nullptr) throw CXDException(E_OUTOFMEMORY);
    UINT* header = static_cast<UINT*>(block);
    *header = capacity;
    m_text = reinterpret_cast<WCHAR*>(header + 1);
}

void CHeapWString::ReserveLike(const CHeapWString& model, size_t count)
{
    // A model of capacity 512 gives 511, which reserves exactly 512 in a fresh block.
    const size_t modelRoom = model.m_text != nullptr ? *model.HeaderWord() - 1 : 0;
    Reserve(std::max(count, modelRoom));
}

void CHeapWString::Preallocate(int count) { Reserve(count < 0 ? 1 : static_cast<size_t>(count) + 1); }

void CHeapWString::EnsureBuffer() const
{
    if (m_text == nullptr) ReserveBlock(1);
}

void CHeapWString::Free() noexcept
{
    if (m_text == nullptr) return;
    HeapFree(GetProcessHeap(), 0, HeaderWord());
    m_text = nullptr;
}

void CHeapWString::Swap(CHeapWString& other) noexcept { std::swap(m_text, other.m_text); }

bool CHeapWString::Holds(const WCHAR* p) const noexcept
{
    if (m_text == nullptr) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto begin = reinterpret_cast<std::uintptr_t>(m_text);
    // The whole capacity is checked, not just the text, since any address in the block moves when
    // the block grows.
    return at >= begin && at < begin + static_cast<std::uintptr_t>(*HeaderWord()) * sizeof(WCHAR);
}

const WCHAR* CHeapWString::GetString() const
{
    EnsureBuffer();
    return m_text;
}

int CHeapWString::GetLength() const noexcept
{
    try {
        EnsureBuffer();
    } catch (const CXDException&) {
        return 0;
    }
    return static_cast<int>(StringLength(m_text));
}

WCHAR CHeapWString::GetAt(int index) const
{
    EnsureBuffer();
    if (index < 0 || static_cast<size_t>(index) > StringLength(m_text)) throw CXDException(E_INVALIDARG);
    return m_text[index];
}

bool CHeapWString::Equals(const WCHAR* text) const { return Compare(GetString(), text) == 0; }

void CHeapWString::Assign(const WCHAR* text, size_t count)
{
    if (text == nullptr) return;
    // The temporary copy owns a separate block, so the second Assign takes the non-overlapping
    // path.
    if (Holds(text)) {
        // Growing the block may move the text we copy from.
        CHeapWString copy;
        copy.Assign(text, count);
        Assign(copy.m_text, count);
        return;
    }
    // Reserve makes the capacity exceed count, which leaves room for the terminator that
    // StringCchCopyNW writes; the copy stops early at the source's own terminator.
    Reserve(count);
    const HRESULT hr = StringCchCopyNW(m_text, *HeaderWord(), text, count);
    if (FAILED(hr)) throw CXDException(hr);
}

void CHeapWString::Assign(const WCHAR* text) { Assign(text, StringLength(text)); }

void CHeapWString::Append(const WCHAR* text)
{
    if (text == nullptr) return;
    if (Holds(text)) {
        const CHeapWString copy(text);
        Append(copy.m_text);
        return;
    }
    EnsureBuffer();
    const size_t length = StringLength(m_text);
    const size_t added = StringLength(text);
    // The capacity becomes greater than the new length, so the terminator copied below fits.
    Reserve(CheckedSum(length, added));
    std::memcpy(m_text + length, text, (added + 1) * sizeof(WCHAR));
}

int CHeapWString::Insert(int index, const WCHAR* text)
{
    if (index < 0 || text == nullptr) throw CXDException(E_INVALIDARG);
    if (Holds(text)) {
        const CHeapWString copy(text);
        return Insert(index, copy.m_text);
    }
    EnsureBuffer();
    const size_t length = StringLength(m_text);
    const size_t at = static_cast<size_t>(index);
    if (at > length) return static_cast<int>(length);
    const size_t added = StringLength(text);
    Reserve(CheckedSum(length, added));
    // Shifts the tail and its terminator right by added units: inserting "XY" at 1 in "abc" moves
    // "bc" and the terminator to index 3, giving "aXYbc" and a length of 5.
    std::memmove(m_text + at + added, m_text + at, (length - at + 1) * sizeof(WCHAR));
    std::memcpy(m_text + at, text, added * sizeof(WCHAR));
    return static_cast<int>(length + added);
}

int CHeapWString::Delete(int index, int count)
{
    const size_t at = index < 0 ? 0 : static_cast<size_t>(index);
    const size_t removed = count < 0 ? 0 : static_cast<size_t>(count);
    EnsureBuffer();
    const size_t length = StringLength(m_text);
    if (at > length || removed > length - at) throw CXDException(E_INVALIDARG);
    // Pulls the tail and its terminator left: Delete(1, 2) on "abcdef" moves 4 units from index 3
    // to index 1, leaving "adef" and answering 4.
    std::memmove(m_text + at, m_text + at + removed, (length - at - removed + 1) * sizeof(WCHAR));
    return static_cast<int>(length - removed);
}

int CHeapWString::FormatV(const WCHAR* format, va_list args)
{
    if (format == nullptr) throw CXDException(E_INVALIDARG);
    va_list counting;
    // The counting pass uses up its va_list, so it runs on a copy and args stays usable for the
    // real write.
    va_copy(counting, args);
    const int count = _vscwprintf(format, counting);
    va_end(counting);
    if (count < 0) throw CXDException(E_INVALIDARG);

    // Formatted into a block of its own: the format or an argument may be this string's text.
    CHeapWString result;
    // count excludes the terminator, and Reserve makes the capacity exceed it: 200 characters into
    // a string of capacity 128 give max(200, 127) = 200, hence a 256-character block.
    result.ReserveLike(*this, static_cast<size_t>(count));
    const UINT capacity = *result.HeaderWord();
    const int written = _vsnwprintf_s(result.m_text, capacity, capacity - 1, format, args);
    if (written < 0) throw CXDException(E_FAIL);
    Swap(result);
    return written;
}

int CHeapWString::Format(const WCHAR* format, ...)
{
    if (format == nullptr) throw CXDException(E_INVALIDARG);
    va_list args;
    va_start(args, format);
    int written;
    try {
        written = FormatV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return written;
}
