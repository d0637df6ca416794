// Attribute values as the SAX reader reports them. Internal to the XML services.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace platform::xml {

// libxml2 leaves references in attribute values when it is not asked to substitute entities
// (which it is not, since substitution would also load external ones): an ampersand arrives as
// "&#38;" and an entity reference as "&name;". This expands them as the document means them,
// internal entities from the document's own declarations, with white space in replacement text
// normalised as in any attribute value. Unknown and external entities expand to nothing. False
// when the expansion nests or grows past libxml2's own bounds for a text.
bool ExpandAttributeValue(const xmlChar* value, size_t length, xmlDocPtr document, std::string& out);

}  // namespace platform::xml
