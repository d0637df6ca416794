/*
 * Implements BSTR allocation on the C heap. AllocateBytes builds one block holding a 32-bit byte
 * count, the text and its terminating zeros, and answers a pointer just past the count. BlockOf
 * turns such a pointer back into the block, both for freeing and for reading the length. The
 * allocation entry points differ only in how they size the text, and the reallocation pair builds
 * the new string before freeing the old one.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/wide.h"

namespace {

// Layout: a 32-bit byte count, then the text, then a two-byte terminator; a BSTR points at the text.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

BSTR AllocateBytes(const void* source, std::size_t byteLength)
{
    // The count must still fit in 32 bits once the prefix and terminator are added, so the stored
    // length never wraps.
    if (byteLength > std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(OLECHAR)) return nullptr;
    // The block is kPrefix + byteLength + 3 bytes, so the wide text "ab" takes 4 + 4 + 3 = 11.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + byteLength + sizeof(OLECHAR) + 1));
    if (block == nullptr) return nullptr;
    auto length = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block, &length, kPrefix);
    if (source != nullptr) {
        std::memcpy(block + kPrefix, source, byteLength);
    } else {
        // A null source gives a zero-filled string of the requested length.
        std::memset(block + kPrefix, 0, byteLength);
    }
    // Terminate for both wide and byte-length strings.
    std::memset(block + kPrefix + byteLength, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* BlockOf(BSTR s) { return reinterpret_cast<unsigned char*>(s) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (psz == nullptr) return nullptr;
    return AllocateBytes(psz, wcslen(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    if (ui > (std::numeric_limits<std::uint32_t>::max() - 16) / sizeof(OLECHAR)) return nullptr;
    return AllocateBytes(strIn, std::size_t(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocateBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (pbstr == nullptr) return FALSE;
    BSTR copy = SysAllocString(psz);
    // A null psz gives a null copy that still counts as success, so the old string is freed and
    // *pbstr becomes null.
    if (copy == nullptr && psz != nullptr) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = copy;
    return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (pbstr == nullptr) return FALSE;
    BSTR copy = SysAllocStringLen(psz, len);
    // The copy is built first, so a failed allocation leaves *pbstr as it was.
    if (copy == nullptr) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = copy;
    return TRUE;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString != nullptr) std::free(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (bstr == nullptr) return 0;
    std::uint32_t length;
    std::memcpy(&length, BlockOf(bstr), kPrefix);
    return length;
}

// Halves the byte count, so an odd byte length from SysAllocStringByteLen drops its last byte.
UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
