#include "host/package/xps/referencelist.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "host/package/opc/partreference.h"
#include "host/package/opc/xmlscan.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"
#include "platform/xml/libxml_support.h"
#include "platform/xml/markup_limits.h"
#include "platform/xml/standalone_document.h"

namespace host::package {

namespace {

using platform::pipeline::PartNameKey;

using DocumentPtr = platform::xml::XmlDocumentPtr;

struct ListNames {
    const char* root;
    const char* entry;
};

ListNames NamesOf(ReferenceList list)
{
    return list == ReferenceList::Documents ? ListNames{"FixedDocumentSequence", "DocumentReference"}
                                            : ListNames{"FixedDocument", "PageContent"};
}

bool IsElement(const xmlNode* node, const char* localName)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST localName);
}

bool IsWhitespaceText(const xmlNode* node)
{
    if (node == nullptr || node->type != XML_TEXT_NODE) return false;
    for (const xmlChar* c = node->content; c && *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
    }
    return true;
}

struct Entry {
    xmlNode* node;
    std::u16string key;
};

// Parses the markup and finds its list entries. The markup is untrusted: no network, no DTD (the
// format has none, and refusing one keeps entity tricks out), no entity substitution.
HRESULT ParseList(std::string_view markup, std::u16string_view partName, ReferenceList list, DocumentPtr& document,
                  std::vector<Entry>& entries, std::string& error)
{
    ListNames names = NamesOf(list);
    std::string part = platform::text::ToUtf8(partName);
    using platform::xml::MarkupProblem;
    platform::xml::StandaloneRead read;
    document = platform::xml::ReadStandaloneDocument(markup, read);
    switch (read.problem) {
    case MarkupProblem::None:
        break;
    case MarkupProblem::TooLarge:
        error = part + ": the markup is too large";
        return E_OUTOFMEMORY;
    case MarkupProblem::Refused:
        error = part + ": the markup is refused: " + read.detail;
        return XML_E_PARSEERROR;
    case MarkupProblem::OutOfMemory:
        error = part + ": out of memory";
        return E_OUTOFMEMORY;
    case MarkupProblem::DocumentType:
        error = part + ": the markup declares a document type, which this format does not allow";
        return XML_E_PARSEERROR;
    case MarkupProblem::NotWellFormed:
        error = part + ": the markup is not well-formed XML (" + read.detail + ")";
        return XML_E_PARSEERROR;
    }
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!IsElement(root, names.root)) {
        error = part + ": the markup is not a " + names.root;
        return XML_E_PARSEERROR;
    }
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (!IsElement(child, names.entry)) continue;
        xmlChar* source = xmlGetNoNsProp(child, BAD_CAST "Source");
        std::u16string name;
        if (source != nullptr) {
            name = ResolvePartReference(partName, platform::text::FromUtf8(reinterpret_cast<const char*>(source)));
            xmlFree(source);
        }
        entries.push_back(Entry{child, std::move(name)});
    }
    return S_OK;
}

std::u16string MakeKey(std::u16string_view name, ReferenceListWork* work)
{
    if (work != nullptr) ++work->keysMade;
    return PartNameKey(name);
}

// Compares two keys, counting the comparison when asked to.
struct CountingKeyEqual {
    ReferenceListWork* work = nullptr;
    bool operator()(std::u16string_view a, std::u16string_view b) const
    {
        if (work != nullptr) ++work->keyComparisons;
        return a == b;
    }
};

struct NodeFree {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
using NodePtr = std::unique_ptr<xmlNode, NodeFree>;

// The document serialised as markup (UTF-8, declaration first), as a document is written.
HRESULT Serialize(xmlDoc* document, std::string& markup)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &text, &size, "UTF-8");
    if (text == nullptr) return E_OUTOFMEMORY;
    markup.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return S_OK;
}

// The document serialised in two halves: before and after a place among the children of `root`
// (after `cursor`, first when it is null). A comment marks the place; its text is one the
// serialised document does not hold elsewhere.
HRESULT SerializeAroundMarker(xmlDoc* document, xmlNode* root, xmlNode* cursor, std::string& before, std::string& after)
{
    for (int attempt = 0;; ++attempt) {
        const std::string text = "fitted-list-" + std::to_string(attempt);
        NodePtr marker(xmlNewDocComment(document, BAD_CAST text.c_str()));
        if (marker == nullptr) return E_OUTOFMEMORY;
        if (cursor != nullptr) xmlAddNextSibling(cursor, marker.get());
        else if (root->children != nullptr) xmlAddPrevSibling(root->children, marker.get());
        else xmlAddChild(root, marker.get());
        std::string markup;
        HRESULT hr = Serialize(document, markup);
        xmlUnlinkNode(marker.get());
        if (FAILED(hr)) return hr;
        const std::string serialized = "<!--" + text + "-->";
        const std::size_t at = markup.find(serialized);
        if (at == std::string::npos) return E_UNEXPECTED;
        if (markup.find(serialized, at + 1) != std::string::npos) continue;
        before = markup.substr(0, at);
        after = markup.substr(at + serialized.size());
        return S_OK;
    }
}

// Serialises single nodes of a document as the whole document is serialised (UTF-8 output, in
// which characters outside ASCII stay as they are in attributes too).
class NodeWriter {
public:
    explicit NodeWriter(xmlDoc* document)
        : _document(document), _encoding(document->encoding), _buffer(xmlBufferCreate()),
          _save(_buffer != nullptr ? xmlSaveToBuffer(_buffer, "UTF-8", 0) : nullptr)
    {
        // Attributes are escaped by the document's encoding, which a document's serialisation
        // sets to the output's for its duration.
        _document->encoding = BAD_CAST "UTF-8";
    }
    ~NodeWriter()
    {
        if (_save != nullptr) xmlSaveClose(_save);
        if (_buffer != nullptr) xmlBufferFree(_buffer);
        _document->encoding = _encoding;
    }
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;
    explicit operator bool() const { return _save != nullptr; }

    HRESULT Node(xmlNode* node, std::string& markup)
    {
        if (xmlSaveTree(_save, node) < 0 || xmlSaveFlush(_save) < 0) return E_OUTOFMEMORY;
        markup.append(reinterpret_cast<const char*>(xmlBufferContent(_buffer)), static_cast<std::size_t>(xmlBufferLength(_buffer)));
        xmlBufferEmpty(_buffer);
        return S_OK;
    }
    HRESULT Text(const std::string& text, std::string& markup)
    {
        NodePtr node(xmlNewDocText(_document, BAD_CAST text.c_str()));
        if (node == nullptr) return E_OUTOFMEMORY;
        return Node(node.get(), markup);
    }

private:
    xmlDoc* _document;
    const xmlChar* _encoding;
    xmlBuffer* _buffer;
    xmlSaveCtxt* _save;
};

// The entries of a list taken out of its document: each serialised as the document serialises it,
// and its key, one after another in two blocks.
class TakenEntries {
public:
    std::size_t Count() const { return _ends.size(); }
    std::string_view Markup(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : _ends[i - 1].markup;
        return std::string_view(_markup).substr(begin, _ends[i].markup - begin);
    }
    std::u16string_view Key(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : _ends[i - 1].key;
        return std::u16string_view(_keys).substr(begin, _ends[i].key - begin);
    }
    std::size_t MarkupSize() const { return _markup.size(); }
    std::string& MarkupBlock() { return _markup; }
    void Add(std::u16string_view key)
    {
        _keys += key;
        _ends.push_back(Ends{_markup.size(), _keys.size()});
    }

private:
    struct Ends {
        std::size_t markup;
        std::size_t key;
    };
    std::string _markup;
    std::u16string _keys;
    std::vector<Ends> _ends;
};

// Parses the markup a piece at a time and takes every list entry out of the document as soon as
// the parser is past it, with the whitespace before it, which the fitted list spaces anew. What
// the document keeps is what the fitting keeps of it, so a list of many entries is never a tree
// of them: it is held as its serialised entries and their keys.
class ListTaker {
public:
    ListTaker(std::u16string_view partName, ReferenceList list, ReferenceListWork* work)
        : _partName(partName), _names(NamesOf(list)), _work(work)
    {
    }
    ~ListTaker()
    {
        _first.reset();  // before its document, whose dictionary holds some of its strings
        if (_context != nullptr) {
            if (_context->myDoc != nullptr) xmlFreeDoc(_context->myDoc);
            xmlFreeParserCtxt(_context);
        }
    }
    ListTaker(const ListTaker&) = delete;
    ListTaker& operator=(const ListTaker&) = delete;

    // False when the markup is not a well-formed list of the kind (ParseList tells why).
    bool Parse(std::string_view markup)
    {
        constexpr std::size_t kPiece = 32 * 1024;
        // The first bytes tell the parser the encoding.
        const std::size_t head = std::min<std::size_t>(markup.size(), 4);
        platform::xml::MarkupLimits limits;
        if (!limits.Scan(markup.data(), head)) return false;
        platform::xml::EnsureLibxml();
        const platform::xml::LibxmlMessageScope quiet;
        _context = xmlCreatePushParserCtxt(nullptr, nullptr, markup.data(), static_cast<int>(head), nullptr);
        if (_context == nullptr || _context->sax == nullptr) return false;
        // The format allows no document type.
        platform::xml::StopAtDocumentType(_context);
        xmlCtxtUseOptions(_context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        for (std::size_t at = head; at < markup.size(); at += kPiece) {
            const std::size_t size = std::min(kPiece, markup.size() - at);
            if (!limits.Scan(markup.data() + at, size)) return false;
            if (xmlParseChunk(_context, markup.data() + at, static_cast<int>(size), 0) != 0 || !_context->wellFormed) return false;
            if (FAILED(Take(false))) return false;
        }
        if (xmlParseChunk(_context, nullptr, 0, 1) != 0 || !_context->wellFormed || _context->myDoc == nullptr) return false;
        if (platform::xml::DocumentTypeStarted(_context) || !IsElement(xmlDocGetRootElement(_context->myDoc), _names.root)) return false;
        return SUCCEEDED(Take(true));
    }
    xmlDoc* Document() const { return _context->myDoc; }
    const TakenEntries& Entries() const { return _entries; }
    // The first entry, out of the document (new entries take its namespace).
    xmlNode* First() const { return _first.get(); }
    // What stood before the first entry, once its whitespace went (null: nothing).
    xmlNode* Cursor() const { return _cursor; }
    // The whitespace before the first entry.
    const std::string& Spacing() const { return _spacing; }

private:
    void Remove(xmlNode* node)
    {
        if (_examined == node) _examined = node->prev;
        xmlUnlinkNode(node);
    }

    // Takes the entries that the parser is past. The last child stays until something follows it
    // or the parse is over: text that came after it would otherwise join the text before it.
    HRESULT Take(bool finished)
    {
        xmlDoc* document = _context->myDoc;
        if (document == nullptr || platform::xml::DocumentTypeStarted(_context)) return S_OK;
        xmlNode* root = xmlDocGetRootElement(document);
        if (!IsElement(root, _names.root)) return S_OK;
        std::optional<NodeWriter> writer;
        for (;;) {
            xmlNode* child = _examined != nullptr ? _examined->next : root->children;
            if (child == nullptr || (!finished && child == root->last)) return S_OK;
            if (!IsElement(child, _names.entry)) {
                _examined = child;
                continue;
            }
            const bool first = _first == nullptr;
            if (IsWhitespaceText(child->prev)) {
                xmlNode* space = child->prev;
                if (first) _spacing = reinterpret_cast<const char*>(space->content);
                Remove(space);
                xmlFreeNode(space);
            }
            if (first) _cursor = child->prev;
            std::u16string name;
            if (xmlChar* source = xmlGetNoNsProp(child, BAD_CAST "Source")) {
                name = ResolvePartReference(_partName, platform::text::FromUtf8(reinterpret_cast<const char*>(source)));
                xmlFree(source);
            }
            if (!writer) writer.emplace(document);
            if (!*writer) return E_OUTOFMEMORY;
            HRESULT hr = writer->Node(child, _entries.MarkupBlock());
            if (FAILED(hr)) return hr;
            _entries.Add(MakeKey(name, _work));
            Remove(child);
            if (first) _first.reset(child);
            else xmlFreeNode(child);
        }
    }

    std::u16string_view _partName;
    ListNames _names;
    ReferenceListWork* _work;
    xmlParserCtxt* _context = nullptr;
    xmlNode* _examined = nullptr;  // the last child of the root looked at, that stays
    TakenEntries _entries;
    NodePtr _first;
    xmlNode* _cursor = nullptr;
    std::string _spacing;
};

}  // namespace

HRESULT ReadReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list,
                          std::vector<std::u16string>& names, std::string& error)
{
    names.clear();
    DocumentPtr document;
    std::vector<Entry> entries;
    HRESULT hr = ParseList(markup, partName, list, document, entries, error);
    if (FAILED(hr)) return hr;
    for (Entry& entry : entries) names.push_back(std::move(entry.key));
    return S_OK;
}

bool ListsExactly(const XmlPieceReader& markup, std::u16string_view partName, ReferenceList list, std::size_t count,
                  const std::function<HRESULT(std::size_t index, std::u16string& name)>& nameAt)
{
    const ListNames names = NamesOf(list);
    bool rootFits = false;
    std::size_t listed = 0;
    std::u16string expected;
    std::string problem;
    // The first difference ends the scan.
    const HRESULT kDiffers = E_FAIL;
    HRESULT hr = ScanXml(
        markup,
        [&](const XmlElement& element) -> HRESULT {
            if (element.depth == 0) {
                rootFits = element.localName == names.root;
                return rootFits ? S_OK : kDiffers;
            }
            if (element.depth != 1 || element.localName != names.entry) return S_OK;
            if (listed >= count || FAILED(nameAt(listed, expected))) return kDiffers;
            ++listed;
            std::u16string key;
            if (std::optional<std::string_view> source = element.Attribute("Source")) {
                key = ResolvePartReference(partName, platform::text::FromUtf8(std::string(*source)));
            }
            return PartNameKey(key) == PartNameKey(expected) ? S_OK : kDiffers;
        },
        problem);
    return SUCCEEDED(hr) && rootFits && listed == count;
}

HRESULT FitReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list, std::size_t count,
                         const std::function<HRESULT(std::size_t index, std::u16string& name)>& nameAt, std::string& rewritten,
                         std::string& error, ReferenceListWork* work)
{
    rewritten.clear();
    if (markup.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = platform::text::ToUtf8(partName) + ": the markup is too large";
        return E_OUTOFMEMORY;
    }
    xmlResetLastError();
    ListTaker taker(partName, list, work);
    if (!taker.Parse(markup)) {
        // Parsed whole again, for the message of what is wrong.
        DocumentPtr document;
        std::vector<Entry> entries;
        HRESULT hr = ParseList(markup, partName, list, document, entries, error);
        if (SUCCEEDED(hr)) {
            error = platform::text::ToUtf8(partName) + ": the markup cannot be read";
            hr = E_OUTOFMEMORY;
        }
        return hr;
    }
    const TakenEntries& entries = taker.Entries();
    xmlDoc* document = taker.Document();

    std::u16string name;
    bool same = entries.Count() == count;
    for (std::size_t i = 0; same && i < count; ++i) {
        HRESULT hr = nameAt(i, name);
        if (FAILED(hr)) return hr;
        same = CountingKeyEqual{work}(entries.Key(i), MakeKey(name, work));
    }
    if (same) return S_FALSE;

    xmlNode* root = xmlDocGetRootElement(document);
    xmlNs* ns = entries.Count() == 0 ? root->ns : taker.First()->ns;
    // New entries go where the old list began, spaced as its first entry was.
    const std::string& spacing = taker.Spacing();
    xmlNode* cursor = entries.Count() == 0 ? root->last : taker.Cursor();
    if (count == 0) return Serialize(document, rewritten);

    // The new list is written entry by entry rather than built into the document: a long job's
    // list would otherwise hold a node, an attribute and a text for every page at the commit.
    // The markup comes out as the document with those nodes put in serialises. Each entry follows
    // its spacing. The first spacing joins the text it is put after (adjacent text nodes join);
    // put first among the children, it joins the text that follows it, which then stands before
    // the entries: that text is taken out of the document and written in its turn. The rest of
    // the document is serialised around a comment that marks where the list goes.
    NodePtr joined;
    if (!spacing.empty() && cursor == nullptr && root->children != nullptr && root->children->type == XML_TEXT_NODE) {
        joined.reset(root->children);
        xmlUnlinkNode(joined.get());
    }

    std::string before, after;
    HRESULT hr = SerializeAroundMarker(document, root, cursor, before, after);
    if (FAILED(hr)) return hr;

    NodeWriter writer(document);
    if (!writer) return E_OUTOFMEMORY;
    rewritten = std::move(before);
    // Room for the list as long as the entries kept (all of them when pages were only reordered).
    rewritten.reserve(rewritten.size() + entries.MarkupSize() + count * spacing.size() + after.size());
    // The entries of each name in markup order: the kth time a name is sent it takes the kth
    // entry that listed it. A name finds its next entry in one look-up, so the work grows with
    // the lengths of the lists, not with their product; the entries of a name are chained.
    constexpr std::size_t kNone = SIZE_MAX;
    CountingKeyEqual equal{work};
    std::unordered_map<std::u16string_view, std::size_t, std::hash<std::u16string_view>, CountingKeyEqual> nextOfKey(
        entries.Count(), std::hash<std::u16string_view>(), equal);
    std::vector<std::size_t> following(entries.Count(), kNone);
    for (std::size_t i = entries.Count(); i-- > 0;) {
        auto [found, added] = nextOfKey.try_emplace(entries.Key(i), i);
        if (!added) {
            following[i] = found->second;
            found->second = i;
        }
    }
    for (std::size_t n = 0; n < count; ++n) {
        hr = nameAt(n, name);
        if (FAILED(hr)) return hr;
        if (!spacing.empty()) {
            std::string text = spacing;
            if (n == 0 && joined != nullptr && joined->content != nullptr) text += reinterpret_cast<const char*>(joined->content);
            hr = writer.Text(text, rewritten);
            if (FAILED(hr)) return hr;
        }
        const std::u16string key = MakeKey(name, work);
        if (auto found = nextOfKey.find(key); found != nextOfKey.end() && found->second != kNone) {
            rewritten += entries.Markup(found->second);
            found->second = following[found->second];
        } else {
            NodePtr node(xmlNewDocNode(document, ns, BAD_CAST NamesOf(list).entry, nullptr));
            if (node == nullptr) return E_OUTOFMEMORY;
            std::string source = platform::text::ToUtf8(ReferenceFrom(partName, name));
            if (xmlNewProp(node.get(), BAD_CAST "Source", BAD_CAST source.c_str()) == nullptr) return E_OUTOFMEMORY;
            hr = writer.Node(node.get(), rewritten);
        }
        if (FAILED(hr)) return hr;
    }
    rewritten += after;
    return S_OK;
}

HRESULT FitReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list,
                         const std::vector<std::u16string>& names, std::string& rewritten, std::string& error,
                         ReferenceListWork* work)
{
    return FitReferenceList(
        markup, partName, list, names.size(),
        [&](std::size_t index, std::u16string& name) {
            name = names[index];
            return S_OK;
        },
        rewritten, error, work);
}

}  // namespace host::package
