// The XML classes of the class table: creators for the SAX reader and the DOM document. They are
// registered at load time under CLSID_SAXXMLReader60 ("SAXXMLReader60") and CLSID_DOMDocument60
// ("DOMDocument60").
#pragma once

#include "platform/xml/msxml.h"

namespace platform::xml {

HRESULT CreateSaxXmlReader(REFIID riid, void** ppv);
HRESULT CreateDomDocument(REFIID riid, void** ppv);

}  // namespace platform::xml
