#include "platform/printticket/ticketmerge.h"

#include <map>
#include <new>
#include <set>
#include <tuple>

#include "platform/printticket/itemcopy.h"

namespace platform::printticket {

namespace {

using ItemKey = std::tuple<ItemKind, std::string, std::string>;

ItemKey KeyOf(const TicketItem& item) { return {item.kind, item.name.namespaceUri, item.name.localName}; }

bool IsSpaceText(const xmlNode* node)
{
    return node != nullptr && node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode*>(node));
}

// Removes an item together with the indentation in front of it, so that no blank lines remain.
void RemoveItem(xmlNode* element)
{
    xmlNode* before = element->prev;
    if (IsSpaceText(before)) {
        xmlUnlinkNode(before);
        xmlFreeNode(before);
    }
    xmlUnlinkNode(element);
    xmlFreeNode(element);
}

// Appends an item after the root's last element, indented as the root's first element is when
// the ticket is laid out with white space. (Text placed next to text would be merged into it, so
// the indentation goes in front of the placed item, whose neighbour there is an element.)
void AppendItem(xmlDoc* document, xmlNode* root, xmlNode* item)
{
    xmlNode* trailing = IsSpaceText(root->last) ? root->last : nullptr;
    if ((trailing ? xmlAddPrevSibling(trailing, item) : xmlAddChild(root, item)) == nullptr) {
        xmlFreeNode(item);
        throw std::bad_alloc();
    }
    const xmlNode* firstElement = xmlFirstElementChild(root);
    if (trailing == nullptr || firstElement == item || !IsSpaceText(firstElement->prev) || IsSpaceText(item->prev)) return;
    xmlNode* indentation = xmlNewDocText(document, firstElement->prev->content);
    if (indentation == nullptr || xmlAddPrevSibling(item, indentation) == nullptr) {
        xmlFreeNode(indentation);
        throw std::bad_alloc();
    }
}

}  // namespace

XmlDocument MergeTickets(const Ticket& base, const Ticket* delta, EPrintTicketScope scope)
{
    XmlDocument result(xmlCopyDoc(base.document.get(), 1));
    if (!result) throw std::bad_alloc();
    std::vector<TicketItem> items;
    std::string problem;
    // The copy has the base's items, which were collected without a problem already.
    CollectItems(result.get(), items, problem);

    std::map<ItemKey, xmlNode*> deltaItems;
    if (delta != nullptr)
        for (const TicketItem& item : delta->items)
            if (BelongsToScope(item, scope)) deltaItems.emplace(KeyOf(item), item.element);

    ItemCopier copier(delta ? delta->document.get() : nullptr, result.get());
    std::set<ItemKey> replaced;
    for (const TicketItem& item : items) {
        if (!BelongsToScope(item, scope)) {
            RemoveItem(item.element);
            continue;
        }
        const auto found = deltaItems.find(KeyOf(item));
        if (found == deltaItems.end()) continue;
        xmlNode* copy = copier.Copy(found->second);
        xmlReplaceNode(item.element, copy);
        xmlFreeNode(item.element);
        replaced.insert(found->first);
    }
    if (delta != nullptr) {
        xmlNode* root = xmlDocGetRootElement(result.get());
        for (const TicketItem& item : delta->items)
            if (BelongsToScope(item, scope) && replaced.count(KeyOf(item)) == 0)
                AppendItem(result.get(), root, copier.Copy(item.element));
    }
    return result;
}

std::string SerializeTicket(xmlDoc* document)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &text, &size, "UTF-8");
    if (text == nullptr) throw std::bad_alloc();
    std::string bytes(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    xmlFree(text);
    return bytes;
}

}  // namespace platform::printticket
