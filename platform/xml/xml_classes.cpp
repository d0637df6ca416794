#include "platform/xml/xml_classes.h"

#include "platform/com/runtime.h"

namespace {

// The classes are in the table from the start, as the system's own parser is always registered.
const bool kRegistered = [] {
    platform::com::RegisterClass(CLSID_SAXXMLReader60, "SAXXMLReader60", platform::xml::CreateSaxXmlReader);
    platform::com::RegisterClass(CLSID_DOMDocument60, "DOMDocument60", platform::xml::CreateDomDocument);
    return true;
}();

}  // namespace
