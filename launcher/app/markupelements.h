// The HTML elements and attributes that the screens' texts keep: those the screens use and that
// media use for fonts, bold and italic, line breaks, paragraphs, centring, links, tables, lists
// and pictures, as the toolkit's HTML parser knows them. Every other tag is dropped and its text
// stays; every other attribute is dropped.
#pragma once

#include <string_view>

// What a kept attribute holds, and so how it is checked.
enum class AttributeValue {
  Text,        // shown or followed as it is (a colour, a face, a link, an alignment)
  Picture,     // a picture the toolkit reads and decodes
  Width,       // pixels along the screen's width, or a percentage
  Height,      // pixels along the screen's height, or a percentage
  Spacing,     // pixels on both sides of a cell (border, spacing, padding)
  Columns,     // cells a table cell spans across
  Rows,        // cells a table cell spans down
  FontSize,    // 1 to 7, or a change of -2 to +4
};

struct AttributeRule {
  const char* name;  // lower case
  AttributeValue value;
};

enum class ElementKind {
  Inline,     // a font, bold, a link, a paragraph: holds text and other elements
  Void,       // no content and no end tag (a line break, a rule, a picture)
  List,       // ul, ol: the toolkit's time grows fast with lists inside list items
  ListItem,   // li: a new one ends an open one of its list
  DefinitionList,  // dl
  Definition,  // dt, dd: a new one ends an open one of its list
  Paragraph,  // p: a new one ends an open one that holds nothing open
  Table,
  TableRow,   // ends an open row (and its cell) of its table
  TableCell,  // td, th: ends an open cell of its table
  Preformatted,  // pre: the toolkit writes each of its line breaks as a <br> of its own
  Hidden,     // title: the toolkit shows nothing of it once it is closed
};

struct ElementRule {
  const char* name;  // lower case
  ElementKind kind;
  const AttributeRule* attributes;  // ends with a rule whose name is null
};

// The rule of a kept element by its lower-case name; null for an element that is dropped.
const ElementRule* FindElementRule(std::string_view name);
// The rule of one of the element's attributes by its lower-case name; null when it is dropped.
const AttributeRule* FindAttributeRule(const ElementRule& element, std::string_view name);
