// GUID, IID and CLSID: the 16-byte identifiers of classes and interfaces.
#pragma once

#include <cstring>
#include <string>

#include "platform/com/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

// Identifiers compare by their raw bytes.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace platform::com {

constexpr int HexValue(char c)
{
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : -1;
}

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces. Returns false on any
// deviation from that form.
template <typename Char>
constexpr bool ParseGuid(const Char* text, std::size_t length, GUID& out)
{
    if (length == 38) {
        if (text[0] != '{' || text[37] != '}') return false;
        ++text;
        length = 36;
    }
    if (length != 36) return false;
    auto hex = [&](std::size_t from, std::size_t count, unsigned long long& value) {
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Char c = text[from + i];
            if (c > 127) return false;
            int d = HexValue(static_cast<char>(c));
            if (d < 0) return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    unsigned long long v = 0;
    GUID g{};
    if (!hex(0, 8, v)) return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!hex(9, 4, v)) return false;
    g.Data2 = static_cast<WORD>(v);
    if (!hex(14, 4, v)) return false;
    g.Data3 = static_cast<WORD>(v);
    const std::size_t bytePositions[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!hex(bytePositions[i], 2, v)) return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    out = g;
    return true;
}

// A GUID from a literal at compile time; a malformed literal does not compile.
consteval GUID MakeGuid(const char (&text)[37])
{
    GUID g{};
    if (!ParseGuid(text, 36, g)) throw "malformed GUID literal";
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(REFGUID guid);
std::u16string GuidToWideString(REFGUID guid);

template <typename T>
struct InterfaceId;  // specialised for every interface by DECLARE_INTERFACE_IID

}  // namespace platform::com

// Gives an interface its id: both as IID_<name> and for __uuidof(<name>).
#define DECLARE_INTERFACE_IID(Interface, text)                        \
    struct Interface;                                                 \
    inline constexpr IID IID_##Interface = ::platform::com::MakeGuid(text); \
    template <>                                                       \
    struct platform::com::InterfaceId<Interface> {                    \
        static constexpr const IID& value = IID_##Interface;          \
    }

#define DEFINE_CLSID(name, text) inline constexpr CLSID CLSID_##name = ::platform::com::MakeGuid(text)

#ifndef __uuidof
#define __uuidof(Interface) (::platform::com::InterfaceId<Interface>::value)
#endif
