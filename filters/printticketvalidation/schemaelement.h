// An element that a ticket schema has seen start and not yet end: its names and its attributes.
#pragma once

#include <msxml6.h>

#include <string>

class SchemaElement {
public:
    // Keeps a reference to the attributes.
    SchemaElement(std::u16string qualifiedName, std::u16string namespaceUri, std::u16string localName, ISAXAttributes* attributes);
    ~SchemaElement();
    SchemaElement(const SchemaElement&) = delete;
    SchemaElement& operator=(const SchemaElement&) = delete;

    // As written in the ticket, prefix included.
    const std::u16string& QualifiedName() const noexcept { return _qualifiedName; }
    const std::u16string& NamespaceUri() const noexcept { return _namespaceUri; }
    const std::u16string& LocalName() const noexcept { return _localName; }
    ISAXAttributes* Attributes() const noexcept { return _attributes; }

private:
    std::u16string _qualifiedName;
    std::u16string _namespaceUri;
    std::u16string _localName;
    ISAXAttributes* _attributes;
};
