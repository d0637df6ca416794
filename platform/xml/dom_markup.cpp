#include "platform/xml/dom_markup.h"

#include "platform/text/xmlescape.h"

#include <libxml/xmlsave.h>

namespace platform::xml::dom {

namespace {

// The markup of one node in UTF-8, characters outside ASCII written as they are.
std::string Dump(xmlDocPtr document, xmlNodePtr node)
{
    xmlOutputBufferPtr output = xmlAllocOutputBuffer(nullptr);
    if (output == nullptr) return {};
    xmlNodeDumpOutput(output, document, node, 0, 0, "UTF-8");
    xmlOutputBufferFlush(output);
    std::string text(reinterpret_cast<const char*>(xmlOutputBufferGetContent(output)), xmlOutputBufferGetSize(output));
    xmlOutputBufferClose(output);
    return text;
}

std::string TopLevelNodes(xmlDocPtr document)
{
    std::string text;
    for (xmlNodePtr node = document->children; node; node = node->next) {
        text += Dump(document, node);
        text += '\n';
    }
    return text;
}

}  // namespace

std::string NodeMarkup(const NodeRef& ref)
{
    xmlDocPtr document = ref.tree->Document();
    if (ref.IsDeclaration() || ref.node->type == XML_ATTRIBUTE_NODE)
        return NodeName(ref) + "=\"" + platform::text::EscapeXmlAttribute(TextOf(ref)) + "\"";
    switch (ref.node->type) {
    case XML_DOCUMENT_NODE: return TopLevelNodes(document);
    case XML_ELEMENT_NODE: {
        // A copy declares, on its own root, the namespaces that the element has from its
        // ancestors.
        xmlNodePtr copy = xmlDocCopyNode(ref.node, document, 1);
        if (copy == nullptr) return {};
        std::string text = Dump(document, copy);
        xmlFreeNode(copy);
        return text;
    }
    default: return Dump(document, ref.node);
    }
}

std::string DocumentFile(xmlDocPtr document)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + TopLevelNodes(document);
}

}  // namespace platform::xml::dom
