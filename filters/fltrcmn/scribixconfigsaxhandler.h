// Reads the logger configuration file: the logger library, its ids, the default configuration
// string and the string of one component.
#pragma once

#include <msxml6.h>

#include <string>

#include "heapwstring.h"

class ScribixConfigSaxHandler : public ISAXContentHandler {
public:
    ScribixConfigSaxHandler();
    virtual ~ScribixConfigSaxHandler() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startPrefixMapping(const WCHAR*, int, const WCHAR*, int) override { return S_OK; }
    HRESULT endPrefixMapping(const WCHAR*, int) override { return S_OK; }
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;
    HRESULT characters(const WCHAR* chars, int length) override;
    HRESULT ignorableWhitespace(const WCHAR*, int) override { return S_OK; }
    HRESULT processingInstruction(const WCHAR*, int, const WCHAR*, int) override { return S_OK; }
    HRESULT skippedEntity(const WCHAR*, int) override { return S_OK; }

    HRESULT SetComponentName(const WCHAR* name);
    // S_FALSE (out unchanged) when the file gave no value.
    HRESULT GetDllPath(CHeapWString& out);
    HRESULT GetDefConfigStr(CHeapWString& out);
    HRESULT GetMyConfigStr(CHeapWString& out);
    // E_FAIL (out unchanged) when the file gave no value.
    HRESULT GetClassIDStr(CHeapWString& out);
    HRESULT GetInterfaceIDStr(CHeapWString& out);

private:
    enum State { Start = 0, InLoggerConfig = 1, AtLoggerId = 2, AtDefaultConfig = 3, AtComponentConfig = 4, AtConfigStr = 5 };

    HRESULT HandleAttribute(const WCHAR* name, int nameLength, const WCHAR* value, int valueLength);
    template <typename Text>
    HRESULT GetValue(const Text& value, CHeapWString& out, HRESULT whenEmpty, const char* getterName);

    LONG _refCount = 1;
    bool _collectText = false;
    bool _matched = false;
    State _state = Start;
    CHeapWString _componentName;
    CHeapWString _dllPath;
    // Collected piece by piece, so kept where appending does not measure the text again.
    std::u16string _defConfigStr;
    std::u16string _myConfigStr;
    CHeapWString _classIdStr;
    CHeapWString _interfaceIdStr;
};
