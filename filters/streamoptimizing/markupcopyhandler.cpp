/*
 * Copies XML markup to the output stream one tag at a time. Each start or end event, UTF-16 or
 * UTF-8, builds its tag in _text, and WriteText sends it whole. A start tag is left open, and
 * _openTag with _lastElement lets the next event either close it with ">" and indent deeper or
 * make it self-closing. Attribute values go through AppendValue, which hands the few that may name
 * a resource to the derived RewriteAttribute in UTF-16 and caches results by value for element
 * kinds that RewritesByValue. Failures inside the handlers are thrown and caught by each handler's
 * DISCARD_FRAME_CATCH.
 */
#include "markupcopyhandler.h"

#include <atlbase.h>

#include <algorithm>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanagerframe.h"
#include "platform/text/wide.h"
#include "platform/text/xmlescape.h"
#include "xpsnamespaces.h"

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Tabs only show the nesting to a reader; past this depth they add nothing but size. One tab per
// level without a bound would make the output grow with the square of the depth.
constexpr LONG kMaxIndentTabs = 64;

// A negative or zero level gives no tabs, 5 gives 5, and 100 is capped at 64.
size_t IndentTabs(LONG indent) { return indent > 0 ? static_cast<size_t>(std::min(indent, kMaxIndentTabs)) : 0; }

// The first length units of text appended as UTF-8 (nothing for a null or empty text).
void AppendUtf8(std::string& out, const WCHAR* text, int length)
{
    if (text != nullptr && length > 0) platform::text::AppendUtf8(out, std::u16string_view(text, static_cast<size_t>(length)));
}

using platform::text::AssignUtf16;

int Length(const std::u16string& text) { return static_cast<int>(text.size()); }

}  // namespace

MarkupCopyHandler::MarkupCopyHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager,
                                     const WCHAR* startDocumentName, const WCHAR* startElementName, const WCHAR* endElementName)
    : _startDocumentName(startDocumentName), _startElementName(startElementName), _endElementName(endElementName)
{
    // A handler is never built half-kept: the check comes before any reference is taken, so a
    // throw leaves nothing to release.
    if (page == nullptr || output == nullptr || manager == nullptr) throw HRESULT(E_POINTER);
    KeepInterface(_page, page);
    KeepInterface(_output, output);
    // The destructor's Release balances this AddRef.
    manager->AddRef();
    _manager = manager;
}

MarkupCopyHandler::~MarkupCopyHandler()
{
    if (_manager != nullptr) _manager->Release();
    DropInterface(_output);
    DropInterface(_page);
}

HRESULT MarkupCopyHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv != nullptr && IsEqualIID(riid, IID_ISAXUtf8ElementHandler)) {
        *ppv = static_cast<ISAXUtf8ElementHandler*>(this);
        AddRef();
        return S_OK;
    }
    return SaxHandlerBase::QueryInterface(riid, ppv);
}

HRESULT MarkupCopyHandler::SetDiscardManager(DiscardManager* manager)
{
    if (manager == nullptr) return E_POINTER;
    // AddRef comes before Release so that passing the manager already held does not free it in
    // between.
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
    // The level can go below zero on unbalanced ends; IndentTabs treats any negative level as no
    // tabs.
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
    // Every caller fills _text first, so an empty tag means the event built nothing to write.
    if (_text.empty()) throw HRESULT(E_FAIL);
    const auto size = static_cast<ULONG>(_text.size());
    ULONG written = 0;
    CheckHRESULT hr;
    hr = _output->WriteBytes(_text.data(), size, &written);
    // A short write is a failure, even when WriteBytes succeeded, because the markup would be cut
    // off mid-tag.
    if (written != size) throw HRESULT(STG_E_WRITEFAULT);
}

HRESULT MarkupCopyHandler::startDocument()
{
    LogMethodEntry(_startDocumentName);
    HRESULT hr = S_OK;
    try {
        if (_output == nullptr) throw HRESULT(E_FAIL);
        // The declaration replaces whatever the reader saw, so the copy always starts as UTF-8.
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
        // The UTF-16 event is converted into _element, so both kinds of events share CopyStartTag
        // and give the same copy.
        check = _element.Assign(namespaceUri, namespaceUriLength, localName, localNameLength, qName, qNameLength, attributes);
        CopyStartTag(_element.namespaceUri, _element.localName, _element.qualifiedName, _element.Attributes(), _element.AttributeCount());
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _startElementName, hr)
    ModuleLogger->LogExit(_startElementName, u"");
    return hr;
}

HRESULT MarkupCopyHandler::startElementUtf8(std::string_view namespaceUri, std::string_view localName,
                                            std::string_view qualifiedName, const SaxUtf8Attribute* attributes,
                                            size_t attributeCount)
{
    LogMethodEntry(_startElementName);
    HRESULT hr = S_OK;
    try {
        // A null array is accepted only with no attributes.
        if (attributes == nullptr && attributeCount > 0) throw HRESULT(E_POINTER);
        CopyStartTag(namespaceUri, localName, qualifiedName, attributes, attributeCount);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _startElementName, hr)
    ModuleLogger->LogExit(_startElementName, u"");
    return hr;
}

void MarkupCopyHandler::CopyStartTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                                     const SaxUtf8Attribute* attributes, size_t attributeCount)
{
    std::string& text = _text;
    text.clear();
    // A start tag still open means this element is its child, so it closes with ">" and the child
    // goes one level deeper.
    if (_openTag != 0) {
        text.append(">\n");
        IncrementIndent();
    }
    // Remembered so that an end with this same name, while the tag is still open, makes it
    // self-closing.
    _lastElement.assign(qualifiedName);
    // Nearly every element of a page is in the one namespace: it is looked at when it changes.
    if (namespaceUri != _namespaceUri) {
        _namespaceUri.assign(namespaceUri);
        _xpsNamespace = IsXpsNamespace(namespaceUri);
    }
    // The element's kind decides which of its attributes name a part.
    const XpsElement element = ClassifyXpsElement(_xpsNamespace, localName);
    text.append(IndentTabs(_indent), '\t');
    text.push_back('<');
    text.append(qualifiedName);
    // The tag stays open: only an end or a child start decides between " />" and ">".
    _openTag = 1;
    for (size_t i = 0; i < attributeCount; ++i) {
        text.push_back(' ');
        text.append(attributes[i].qualifiedName);
        text.append("=\"");
        AppendValue(element, attributes[i]);
        text.push_back('"');
    }
    // The start tag stays open: the next start or end decides how it closes.
    WriteText();
}

void MarkupCopyHandler::AppendValue(XpsElement element, const SaxUtf8Attribute& attribute)
{
    // Only the few attributes that name resources are looked at closer, in UTF-16: those without
    // namespace that name a part by their element's kind, and colour attributes whose value may be
    // a context colour. The names and the keyword are ASCII, so UTF-8 tells which they are.
    if (attribute.uri.empty()) {
        const bool namedByElement = NamesPartByElement(element, attribute.localName);
        WrittenValues* known = nullptr;
        if (namedByElement && RewritesByValue(element)) {
            // Each kind that RewritesByValue has its own cache, indexed by the kind's value less
            // one.
            known = &_writtenValues[static_cast<size_t>(element) - 1];
            // A value seen before is written as stored, already escaped, without converting it or
            // asking the derived handler again.
            if (const auto found = known->find(attribute.value); found != known->end()) {
                _text.append(found->second);
                return;
            }
        }
        // A colour attribute is converted only when its UTF-8 value may hold a context colour;
        // other colours take the plain escaped path.
        if (namedByElement || (IsColorAttribute(attribute.localName) && MayHoldContextColor(attribute.value))) {
            AssignUtf16(_name16, attribute.localName);
            AssignUtf16(_value16, attribute.value);
            CHeapWString rewritten;
            // An attribute that names a part by its element skips the MayNamePart check; the
            // others must pass it before RewriteAttribute is asked.
            if ((namedByElement ||
                 MayNamePart(element, nullptr, 0, _name16.data(), Length(_name16), _value16.data(), Length(_value16))) &&
                RewriteAttribute(element, nullptr, 0, _name16.data(), Length(_name16),
                                 CHeapWString(_value16.data(), Length(_value16)), rewritten)) {
                std::string written;
                AppendUtf8(written, rewritten.GetString(), rewritten.GetLength());
                const size_t start = _text.size();
                platform::text::AppendXmlAttribute(_text, written);
                // The escaped text just appended is stored, so a cache hit writes exactly the same
                // bytes.
                if (known != nullptr) known->emplace(attribute.value, _text.substr(start));
                return;
            }
        }
    }
    // Every value is written escaped: the markup characters, and the white space that attribute
    // normalisation would turn into spaces, become references, so that a reader gets back exactly
    // the value that was read here.
    platform::text::AppendXmlAttribute(_text, attribute.value);
}

HRESULT MarkupCopyHandler::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qName, int qNameLength)
{
    LogMethodEntry(_endElementName);
    HRESULT hr = S_OK;
    try {
        if (qName == nullptr) throw HRESULT(E_POINTER);
        _endName.clear();
        // A null name with a positive length is rejected above; an empty name yields an empty
        // UTF-8 name.
        AppendUtf8(_endName, qName, qNameLength);
        CopyEndTag(_endName);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _endElementName, hr)
    ModuleLogger->LogExit(_endElementName, u"");
    return hr;
}

HRESULT MarkupCopyHandler::endElementUtf8(std::string_view, std::string_view, std::string_view qualifiedName)
{
    LogMethodEntry(_endElementName);
    HRESULT hr = S_OK;
    try {
        CopyEndTag(qualifiedName);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, _endElementName, hr)
    ModuleLogger->LogExit(_endElementName, u"");
    return hr;
}

void MarkupCopyHandler::CopyEndTag(std::string_view qualifiedName)
{
    std::string& text = _text;
    text.clear();
    // For <a><b></b></a>: start a writes "<a"; start b writes ">\n", a tab and "<b"; end b matches
    // the open b and writes " />\n"; end a finds no open tag, lowers the level to 0 and writes
    // "</a>\n".
    if (_openTag != 0 && qualifiedName == _lastElement) {
        text.append(" />\n");
    } else {
        DecrementIndent();
        text.append(IndentTabs(_indent), '\t');
        text.append("</");
        text.append(qualifiedName);
        text.append(">\n");
    }
    // Cleared so that the next start does not close a tag that was already ended.
    _openTag = 0;
    WriteText();
}
