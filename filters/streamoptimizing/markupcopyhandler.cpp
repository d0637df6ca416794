#include "markupcopyhandler.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanagerframe.h"

namespace {

constexpr const WCHAR* kXmlDeclaration = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

void AppendEscaped(CHeapWString& text, const CHeapWString& value)
{
    const int length = value.GetLength();
    if (length == 0) return;
    CComBSTR escaped(length, value.GetString());
    if (!escaped) throw HRESULT(E_OUTOFMEMORY);
    CheckHRESULT hr;
    hr = SaxHandlerBase::EscapeEntity(&escaped);
    text.Append(escaped.m_str);
}

}  // namespace

MarkupCopyHandler::MarkupCopyHandler(IPrintWriteStream* output, const WCHAR* startDocumentName, const WCHAR* startElementName,
                                     const WCHAR* endElementName)
    : _startDocumentName(startDocumentName), _startElementName(startElementName), _endElementName(endElementName)
{
    KeepInterface(_output, output);
}

MarkupCopyHandler::~MarkupCopyHandler() { DropInterface(_output); }

HRESULT MarkupCopyHandler::IncrementIndent()
{
    ++_indent;
    return S_OK;
}

HRESULT MarkupCopyHandler::DecrementIndent()
{
    --_indent;
    return S_OK;
}

HRESULT MarkupCopyHandler::AddIndent(CHeapWString* text)
{
    if (text == nullptr) return E_POINTER;
    for (LONG i = 0; i < _indent; ++i) text->Append(u"\t");
    return S_OK;
}

HRESULT MarkupCopyHandler::startDocument()
{
    LogMethodEntry(_startDocumentName);
    HRESULT hr = S_OK;
    try {
        if (_output == nullptr) throw HRESULT(E_FAIL);
        const CHeapWString declaration(kXmlDeclaration);
        CheckHRESULT check;
        check = WriteToPrintStream(&declaration, _output);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _startDocumentName, hr)
    ModuleLogger->LogExit(_startDocumentName, u"");
    return hr;
}

HRESULT MarkupCopyHandler::startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName,
                                        int localNameLength, const WCHAR* qName, int qNameLength, ISAXAttributes* attributes)
{
    LogMethodEntry(_startElementName);
    HRESULT hr = S_OK;
    try {
        if (qName == nullptr || attributes == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        CHeapWString text(u"");
        if (_openTag != 0) {
            text.Append(u">\n");
            IncrementIndent();
        }
        _lastElement = CHeapWString(qName, qNameLength);
        const XpsElement element = ClassifyXpsElement(namespaceUri, namespaceUriLength, localName, localNameLength);
        AddIndent(&text);
        text.Append(u"<");
        text.Append(_lastElement.GetString());
        _openTag = 1;

        int count = 0;
        check = attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const WCHAR* attributeNamespace = nullptr;
            const WCHAR* attributeLocal = nullptr;
            const WCHAR* attributeQName = nullptr;
            const WCHAR* value = nullptr;
            int attributeNamespaceLength = 0;
            int attributeLocalLength = 0;
            int attributeQNameLength = 0;
            int valueLength = 0;
            check = attributes->getName(i, &attributeNamespace, &attributeNamespaceLength, &attributeLocal, &attributeLocalLength,
                                        &attributeQName, &attributeQNameLength);
            check = attributes->getValue(i, &value, &valueLength);
            CHeapWString written(value, valueLength);
            RewriteAttribute(element, attributeNamespace, attributeNamespaceLength, attributeLocal, attributeLocalLength, written);
            text.Append(u" ");
            text.Append(CHeapWString(attributeQName, attributeQNameLength).GetString());
            text.Append(u"=\"");
            AppendEscaped(text, written);
            text.Append(u"\"");
        }
        // The start tag stays open: the next start or end decides how it closes.
        check = WriteToPrintStream(&text, _output);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _startElementName, hr)
    ModuleLogger->LogExit(_startElementName, u"");
    return hr;
}

HRESULT MarkupCopyHandler::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qName, int qNameLength)
{
    LogMethodEntry(_endElementName);
    HRESULT hr = S_OK;
    try {
        if (qName == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        const CHeapWString name(qName, qNameLength);
        CHeapWString text(u"");
        if (_openTag != 0 && name == _lastElement) {
            text.Append(u" />\n");
        } else {
            DecrementIndent();
            AddIndent(&text);
            text.Append(u"</");
            text.Append(name.GetString());
            text.Append(u">\n");
        }
        _openTag = 0;
        check = WriteToPrintStream(&text, _output);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _endElementName, hr)
    ModuleLogger->LogExit(_endElementName, u"");
    return hr;
}
