/*
 * Converts GUIDs to text and back, and creates random ones. GuidToString formats the braced
 * upper-case form. GuidToWideString widens it one character at a time, and StringFromGUID2 copies
 * that into the caller's buffer. CLSIDFromString hands both the braced and the bare form to
 * ParseGuid. CoCreateGuid fills 16 bytes from getrandom and stamps them as a version 4 identifier.
 */
#include "platform/com/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "platform/com/runtime.h"
#include "platform/text/wide.h"

namespace platform::com {

std::string GuidToString(REFGUID g)
{
    // The braced form is 38 characters, plus the terminator, so it fits in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::u16string GuidToWideString(REFGUID guid)
{
    std::string narrow = GuidToString(guid);
    // Every character is a hex digit, brace or hyphen, so widening byte by byte is exact.
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace platform::com

HRESULT CoCreateGuid(GUID* pguid)
{
    if (pguid == nullptr) return E_INVALIDARG;
    BYTE bytes[16];
    std::size_t filled = 0;
    // getrandom can return fewer bytes than asked or be interrupted. The loop keeps filling until
    // all 16 bytes are set, and retries on EINTR.
    while (filled < sizeof bytes) {
        ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        filled += static_cast<std::size_t>(n);
    }
    GUID g;
    // Bytes 0 to 3 go into Data1 most significant first.
    g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    // A random (version 4, RFC 4122 variant) identifier.
    g.Data3 = static_cast<WORD>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    // Keeps the low six bits and sets the top two to 10. For example 0xFF becomes 0xBF and 0x00
    // becomes 0x80.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
    *pguid = g;
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    std::u16string text = platform::com::GuidToWideString(rguid);
    // Needs 39 characters including the terminator. With cchMax 38 it answers 0 and writes
    // nothing; with 39 it answers 39.
    if (lpsz == nullptr || cchMax < static_cast<int>(text.size()) + 1) return 0;
    text.copy(lpsz, text.size());
    lpsz[text.size()] = 0;
    return static_cast<int>(text.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
    GUID g;
    // Accepts "{...}" (38 characters) or the bare 36-character form; anything else gives the
    // invalid-class-string result.
    if (!platform::com::ParseGuid(lpsz, wcslen(lpsz), g)) return HRESULT(0x800401F3u);  // invalid class string
    *pclsid = g;
    return S_OK;
}
