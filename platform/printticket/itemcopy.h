// Copying ticket items from one ticket's document into another's. The two tickets may bind
// different prefixes to the same namespace, or the same prefix to different namespaces, so the
// copy is made against the target's declarations: every namespace the copy uses is declared on
// the target's root, under the prefix the target already has for it, else under the source's
// prefix when that is free there, else under a new prefix. Qualified names in values (name
// attributes of framework elements, xsi:type, qualified Value texts) are rewritten to match.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/printticket/namespaceresolver.h"

namespace platform::printticket {

class ItemCopier {
public:
    ItemCopier(xmlDoc* source, xmlDoc* target);

    // A copy of an item element of the source, belonging to the target document but not yet
    // placed in its tree. Throws std::bad_alloc when memory runs out.
    xmlNode* Copy(xmlNode* item);

private:
    xmlNode* CopyElement(xmlNode* element);
    void CopyAttributes(xmlNode* element, xmlNode* copy);
    void CopyChildren(xmlNode* element, xmlNode* copy);
    // The target root's prefixed declaration of the namespace, made when there is none.
    xmlNs* TargetNamespace(const xmlChar* uri, const xmlChar* sourcePrefix);
    bool PrefixTaken(std::string_view prefix) const;
    // A qualified name of the source, resolved at the context node (an unprefixed name takes the
    // default namespace), written for the target; the value unchanged when it is not a qualified
    // name that resolves.
    std::string TargetQualifiedName(xmlNode* context, std::string_view value);
    // The rewritten text of a framework Value element holding a qualified name; false when the
    // element's text is to be copied as it is.
    bool QualifiedValueText(xmlNode* element, std::string& text);

    xmlDoc* target;
    xmlNode* targetRoot;
    NamespaceResolver sourceNamespaces;
    // The target root's prefixed declarations by namespace URI, and the prefixes it uses.
    std::unordered_map<std::string, xmlNs*> targetDeclarations;
    std::unordered_set<std::string> targetPrefixes;
    unsigned nextNewPrefix = 0;
    bool targetHasDefaultNamespace = false;
};

}  // namespace platform::printticket
