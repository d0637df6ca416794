#include "host/package/xps/referencelist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <unordered_map>

#include "host/package/opc/partreference.h"
#include "host/package/opc/xmlscan.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace host::package {

namespace {

using platform::pipeline::PartNameKey;

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentFree>;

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
    if (markup.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = part + ": the markup is too large";
        return E_OUTOFMEMORY;
    }
    xmlResetLastError();
    document.reset(xmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        error = part + ": the markup is not well-formed XML";
        if (const xmlError* last = xmlGetLastError(); last && last->message) {
            std::string message(last->message);
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
            error += " (line " + std::to_string(last->line) + ": " + message + ")";
        }
        return XML_E_PARSEERROR;
    }
    if (document->intSubset != nullptr) {
        error = part + ": the markup declares a document type, which this format does not allow";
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

struct EntriesOfName {
    std::vector<std::size_t> indices;
    std::size_t next = 0;
};

// Inserts `node` after `cursor` among the children of `parent` (first when `cursor` is null);
// answers the node now in place (adjacent text merges into one node).
xmlNode* InsertAfter(xmlNode* parent, xmlNode* cursor, xmlNode* node)
{
    if (cursor != nullptr) return xmlAddNextSibling(cursor, node);
    if (parent->children != nullptr) return xmlAddPrevSibling(parent->children, node);
    return xmlAddChild(parent, node);
}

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

HRESULT FitReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list,
                         const std::vector<std::u16string>& names, std::string& rewritten, std::string& error,
                         ReferenceListWork* work)
{
    rewritten.clear();
    DocumentPtr document;
    std::vector<Entry> entries;
    HRESULT hr = ParseList(markup, partName, list, document, entries, error);
    if (FAILED(hr)) return hr;

    // Entries hold their names as keys from here on.
    for (Entry& entry : entries) entry.key = MakeKey(entry.key, work);
    std::vector<std::u16string> nameKeys;
    nameKeys.reserve(names.size());
    for (const std::u16string& name : names) nameKeys.push_back(MakeKey(name, work));
    bool same = entries.size() == names.size();
    for (std::size_t i = 0; same && i < names.size(); ++i) same = CountingKeyEqual{work}(entries[i].key, nameKeys[i]);
    if (same) return S_FALSE;

    xmlNode* root = xmlDocGetRootElement(document.get());
    xmlNs* ns = entries.empty() ? root->ns : entries.front().node->ns;
    // New entries go where the old list began, spaced as its first entry was.
    std::string spacing;
    xmlNode* cursor = root->last;
    if (!entries.empty()) {
        xmlNode* first = entries.front().node;
        if (IsWhitespaceText(first->prev)) spacing = reinterpret_cast<const char*>(first->prev->content);
        for (Entry& entry : entries) {
            if (IsWhitespaceText(entry.node->prev)) {
                xmlNode* space = entry.node->prev;
                xmlUnlinkNode(space);
                xmlFreeNode(space);
            }
        }
        cursor = first->prev;
        for (Entry& entry : entries) xmlUnlinkNode(entry.node);
    }

    // The entries of each name in markup order: the kth time a name is sent it takes the kth entry
    // that listed it. Keys are made once per entry and per name, and a name finds its entries in
    // one look-up, so the work grows with the lengths of the lists, not with their product.
    CountingKeyEqual equal{work};
    std::unordered_map<std::u16string_view, EntriesOfName, std::hash<std::u16string_view>, CountingKeyEqual> byKey(
        entries.size(), std::hash<std::u16string_view>(), equal);
    for (std::size_t i = 0; i < entries.size(); ++i) byKey[entries[i].key].indices.push_back(i);
    std::vector<bool> used(entries.size(), false);
    for (std::size_t n = 0; n < names.size(); ++n) {
        xmlNode* node = nullptr;
        if (auto found = byKey.find(nameKeys[n]); found != byKey.end() && found->second.next < found->second.indices.size()) {
            std::size_t i = found->second.indices[found->second.next++];
            used[i] = true;
            node = entries[i].node;
        }
        if (node == nullptr) {
            node = xmlNewDocNode(document.get(), ns, BAD_CAST NamesOf(list).entry, nullptr);
            if (node == nullptr) return E_OUTOFMEMORY;
            std::string source = platform::text::ToUtf8(ReferenceFrom(partName, names[n]));
            xmlNewProp(node, BAD_CAST "Source", BAD_CAST source.c_str());
        }
        if (!spacing.empty()) {
            xmlNode* space = xmlNewDocText(document.get(), BAD_CAST spacing.c_str());
            if (space == nullptr) return E_OUTOFMEMORY;
            cursor = InsertAfter(root, cursor, space);
        }
        cursor = InsertAfter(root, cursor, node);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!used[i]) xmlFreeNode(entries[i].node);
    }

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.get(), &text, &size, "UTF-8");
    if (text == nullptr) return E_OUTOFMEMORY;
    rewritten.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return S_OK;
}

}  // namespace host::package
