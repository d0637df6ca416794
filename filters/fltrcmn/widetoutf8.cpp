/*
 * Converts the source heap string to UTF-8 on demand, into a buffer the object owns. A first
 * WideCharToMultiByte call sizes the buffer and a second fills it.
 */
#include "widetoutf8.h"

#include <new>

#include "modulelogger.h"
#include "widefile.h"

WideToUTF8::WideToUTF8(const CHeapWString* source) : m_source(source)
{
    if (source == nullptr) throw E_POINTER;
}

WideToUTF8::~WideToUTF8() { delete[] m_buffer; }

HRESULT WideToUTF8::GetBuffer(const char** bytes, ULONG* length)
{
    static constexpr const WCHAR* kName = u"WideToUTF8::GetBuffer";
    HRESULT hr = S_OK;
    try {
        if (bytes == nullptr || length == nullptr) throw E_POINTER;
        *bytes = nullptr;
        *length = 0;
        // The previous buffer is freed before anything can fail, so bytes from an earlier call are
        // invalid from here on.
        delete[] m_buffer;
        m_buffer = nullptr;

        const int sourceLength = m_source->GetLength();
        const WCHAR* text = m_source->GetString();
        // The length is passed explicitly, so no terminator is converted or counted; an empty
        // string yields 0 and so E_FAIL.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, sourceLength, nullptr, 0, nullptr, nullptr);
        if (size <= 0) throw E_FAIL;
        m_buffer = new (std::nothrow) char[size];
        if (m_buffer == nullptr) throw E_OUTOFMEMORY;
        const int converted = WideCharToMultiByte(CP_UTF8, 0, text, sourceLength, m_buffer, size, nullptr, nullptr);
        if (converted <= 0) throw E_FAIL;
        *bytes = m_buffer;
        *length = static_cast<ULONG>(converted);
    } catch (HRESULT caught) {
        hr = caught;
        ModuleLogger->LogException(kName, u"EXCEPTION HRESULT = 0x%08X caught at %d of %s\n", hr, __LINE__, WIDE_FILE);
    } catch (...) {
        hr = E_UNEXPECTED;
        ModuleLogger->LogException(kName, u"Unexpected exception caught at %d of %s\n", __LINE__, WIDE_FILE);
    }
    ModuleLogger->LogExit(kName, u"Return code 0x%08X\n", hr);
    return hr;
}
