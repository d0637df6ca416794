/*
 * Stores the three names by move and one COM reference to the attributes, taken when not null and
 * released on destruction; copying is deleted.
 */
#include "schemaelement.h"

SchemaElement::SchemaElement(std::u16string qualifiedName, std::u16string namespaceUri, std::u16string localName,
                             ISAXAttributes* attributes)
    : _qualifiedName(std::move(qualifiedName)),
      _namespaceUri(std::move(namespaceUri)),
      _localName(std::move(localName)),
      _attributes(attributes)
{
    if (_attributes != nullptr) _attributes->AddRef();
}

SchemaElement::~SchemaElement()
{
    if (_attributes != nullptr) _attributes->Release();
}
