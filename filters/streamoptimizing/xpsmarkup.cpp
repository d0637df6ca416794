/*
 * Recognises, from a namespace URI and a local name, the three XPS elements whose attributes can
 * name a part, and tells which attribute of each does so. UTF-16 names come as pointer and length
 * pairs, and UTF-8 names come from callers that classified the namespace themselves. Both forms go
 * through the same templates, so they agree. MayNamePart adds colour attributes whose value holds
 * a context colour profile, and SplitFontReference cuts a font reference at its first "#".
 */
#include "xpsmarkup.h"

#include <algorithm>
#include <string_view>

#include "xpsnamespaces.h"

namespace {

// The names are ASCII, so a UTF-8 and a UTF-16 name equal them alike, unit by unit.
template <typename Char>
bool Is(std::basic_string_view<Char> name, std::string_view ascii)
{
    // The sizes are compared first, so std::equal never reads past name. The comparison is exact,
    // so "glyphs" does not match "Glyphs".
    return name.size() == ascii.size() && std::equal(ascii.begin(), ascii.end(), name.begin());
}

template <typename Char>
XpsElement ElementNamed(std::basic_string_view<Char> name)
{
    if (Is(name, "ImageBrush")) return XpsElement::ImageBrush;
    if (Is(name, "Glyphs")) return XpsElement::Glyphs;
    if (Is(name, "ResourceDictionary")) return XpsElement::ResourceDictionary;
    return XpsElement::Other;
}

template <typename Char>
bool NamedByElement(XpsElement element, std::basic_string_view<Char> name)
{
    switch (element) {
    case XpsElement::ImageBrush: return Is(name, "ImageSource");
    case XpsElement::Glyphs: return Is(name, "FontUri");
    case XpsElement::ResourceDictionary: return Is(name, "Source");
    case XpsElement::Other: break;
    }
    return false;
}

std::u16string_view View(const WCHAR* text, int length)
{
    // A null pointer or a length of zero or less yields an empty view, so callers need not check
    // either.
    return text == nullptr || length <= 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

XpsElement ClassifyXpsElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength)
{
    // A wrong namespace rules the element out even when its local name matches.
    if (!IsXpsNamespace(namespaceUri, namespaceLength)) return XpsElement::Other;
    return ElementNamed(View(localName, localLength));
}

XpsElement ClassifyXpsElement(bool xpsNamespace, std::string_view localName)
{
    return xpsNamespace ? ElementNamed(localName) : XpsElement::Other;
}

bool NamesPartByElement(XpsElement element, std::string_view localName) { return NamedByElement(element, localName); }

bool IsPlainAttribute(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength,
                      const WCHAR* name)
{
    // name is read up to its terminating null. The attribute must have no namespace and exactly
    // that local name.
    return View(namespaceUri, namespaceLength).empty() && View(localName, localLength) == std::u16string_view(name);
}

bool MayNamePart(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength, const WCHAR* localName,
                 int localLength, const WCHAR* value, int valueLength)
{
    // Attributes in any namespace are never taken as part references here.
    if (!View(attributeNamespace, attributeNamespaceLength).empty()) return false;
    const std::u16string_view name = View(localName, localLength);
    if (NamedByElement(element, name)) return true;
    size_t start = 0;
    size_t length = 0;
    // Only whether a context colour is found matters; its position, returned in start and length,
    // is dropped.
    return IsColorAttribute(name) && FindContextColorProfile(View(value, valueLength), start, length);
}

void SplitFontReference(const WCHAR* value, CHeapWString& partName, CHeapWString& fragment)
{
    const CHeapWString whole(value);
    // Find gives a negative index when there is no "#".
    const int hash = whole.Find(u"#", 0);
    if (hash < 0) {
        partName = whole;
        fragment = u"";
        return;
    }
    partName = whole.Mid(0, hash);
    // The fragment keeps the "#": "font.odttf#2" gives "font.odttf" and "#2".
    fragment = whole.Mid(hash, whole.GetLength() - hash);
}
