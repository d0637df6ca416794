/*
 * Holds the fixed table of kept elements, each with its kind and a list of allowed attributes that
 * ends in a null name. Both lookups scan their table from the start and compare names byte for
 * byte, so callers must lower-case names first: "B" finds nothing, "b" finds bold. The
 * alphabetical order only helps reading; lookup does not depend on it.
 */
#include "markupelements.h"

#include <array>

namespace {

using V = AttributeValue;
using K = ElementKind;

// Holds only the end marker, so an element with this list keeps no attribute at all.
constexpr AttributeRule kNone[] = {{nullptr, V::Text}};
constexpr AttributeRule kAligned[] = {{"align", V::Text}, {nullptr, V::Text}};
constexpr AttributeRule kLink[] = {{"href", V::Text}, {"name", V::Text}, {"target", V::Text}, {nullptr, V::Text}};
// The same attribute name can be checked differently per element: size here is a FontSize, while
// the size of hr is a Height. That is why each element carries its own list.
constexpr AttributeRule kFont[] = {{"color", V::Text}, {"size", V::FontSize}, {"face", V::Text}, {nullptr, V::Text}};
// Background is a Picture, so the body's background image is read and decoded like an img source.
constexpr AttributeRule kBody[] = {{"bgcolor", V::Text}, {"text", V::Text}, {"link", V::Text},
                                   {"background", V::Picture}, {nullptr, V::Text}};
constexpr AttributeRule kRule[] = {{"align", V::Text}, {"size", V::Height}, {"width", V::Width},
                                   {"noshade", V::Text}, {nullptr, V::Text}};
// Only src is a Picture here; alt stays text, and width and height are bounded as pixels or
// percentages.
constexpr AttributeRule kPicture[] = {{"src", V::Picture}, {"alt", V::Text}, {"width", V::Width},
                                      {"height", V::Height}, {"align", V::Text}, {nullptr, V::Text}};
// Border, cellspacing and cellpadding are all Spacing, pixels on both sides of a cell.
constexpr AttributeRule kTable[] = {{"align", V::Text},         {"valign", V::Text},
                                    {"bgcolor", V::Text},       {"width", V::Width},
                                    {"border", V::Spacing},     {"cellspacing", V::Spacing},
                                    {"cellpadding", V::Spacing}, {nullptr, V::Text}};
constexpr AttributeRule kRow[] = {{"align", V::Text}, {"valign", V::Text}, {"bgcolor", V::Text}, {nullptr, V::Text}};
// Colspan and rowspan are checked as Columns and Rows, the spans a table cell takes across and
// down.
constexpr AttributeRule kCell[] = {{"align", V::Text},   {"valign", V::Text},  {"bgcolor", V::Text},
                                   {"width", V::Width},  {"nowrap", V::Text},  {"colspan", V::Columns},
                                   {"rowspan", V::Rows}, {nullptr, V::Text}};

// The array's size and element type are deduced from the initialisers, so adding an entry needs no
// count.
constexpr std::array kElements{
    ElementRule{"a", K::Inline, kLink},
    ElementRule{"address", K::Inline, kNone},
    ElementRule{"b", K::Inline, kNone},
    ElementRule{"big", K::Inline, kNone},
    ElementRule{"blockquote", K::Inline, kNone},
    ElementRule{"body", K::Inline, kBody},
    ElementRule{"br", K::Void, kNone},
    ElementRule{"center", K::Inline, kNone},
    ElementRule{"cite", K::Inline, kNone},
    ElementRule{"code", K::Inline, kNone},
    ElementRule{"dd", K::Definition, kNone},
    ElementRule{"del", K::Inline, kNone},
    ElementRule{"div", K::Inline, kAligned},
    ElementRule{"dl", K::DefinitionList, kNone},
    ElementRule{"dt", K::Definition, kNone},
    ElementRule{"em", K::Inline, kNone},
    ElementRule{"font", K::Inline, kFont},
    ElementRule{"h1", K::Inline, kAligned},
    ElementRule{"h2", K::Inline, kAligned},
    ElementRule{"h3", K::Inline, kAligned},
    ElementRule{"h4", K::Inline, kAligned},
    ElementRule{"h5", K::Inline, kAligned},
    ElementRule{"h6", K::Inline, kAligned},
    ElementRule{"hr", K::Void, kRule},
    // The toolkit has no handler for it and reads what it holds; labels are often wrapped in it.
    ElementRule{"html", K::Inline, kNone},
    ElementRule{"i", K::Inline, kNone},
    ElementRule{"img", K::Void, kPicture},
    ElementRule{"kbd", K::Inline, kNone},
    ElementRule{"li", K::ListItem, kNone},
    ElementRule{"ol", K::List, kNone},
    ElementRule{"p", K::Paragraph, kAligned},
    ElementRule{"pre", K::Preformatted, kNone},
    ElementRule{"samp", K::Inline, kNone},
    ElementRule{"small", K::Inline, kNone},
    ElementRule{"strike", K::Inline, kNone},
    ElementRule{"strong", K::Inline, kNone},
    ElementRule{"sub", K::Inline, kNone},
    ElementRule{"sup", K::Inline, kNone},
    ElementRule{"table", K::Table, kTable},
    ElementRule{"td", K::TableCell, kCell},
    ElementRule{"th", K::TableCell, kCell},
    ElementRule{"title", K::Hidden, kNone},
    ElementRule{"tr", K::TableRow, kRow},
    ElementRule{"tt", K::Inline, kNone},
    ElementRule{"u", K::Inline, kNone},
    ElementRule{"ul", K::List, kNone},
};

}  // namespace

// Returns a pointer into the static table, valid for the whole program; an empty or unknown name
// finds no entry and gives null.
const ElementRule* FindElementRule(std::string_view name) {
  for (const ElementRule& rule : kElements) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

// Relies on every list ending in a rule with a null name; each list in this file does, and without
// one the scan would run past the array.
const AttributeRule* FindAttributeRule(const ElementRule& element, std::string_view name) {
  for (const AttributeRule* rule = element.attributes; rule->name != nullptr; ++rule) {
    if (name == rule->name) return rule;
  }
  return nullptr;
}
