/*
 * Implements the narrow string on the process heap. Every growth goes through Reserve, which
 * either allocates a first block or reallocates the current one, writes the new capacity into the
 * header word and points m_text just past it. AssignWide, Append and AppendFormat each size the
 * text with Reserve before writing into the buffer, so a refused Reserve leaves the text as it
 * was. Free and the destructor return the whole block, header included, to the heap.
 */
#include "heapastring.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr UINT kInitialCapacity = 128;
// The block's byte size, capacity + 4, must fit in 32 bits.
constexpr UINT kMaximumCapacity = 0x80000000u;

SIZE_T BlockBytes(UINT capacity) { return sizeof(UINT) + static_cast<SIZE_T>(capacity); }

// The first capacity, doubling from capacity, that is greater than count; 0 when none fits.
UINT CapacityAbove(size_t count, UINT capacity)
{
    // Equal also doubles, because the terminator needs one byte beyond count. From 128, count 128
    // gives 256 and count 300 gives 512.
    while (count >= capacity) {
        // At 0x80000000 one more doubling would wrap the 32-bit capacity to 0, so the search stops
        // and reports that nothing fits.
        if (capacity >= kMaximumCapacity) return 0;
        capacity *= 2;
    }
    return capacity;
}

}  // namespace

CHeapAString::~CHeapAString() { Free(); }

void CHeapAString::Free() noexcept
{
    if (m_text == nullptr) return;
    HeapFree(GetProcessHeap(), 0, HeaderWord());
    m_text = nullptr;
}

UINT CHeapAString::GetCapacity() const noexcept { return m_text != nullptr ? *HeaderWord() : 0; }

size_t CHeapAString::GetLength() const noexcept { return m_text != nullptr ? std::strlen(m_text) : 0; }

HRESULT CHeapAString::Reserve(size_t count) noexcept
{
    if (m_text == nullptr) {
        const UINT capacity = CapacityAbove(count, kInitialCapacity);
        // A capacity of 0 means no size fits, and it is treated like a refused allocation, so the
        // string stays without a block.
        void* block = capacity != 0 ? HeapAlloc(GetProcessHeap(), 0, BlockBytes(capacity)) : nullptr;
        if (block == nullptr) return E_OUTOFMEMORY;
        UINT* header = static_cast<UINT*>(block);
        *header = capacity;
        m_text = reinterpret_cast<char*>(header + 1);
        // A fresh block holds no text yet, so it is terminated at once and GetLength reads 0.
        m_text[0] = 0;
        return S_OK;
    }
    const UINT current = *HeaderWord();
    if (count < current) return S_OK;
    const UINT capacity = CapacityAbove(count, current);
    // HeapReAlloc may move the block and carries the text with it. When it fails, the old block
    // and m_text stay as they were.
    void* block = capacity != 0 ? HeapReAlloc(GetProcessHeap(), 0, HeaderWord(), BlockBytes(capacity)) : nullptr;
    if (block == nullptr) return E_OUTOFMEMORY;
    UINT* header = static_cast<UINT*>(block);
    *header = capacity;
    m_text = reinterpret_cast<char*>(header + 1);
    return S_OK;
}

HRESULT CHeapAString::AssignWide(const WCHAR* text) noexcept
{
    if (text == nullptr) text = u"";
    // With -1 as the length, the answer counts the terminator, so needed - 1 text bytes are
    // reserved. The second call may then write into the whole capacity.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        const HRESULT hr = Reserve(static_cast<size_t>(needed) - 1);
        if (FAILED(hr)) return hr;
        if (WideCharToMultiByte(CP_ACP, 0, text, -1, m_text, static_cast<int>(GetCapacity()), nullptr, nullptr) > 0) return S_OK;
    }
    // The conversion itself gave up: keep the ASCII characters and mark the others, rather than
    // lose the line.
    const size_t length = wcslen(text);
    const HRESULT hr = Reserve(length);
    if (FAILED(hr)) return hr;
    // Each code unit below 0x80 is copied as it is and every other becomes '?'. That is one byte
    // per unit, so length bytes and the terminator fit the reservation.
    for (size_t i = 0; i < length; ++i) m_text[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    m_text[length] = 0;
    return S_OK;
}

HRESULT CHeapAString::Append(const char* text, size_t count) noexcept
{
    // With nothing to append, a string without a block still gets one of 128 bytes, and the call
    // succeeds only if that allocation does.
    if (text == nullptr || count == 0) return m_text != nullptr ? S_OK : Reserve(0);
    const size_t length = GetLength();
    // Keeps length + count from wrapping size_t before the sum reaches Reserve.
    if (count > SIZE_MAX - length) return E_OUTOFMEMORY;
    const HRESULT hr = Reserve(length + count);
    if (FAILED(hr)) return hr;
    std::memcpy(m_text + length, text, count);
    m_text[length + count] = 0;
    return S_OK;
}

HRESULT CHeapAString::Append(const char* text) noexcept { return Append(text, text != nullptr ? std::strlen(text) : 0); }

HRESULT CHeapAString::AppendFormat(const char* format, ...) noexcept
{
    if (format == nullptr) return E_INVALIDARG;
    va_list args;
    va_start(args, format);
    va_list counting;
    // The counting pass uses up its own copy of the list and leaves args untouched for the writing
    // pass.
    va_copy(counting, args);
    int count;
    try {
        count = platform::text::FormatNarrow(nullptr, 0, format, counting);
    } catch (...) {
        count = -1;
    }
    va_end(counting);
    // A negative count means the formatter refused the format, so nothing is reserved or written.
    HRESULT hr = count < 0 ? E_INVALIDARG : S_OK;
    const size_t length = GetLength();
    if (SUCCEEDED(hr)) hr = Reserve(length + static_cast<size_t>(count));
    if (SUCCEEDED(hr)) {
        try {
            // Reserve made the capacity greater than length + count, so the room passed here
            // includes the terminator's byte.
            platform::text::FormatNarrow(m_text + length, GetCapacity() - length, format, args);
        } catch (...) {
            // Converting an argument of the other width ran out of memory.
            m_text[length] = 0;
            hr = E_OUTOFMEMORY;
        }
    }
    va_end(args);
    return hr;
}
