#include "xpsmarkup.h"

#include <string_view>

#include "xpsnamespaces.h"

namespace {

std::u16string_view View(const WCHAR* text, int length)
{
    return text == nullptr || length <= 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

XpsElement ClassifyXpsElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength)
{
    if (!IsXpsNamespace(namespaceUri, namespaceLength)) return XpsElement::Other;
    const std::u16string_view name = View(localName, localLength);
    if (name == u"ImageBrush") return XpsElement::ImageBrush;
    if (name == u"Glyphs") return XpsElement::Glyphs;
    if (name == u"ResourceDictionary") return XpsElement::ResourceDictionary;
    return XpsElement::Other;
}

bool IsPlainAttribute(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength,
                      const WCHAR* name)
{
    return View(namespaceUri, namespaceLength).empty() && View(localName, localLength) == std::u16string_view(name);
}

bool MayNamePart(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength, const WCHAR* localName,
                 int localLength, const WCHAR* value, int valueLength)
{
    if (!View(attributeNamespace, attributeNamespaceLength).empty()) return false;
    const std::u16string_view name = View(localName, localLength);
    switch (element) {
    case XpsElement::ImageBrush:
        if (name == u"ImageSource") return true;
        break;
    case XpsElement::Glyphs:
        if (name == u"FontUri") return true;
        break;
    case XpsElement::ResourceDictionary:
        if (name == u"Source") return true;
        break;
    case XpsElement::Other:
        break;
    }
    size_t start = 0;
    size_t length = 0;
    return IsColorAttribute(name) && FindContextColorProfile(View(value, valueLength), start, length);
}

void SplitFontReference(const WCHAR* value, CHeapWString& partName, CHeapWString& fragment)
{
    const CHeapWString whole(value);
    const int hash = whole.Find(u"#", 0);
    if (hash < 0) {
        partName = whole;
        fragment = u"";
        return;
    }
    partName = whole.Mid(0, hash);
    fragment = whole.Mid(hash, whole.GetLength() - hash);
}
