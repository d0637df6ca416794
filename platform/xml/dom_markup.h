// The markup of DOM nodes and documents, as UTF-8. Internal to the XML services.
#pragma once

#include <string>

#include "platform/xml/dom_tree.h"

namespace platform::xml::dom {

// A node's markup as get_xml gives it. An element's markup declares the namespaces it uses, so
// that it stands on its own; an attribute's is name="value". For the document: its top-level
// nodes, each followed by a line feed.
std::string NodeMarkup(const NodeRef& ref);
// The document as save writes it: an XML declaration for UTF-8, then the top-level nodes.
std::string DocumentFile(xmlDocPtr document);

}  // namespace platform::xml::dom
