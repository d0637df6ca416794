/*
 * Turns HRESULTs into short English text for messages. A fixed table maps well-known COM, storage,
 * print-ticket, XML and Win32-derived codes to words, and any other code gets a generic phrase.
 * DescribeHresult puts the code in eight-digit hexadecimal before those words.
 */
#include "host/package/hresulttext.h"

#include <cstdio>

namespace host {

namespace {

// One table row: an exact HRESULT and its words, which point at string literals, so a row owns no
// memory.
struct Description {
    HRESULT code;
    const char* words;
};

// Searched in order by exact code only, so several codes may share the same words, as the two
// access-denied rows do, and the first row with a given code wins.
constexpr Description kDescriptions[] = {
    {S_OK, "Success"},
    {S_FALSE, "Success (nothing to do)"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified failure"},
    {E_UNEXPECTED, "Unexpected failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_OUTOFMEMORY, "Not enough memory"},
    {E_INVALIDARG, "An argument is not valid"},
    {E_NOINTERFACE, "The object does not support the interface asked for"},
    {E_POINTER, "A required pointer is null"},
    {E_HANDLE, "The handle is not valid"},
    {E_ACCESSDENIED, "Access denied"},
    {E_PENDING, "The data is not available yet"},
    {E_ELEMENT_NOT_FOUND, "Element not found"},
    {CLASS_E_CLASSNOTAVAILABLE, "The library has no class with that class id"},
    {CLASS_E_NOAGGREGATION, "The class cannot be aggregated"},
    {REGDB_E_CLASSNOTREG, "The class is not registered"},
    {CO_E_NOTINITIALIZED, "COM was not initialised on the thread"},
    {RPC_E_CHANGED_MODE, "The thread's COM apartment cannot be changed"},
    {DISP_E_TYPEMISMATCH, "A value has the wrong type"},
    {STG_E_INVALIDFUNCTION, "Invalid stream operation"},
    {STG_E_FILENOTFOUND, "File not found"},
    {STG_E_ACCESSDENIED, "Access denied"},
    {STG_E_MEDIUMFULL, "There is not enough space on the disk"},
    {STG_E_READFAULT, "Could not read the data"},
    {STG_E_WRITEFAULT, "Could not write the data"},
    {STG_E_INVALIDPARAMETER, "An argument is not valid"},
    {E_PRINTTICKET_FORMAT, "The print ticket is not valid"},
    {E_DELTA_PRINTTICKET_FORMAT, "The delta print ticket is not valid"},
    {E_PRINTCAPABILITIES_FORMAT, "The print capabilities are not valid"},
    {XML_E_PARSEERROR, "The XML is not well-formed"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "File not found"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "Path not found"},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), "Not enough memory"},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), "Reached the end of the file"},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "The request is not supported"},
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "The file exists"},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), "The buffer is too small"},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The library could not be found"},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), "The library does not export the entry point"},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), "The name is already in use"},
    {HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), "The data is not in the expected format"},
    {HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), "The text is not valid Unicode"},
    {HRESULT_FROM_WIN32(ERROR_NO_TOKEN), "No security token"},
    {HRESULT_FROM_WIN32(19), "The file system is read-only"},  // ERROR_WRITE_PROTECT
};

}  // namespace

std::string HresultWords(HRESULT hr)
{
    for (const Description& description : kDescriptions) {
        if (description.code == hr) return description.words;
    }
    // A Win32-facility code that is not in the table shows its Win32 number in decimal;
    // HRESULT_FROM_WIN32(1234) gives "Windows error 1234".
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return "Windows error " + std::to_string(HRESULT_CODE(hr));
    // Any other unknown code is split only by its severity, so a success code missing from the
    // table still reads as plain "Success".
    return SUCCEEDED(hr) ? "Success" : "Unknown error";
}

std::string DescribeHresult(HRESULT hr)
{
    // Sixteen bytes hold "0x", eight hex digits and the terminator; the cast to unsigned makes a
    // failure code print as 0x8... rather than as a negative number.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return std::string(code) + " " + HresultWords(hr);
}

}  // namespace host
