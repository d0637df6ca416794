// HRESULT values and the macros that test and build them.
#pragma once

#include "platform/com/types.h"

// Only the sign bit decides, so S_FALSE (1) and the S_PT_ results count as success.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// The low 16 bits, such as the Win32 error code of a FACILITY_WIN32 result.
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// Bits 16 to 28. For 0x80070057 this gives 7, FACILITY_WIN32.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
// Severity goes into bit 31. MAKE_HRESULT(1, FACILITY_WIN32, 5) gives 0x80070005, which is
// E_ACCESSDENIED.
#define MAKE_HRESULT(sev, fac, code) \
    static_cast<HRESULT>((static_cast<ULONG>(sev) << 31) | (static_cast<ULONG>(fac) << 16) | static_cast<ULONG>(code))

// Zero, and any value already negative as an HRESULT, pass through unchanged. Other values keep
// their low 16 bits under facility 7 with the failure bit set. ERROR_INVALID_PARAMETER (87)
// becomes 0x80070057, which is E_INVALIDARG. ERROR_OUTOFMEMORY (14) becomes 0x8007000E, which is
// E_OUTOFMEMORY.
constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x)
{
    return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                         : static_cast<HRESULT>((x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// Pastes a u suffix, so each hex literal is unsigned before the cast. The #undef at the end keeps
// the macro local to this header.
#define HR(v) static_cast<HRESULT>(v##u)

constexpr HRESULT S_OK = 0;
// A success value distinct from S_OK. Stream reads answer it when fewer bytes than asked were
// read.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = HR(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = HR(0x80004001);
constexpr HRESULT E_OUTOFMEMORY = HR(0x8007000E);
constexpr HRESULT E_INVALIDARG = HR(0x80070057);
constexpr HRESULT E_NOINTERFACE = HR(0x80004002);
constexpr HRESULT E_POINTER = HR(0x80004003);
constexpr HRESULT E_HANDLE = HR(0x80070006);
constexpr HRESULT E_ABORT = HR(0x80004004);
constexpr HRESULT E_FAIL = HR(0x80004005);
constexpr HRESULT E_ACCESSDENIED = HR(0x80070005);
constexpr HRESULT E_PENDING = HR(0x8000000A);  // "the data necessary to complete this operation is not yet available"

constexpr HRESULT CLASS_E_NOAGGREGATION = HR(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HR(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = HR(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = HR(0x800401F0);
constexpr HRESULT RPC_E_CHANGED_MODE = HR(0x80010106);
constexpr HRESULT DISP_E_TYPEMISMATCH = HR(0x80020005);
constexpr HRESULT DISP_E_BADVARTYPE = HR(0x80020008);

constexpr HRESULT STG_E_INVALIDFUNCTION = HR(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = HR(0x80030002);
constexpr HRESULT STG_E_ACCESSDENIED = HR(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = HR(0x80030009);
constexpr HRESULT STG_E_MEDIUMFULL = HR(0x80030070);
// The same low code (0x57, 87) as E_INVALIDARG, but under the storage facility 3.
constexpr HRESULT STG_E_INVALIDPARAMETER = HR(0x80030057);
constexpr HRESULT STG_E_READFAULT = HR(0x8003001E);
constexpr HRESULT STG_E_WRITEFAULT = HR(0x8003001D);

constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = HR(0x8007007A);
// The same value as E_INVALIDARG, so comparisons cannot tell the two apart.
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = HR(0x80070057);
// Equals HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), since 38 is 0x26.
constexpr HRESULT STRSAFE_E_END_OF_FILE = HR(0x80070026);

// Print-ticket provider results.
constexpr HRESULT S_PT_NO_CONFLICT = HR(0x00040001);
// Positive, and so successes, under facility 4 (FACILITY_ITF).
constexpr HRESULT S_PT_CONFLICT_RESOLVED = HR(0x00040002);
constexpr HRESULT E_PRINTTICKET_FORMAT = HR(0x80040003);
constexpr HRESULT E_PRINTCAPABILITIES_FORMAT = HR(0x80040004);
constexpr HRESULT E_DELTA_PRINTTICKET_FORMAT = HR(0x80040005);

// XML parser results.
constexpr HRESULT XML_E_PARSEERROR = HR(0xC00CE500);

// Win32 error codes used by the filters and their HRESULT forms.
constexpr DWORD ERROR_SUCCESS = 0;
// These Win32 codes are plain DWORDs, not HRESULTs. Pass them through HRESULT_FROM_WIN32 before
// returning one as an HRESULT.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// 1168 is 0x490, so HRESULT_FROM_WIN32 of it gives E_ELEMENT_NOT_FOUND.
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// "Element not found": a part without a print ticket, a ticket without a keyword.
constexpr HRESULT E_ELEMENT_NOT_FOUND = HR(0x80070490);

#undef HR
