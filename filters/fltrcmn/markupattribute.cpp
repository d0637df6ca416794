/*
 * Builds one attribute of a start tag: the value is escaped by round-tripping through UTF-8 and
 * the platform's attribute escaper, and the name is copied up to its first terminator.
 */
#include "markupattribute.h"

#include <string>

#include "platform/text/wide.h"
#include "platform/text/xmlescape.h"

void AppendMarkupAttribute(std::u16string& markup, const WCHAR* name, int nameLength, const WCHAR* value, int valueLength)
{
    // A null value is accepted only with length zero, and is then written as an empty value.
    if (name == nullptr || nameLength < 0 || valueLength < 0 || (value == nullptr && valueLength > 0)) throw CXDException(E_INVALIDARG);
    try {
        const std::u16string_view raw(value ? value : u"", size_t(valueLength));
        const std::u16string escaped = platform::text::FromUtf8(platform::text::EscapeXmlAttribute(platform::text::ToUtf8(raw)));
        // The name up to a terminator, as a copy into a heap string would take it.
        const std::u16string_view qualified(name, size_t(nameLength));
        markup += u' ';
        markup += qualified.substr(0, qualified.find(u'\0'));
        markup += u"=\"";
        markup += std::u16string_view(escaped.c_str());
        markup += u'"';
    } catch (const std::bad_alloc&) {
        throw CXDException(E_OUTOFMEMORY);
    }
}
