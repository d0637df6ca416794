#include "markupattribute.h"

#include <string>

#include "platform/text/wide.h"
#include "platform/text/xmlescape.h"

void AppendMarkupAttribute(CHeapWString& markup, const WCHAR* name, int nameLength, const WCHAR* value, int valueLength)
{
    if (name == nullptr || nameLength < 0 || valueLength < 0 || (value == nullptr && valueLength > 0)) throw CXDException(E_INVALIDARG);
    std::u16string escaped;
    try {
        const std::u16string_view raw(value ? value : u"", size_t(valueLength));
        escaped = platform::text::FromUtf8(platform::text::EscapeXmlAttribute(platform::text::ToUtf8(raw)));
    } catch (const std::bad_alloc&) {
        throw CXDException(E_OUTOFMEMORY);
    }
    markup.Append(u" ");
    markup.Append(CHeapWString(name, nameLength));
    markup.Append(u"=\"");
    markup.Append(escaped.c_str());
    markup.Append(u"\"");
}
