// The size that a parsed tree's entity references stand for. Internal to the XML services.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

namespace platform::xml::dom {

// False when the text that the document's entity references stand for (each reference counted
// with its whole expansion, as the text of the document reads) is beyond ExpansionWithinBounds
// for a document of inputBytes. The tree keeps references unexpanded, so this is what reading
// its text would cost.
bool EntityExpansionWithinBounds(xmlDocPtr document, size_t inputBytes);

}  // namespace platform::xml::dom
