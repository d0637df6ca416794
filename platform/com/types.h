// Basic scalar types and handles of the Windows-style API that the filters are written against.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using BOOL = int;
using BOOLEAN = BYTE;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = DWORD;

// Wide text is UTF-16, as on Windows.
using WCHAR = char16_t;
using OLECHAR = WCHAR;
using CHAR = char;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using PCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

#ifndef TRUE
// Defined only when no earlier header has done so.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using HANDLE = void*;
// A pointer with every bit set, distinct from a null handle.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)))
#define MAX_PATH 260

// An incomplete type, so module handles are opaque pointers that cannot be dereferenced.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

// u places LowPart before HighPart, so on a little-endian target its halves match the low and high
// 32 bits of QuadPart.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// The unsigned counterpart, with the same layout.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// One 64-bit count of 100-nanosecond ticks split into two DWORDs, low half first, as CoFileTimeNow
// fills it.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Calling-convention and annotation words of Windows code; they carry no meaning here.
#define STDMETHODCALLTYPE
#define WINAPI
// Gives C linkage, so the symbol is not name-mangled.
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type
// Declares a virtual method; adding PURE after it makes it pure virtual.
#define STDMETHOD(name) virtual HRESULT name
#define STDMETHOD_(type, name) virtual type name
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define PURE = 0
// Evaluates and discards p to silence unused-parameter warnings.
#define UNREFERENCED_PARAMETER(p) ((void)(p))
