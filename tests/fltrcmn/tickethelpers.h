// Reading test tickets and asking a ticket document about its features.
#pragma once

#include <atlbase.h>
#include <msxml6.h>

#include <fstream>
#include <string>

#include "tests/testdata.h"

namespace testsupport {

inline std::string TicketFile(const std::string& name)
{
    std::ifstream in(testdata::Path("printtickets/" + name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The selected option of a feature named by its local name, whatever prefixes the ticket uses;
// empty when the ticket has no such feature.
inline std::u16string FeatureOption(IXMLDOMDocument2* ticket, const std::u16string& feature)
{
    std::u16string query = u"/*/*[local-name()='Feature' and substring-after(@name, ':')='" + feature +
                           u"']/*[local-name()='Option']/@name";
    CComPtr<IXMLDOMNode> node;
    if (ticket->selectSingleNode(query.c_str(), &node) != S_OK || node == nullptr) {
        query = u"/*/*[local-name()='Feature' and substring-after(@name, ':')='" + feature + u"']";
        if (ticket->selectSingleNode(query.c_str(), &node) != S_OK || node == nullptr) return u"";
        return u"(no option)";
    }
    CComBSTR text;
    node->get_text(&text);
    std::u16string value = text.m_str ? text.m_str : u"";
    std::size_t colon = value.find(u':');
    return colon == std::u16string::npos ? value : value.substr(colon + 1);
}

inline bool HasFeature(IXMLDOMDocument2* ticket, const std::u16string& feature) { return !FeatureOption(ticket, feature).empty(); }

}  // namespace testsupport
