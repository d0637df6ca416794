#include "markupcopyhandler.h"

#include <atlbase.h>

#include <algorithm>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanagerframe.h"
#include "platform/text/xmlescape.h"

namespace {

constexpr const WCHAR* kXmlDeclaration = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Tabs only show the nesting to a reader; past this depth they add nothing but size. One tab per
// level without a bound would make the output grow with the square of the depth.
constexpr LONG kMaxIndentTabs = 64;

size_t IndentTabs(LONG indent) { return indent > 0 ? static_cast<size_t>(std::min(indent, kMaxIndentTabs)) : 0; }

// One test per character: values are scanned on every element, and most need nothing.
bool NeedsEscape(char16_t c)
{
    switch (c) {
    case u'&': case u'<': case u'>': case u'"': case u'\t': case u'\n': case u'\r': return true;
    default: return false;
    }
}

// Appends the first length characters of value escaped for a double-quoted attribute: the markup
// characters, and the white space that attribute normalisation would turn into spaces, become
// references, so that a reader gets back exactly the value that was read here.
void AppendEscaped(std::u16string& text, const WCHAR* value, int length)
{
    if (value == nullptr || length <= 0) return;
    const std::u16string_view plain(value, static_cast<size_t>(length));
    if (std::none_of(plain.begin(), plain.end(), NeedsEscape)) {
        text.append(plain);
        return;
    }
    text.append(platform::text::FromUtf8(platform::text::EscapeXmlAttribute(platform::text::ToUtf8(plain))));
}

void AppendCounted(std::u16string& text, const WCHAR* value, int length)
{
    if (value != nullptr && length > 0) text.append(value, static_cast<size_t>(length));
}

}  // namespace

MarkupCopyHandler::MarkupCopyHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager,
                                     const WCHAR* startDocumentName, const WCHAR* startElementName, const WCHAR* endElementName)
    : _startDocumentName(startDocumentName), _startElementName(startElementName), _endElementName(endElementName)
{
    if (page == nullptr || output == nullptr || manager == nullptr) throw HRESULT(E_POINTER);
    KeepInterface(_page, page);
    KeepInterface(_output, output);
    manager->AddRef();
    _manager = manager;
}

MarkupCopyHandler::~MarkupCopyHandler()
{
    if (_manager != nullptr) _manager->Release();
    DropInterface(_output);
    DropInterface(_page);
}

HRESULT MarkupCopyHandler::SetDiscardManager(DiscardManager* manager)
{
    if (manager == nullptr) return E_POINTER;
    manager->AddRef();
    if (_manager != nullptr) _manager->Release();
    _manager = manager;
    return S_OK;
}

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
    const std::u16string tabs(IndentTabs(_indent), u'\t');
    text->Append(tabs.c_str());
    return S_OK;
}

void MarkupCopyHandler::WriteText()
{
    // Converted into a buffer kept from element to element: most elements take a few dozen bytes.
    const int units = static_cast<int>(_text.size());
    if (units == 0) throw HRESULT(E_FAIL);
    if (_bytes.size() < _text.size() * 3) _bytes.resize(_text.size() * 3);
    // Markup is nearly all ASCII, which is copied unit for unit; anything else takes the full
    // conversion.
    const char16_t* const from = _text.data();
    char16_t combined = 0;
    for (int i = 0; i < units; ++i) combined |= from[i];
    int size = units;
    if (combined < 0x80) {
        char* const to = _bytes.data();
        for (int i = 0; i < units; ++i) to[i] = static_cast<char>(from[i]);
    } else {
        size = WideCharToMultiByte(CP_UTF8, 0, _text.data(), units, _bytes.data(), static_cast<int>(_bytes.size()), nullptr, nullptr);
        if (size <= 0) throw HRESULT(E_FAIL);
    }
    ULONG written = 0;
    CheckHRESULT hr;
    hr = _output->WriteBytes(_bytes.data(), static_cast<ULONG>(size), &written);
    if (written != static_cast<ULONG>(size)) throw HRESULT(STG_E_WRITEFAULT);
}

HRESULT MarkupCopyHandler::startDocument()
{
    LogMethodEntry(_startDocumentName);
    HRESULT hr = S_OK;
    try {
        if (_output == nullptr) throw HRESULT(E_FAIL);
        _text = kXmlDeclaration;
        WriteText();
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
        std::u16string& text = _text;
        text.clear();
        if (_openTag != 0) {
            text.append(u">\n");
            IncrementIndent();
        }
        _lastElement.assign(qName, static_cast<size_t>(std::max(qNameLength, 0)));
        const XpsElement element = ClassifyXpsElement(namespaceUri, namespaceUriLength, localName, localNameLength);
        text.append(IndentTabs(_indent), u'\t');
        text.append(u"<");
        AppendCounted(text, qName, qNameLength);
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
            text.append(u" ");
            AppendCounted(text, attributeQName, attributeQNameLength);
            text.append(u"=\"");
            // Only the few attributes that name resources are looked at closer.
            if (MayNamePart(element, attributeNamespace, attributeNamespaceLength, attributeLocal, attributeLocalLength, value,
                            valueLength)) {
                CHeapWString rewritten;
                if (RewriteAttribute(element, attributeNamespace, attributeNamespaceLength, attributeLocal, attributeLocalLength,
                                     CHeapWString(value, valueLength), rewritten)) {
                    AppendEscaped(text, rewritten.GetString(), rewritten.GetLength());
                    text.append(u"\"");
                    continue;
                }
            }
            AppendEscaped(text, value, valueLength);
            text.append(u"\"");
        }
        // The start tag stays open: the next start or end decides how it closes.
        WriteText();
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
        const std::u16string_view name(qName, static_cast<size_t>(std::max(qNameLength, 0)));
        std::u16string& text = _text;
        text.clear();
        if (_openTag != 0 && name == _lastElement) {
            text.append(u" />\n");
        } else {
            DecrementIndent();
            text.append(IndentTabs(_indent), u'\t');
            text.append(u"</");
            text.append(name);
            text.append(u">\n");
        }
        _openTag = 0;
        WriteText();
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _endElementName, hr)
    ModuleLogger->LogExit(_endElementName, u"");
    return hr;
}
