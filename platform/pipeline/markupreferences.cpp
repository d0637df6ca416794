/*
 * Finds the part names that page or dictionary markup refers to. The whole part is read into
 * memory and checked against the markup limits and for a document type. Its elements are then
 * walked with libxml's streaming reader. Each attribute without a namespace goes through NamesIn,
 * and each name without a scheme that is not a lone fragment is resolved against the part's own
 * name.
 */
#include "platform/pipeline/markupreferences.h"

#include <libxml/xmlreader.h>

#include <string_view>

#include "platform/com/comptr.h"
#include "platform/pipeline/part.h"
#include "platform/pipeline/partcontent.h"
#include "platform/pipeline/partname.h"
#include "platform/xml/libxml_support.h"
#include "platform/xml/markup_limits.h"

namespace platform::pipeline {

namespace {

// Splits on space, tab, line feed and carriage return, dropping empty runs: "  a\tb " gives "a"
// and "b". The views point into `text`, which must outlive them.
std::vector<std::u16string_view> Words(std::u16string_view text)
{
    std::vector<std::u16string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n' || text[at] == u'\r')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\t' && text[end] != u'\n' && text[end] != u'\r') ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The names one attribute value holds, as written.
std::vector<std::u16string_view> NamesIn(std::u16string_view attribute, std::u16string_view value)
{
    const std::vector<std::u16string_view> words = Words(value);
    if (words.empty()) return {};
    // "{ColorConvertedBitmap img.png prof.icc}" splits into "{ColorConvertedBitmap", "img.png" and
    // "prof.icc}", so names start at word 1; with a lone "{" first they start at word 2. At most
    // two names are taken, each losing a trailing brace.
    if (attribute == u"ImageSource" && words[0].starts_with(u"{")) {
        // "{ColorConvertedBitmap image profile}", the brace possibly apart from the keyword.
        size_t first = words[0] == u"{" ? 2 : 1;
        std::vector<std::u16string_view> names;
        for (size_t i = first; i < words.size() && i < first + 2; ++i) {
            std::u16string_view name = words[i];
            if (name.ends_with(u"}")) name.remove_suffix(1);
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }
    if (attribute == u"ImageSource" || attribute == u"Source") return {words[0]};
    if (attribute == u"FontUri") return {words[0].substr(0, words[0].find(u'#'))};
    // Any other attribute names a part only in the form "ContextColor profile.icc ...", whose
    // second word is the profile.
    if (words[0] == u"ContextColor" && words.size() > 1) return {words[1]};
    return {};
}

bool HasScheme(std::u16string_view name)
{
    const size_t colon = name.find(u':');
    return colon != std::u16string_view::npos && name.substr(0, colon).find(u'/') == std::u16string_view::npos;
}

}  // namespace

MarkupReferenceList MarkupReferences(const Part& part)
{
    MarkupReferenceList list;
    std::vector<std::u16string>& names = list.names;
    std::string bytes;
    CComPtr<IPrintReadStream> stream;
    // A part that cannot be opened or read, or is empty, gives an empty list with `unreadable`
    // left empty.
    if (FAILED(part.OpenReadStream(&stream)) || !stream || FAILED(ReadAllStream(stream, bytes)) || bytes.empty()) return list;
    // Markup beyond the limits, or with a document type (which page markup may not have, and
    // whose defaults and entities the reader would apply), is not read.
    xml::MarkupLimits limits;
    if (!limits.Scan(bytes)) {
        list.unreadable = limits.Problem();
        return list;
    }
    if (limits.SawDocumentType()) {
        list.unreadable = "it declares a document type";
        return list;
    }
    xml::EnsureLibxml();
    const xml::LibxmlMessageScope quiet;
    xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                                 xml::SafeParserOptions(false));
    if (reader == nullptr) return list;
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
            // Markup attributes have no namespace; declarations and xml:lang are not references.
            if (xmlTextReaderConstNamespaceUri(reader) != nullptr) continue;
            const std::u16string attribute = xml::ToUtf16(xmlTextReaderConstLocalName(reader));
            const std::u16string value = xml::ToUtf16(xmlTextReaderConstValue(reader));
            for (std::u16string_view name : NamesIn(attribute, value)) {
                if (name.empty() || name.starts_with(u"#") || HasScheme(name)) continue;
                std::u16string resolved;
                // Query and fragment are cut before resolving, so "img.png?x#y" resolves as
                // "img.png"; a false result from CombinePartReference drops the name.
                if (CombinePartReference(part.Name(), name.substr(0, name.find_first_of(u"?#")), resolved)) names.push_back(resolved);
            }
        }
    }
    xmlFreeTextReader(reader);
    return list;
}

}  // namespace platform::pipeline
