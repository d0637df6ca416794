// UTF-8 bytes of a heap string, for writing text to the print streams.
#pragma once

#include <windows.h>

#include "heapwstring.h"

class WideToUTF8 {
public:
    // The source is read at each GetBuffer, not owned. A null source is thrown as E_POINTER.
    explicit WideToUTF8(const CHeapWString* source);
    WideToUTF8(const WideToUTF8&) = delete;
    WideToUTF8& operator=(const WideToUTF8&) = delete;
    virtual ~WideToUTF8();

    // Converts the source's whole text and answers the bytes and their count, without terminator.
    // The bytes belong to this object and stay valid until the next GetBuffer or its destruction.
    // E_POINTER for a null out pointer; E_FAIL when the text is empty or does not convert;
    // E_OUTOFMEMORY. On failure the out pointers are given null and 0.
    HRESULT GetBuffer(const char** bytes, ULONG* length);

private:
    const CHeapWString* m_source;
    char* m_buffer = nullptr;
};
