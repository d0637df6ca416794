/*
 * Measures, without expanding anything, how much text a parsed libxml tree would give if every
 * entity reference were replaced by its content. ExpansionCounter walks sibling lists recursively,
 * adding text and CDATA lengths and descending into attributes, children and each referenced
 * entity's own children. Each entity's size is cached after its first full count, and the running
 * total is checked against ExpansionWithinBounds after every node.
 */
#include "platform/xml/dom_entity_bounds.h"

#include <libxml/entities.h>

#include <unordered_map>

#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

namespace {

class ExpansionCounter {
public:
    ExpansionCounter(xmlDocPtr document, size_t inputBytes) : _document(document), _inputBytes(inputBytes) { }

    // Adds what the nodes from first on (and their descendants) stand for to total; false once
    // that is out of bounds.
    bool Count(xmlNodePtr first, size_t& total, int depth)
    {
        // Depth grows with each element, attribute and entity level. An entity that refers to
        // itself never reaches the cache, so such a cycle ends here as false.
        if (depth > kMaxDepth) return false;
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                size_t size = 0;
                if (!EntitySize(node, size, depth)) return false;
                total += size;
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                total += static_cast<size_t>(xmlStrlen(node->content));
            } else if (node->type == XML_ELEMENT_NODE) {
                for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                    if (!Count(attribute->children, total, depth + 1)) return false;
                }
                if (!Count(node->children, total, depth + 1)) return false;
            }
            if (!ExpansionWithinBounds(total, _inputBytes)) return false;
        }
        return true;
    }

private:
    static constexpr int kMaxDepth = 1000;

    bool EntitySize(xmlNodePtr reference, size_t& size, int depth)
    {
        xmlEntityPtr entity = xmlGetDocEntity(_document, reference->name);
        if (entity == nullptr) return true;
        // Cached sizes keep nesting cheap. If a is 2 bytes, b holds ten references to a and c
        // holds ten to b, then c counts as 200 after a and b are each sized once.
        auto known = _sizes.find(entity);
        if (known != _sizes.end()) {
            size = known->second;
            return true;
        }
        size_t total = 0;
        if (!Count(entity->children, total, depth + 1)) return false;
        _sizes.emplace(entity, total);
        size = total;
        return true;
    }

    xmlDocPtr _document;
    size_t _inputBytes;
    std::unordered_map<xmlEntityPtr, size_t> _sizes;
};

}  // namespace

bool EntityExpansionWithinBounds(xmlDocPtr document, size_t inputBytes)
{
    if (document->intSubset == nullptr) return true;  // no declarations, no references
    ExpansionCounter counter(document, inputBytes);
    size_t total = 0;
    return counter.Count(document->children, total, 0);
}

}  // namespace platform::xml::dom
