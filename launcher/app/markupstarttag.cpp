#include "markupstarttag.h"

#include "characterreferences.h"
#include "numberattribute.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// An attribute written the plain way: name, name=value or name="value", nothing around the "="
// and no quote in an unquoted value.
bool IsPlainAttribute(std::string_view text, const MarkupAttribute& attribute) {
  if (!attribute.hasValue) return attribute.end == attribute.nameEnd;
  const std::size_t equals = attribute.nameEnd;
  if (text[equals] != '=') return false;
  const std::size_t valueStart = equals + 1 + (attribute.quote != 0 ? 1 : 0);
  if (valueStart != attribute.valueBegin) return false;
  if (attribute.quote != 0) return attribute.valueEnd < text.size() && attribute.end == attribute.valueEnd + 1;
  const std::string_view value = text.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  return value.find_first_of("\"'") == std::string_view::npos;
}

// How to write a value again: in its own quotes, unquoted as it was when it still can be (the
// toolkit reads an unquoted value in upper case), or in quotes that it does not hold. False when
// it holds both quotes.
bool QuoteFor(const MarkupAttribute& attribute, std::string_view value, char& quote) {
  quote = attribute.quote;
  if (quote != 0) return true;
  if (!value.empty() && value.find_first_of("\"'> \t\n\r\f\v") == std::string_view::npos) return true;
  if (value.find('"') == std::string_view::npos) {
    quote = '"';
    return true;
  }
  quote = '\'';
  return value.find('\'') == std::string_view::npos;
}

void EscapeTagEnds(std::string& value) {
  for (std::size_t at = value.find('>'); at != std::string::npos; at = value.find('>', at + 4)) {
    value.replace(at, 1, "&gt;");
  }
}

}  // namespace

WrittenStartTag WriteStartTag(std::string_view text, const MarkupToken& token, const ElementRule& rule,
                              std::string_view without, bool singleSpans) {
  WrittenStartTag tag;
  const bool isVoid = rule.kind == ElementKind::Void;
  tag.plain = !token.unterminated && (!token.selfClosing || isVoid);
  tag.text = "<";
  tag.text.append(text, token.nameBegin, token.nameEnd - token.nameBegin);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < token.attributes.size(); ++i) {
    const MarkupAttribute& attribute = token.attributes[i];
    const std::string name = LowerAscii(text.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin));
    const bool separated = IsMarkupBlank(text[attribute.begin - 1]);
    // "<br />": the closing "/" of a void element, not an attribute.
    if (name == "/" && !attribute.hasValue && isVoid && i + 1 == token.attributes.size()) {
      tag.plain = tag.plain && separated;
      continue;
    }
    const AttributeRule* attributeRule = FindAttributeRule(rule, name);
    const bool repeated = std::find(seen.begin(), seen.end(), name) != seen.end();
    if (attributeRule == nullptr || repeated || name == without) {
      if (name != without) ++tag.attributesDropped;
      tag.plain = false;
      continue;
    }
    const std::string_view value = text.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
    std::string written(value);
    if (attribute.hasValue) {
      if (attributeRule->value == AttributeValue::Text || attributeRule->value == AttributeValue::Picture) {
        std::string mended;
        const std::size_t count = MendCharacterReferences(value, mended);
        if (count != 0) {
          tag.referencesMended += count;
          written = mended;
        }
      } else {
        const std::optional<std::string> bounded = BoundNumber(value, attributeRule->value);
        if (!bounded) {
          ++tag.attributesDropped;
          tag.plain = false;
          continue;
        }
        written = *bounded;
        const bool span = attributeRule->value == AttributeValue::Columns || attributeRule->value == AttributeValue::Rows;
        if (span && singleSpans) written = "1";
        if (written != value) ++tag.numbersBounded;
        const int number = std::atoi(written.c_str());
        if (attributeRule->value == AttributeValue::Columns) tag.columns = number;
        if (attributeRule->value == AttributeValue::Rows) tag.rows = number;
      }
    }
    seen.push_back(name);
    if (attributeRule->value == AttributeValue::Picture) tag.hasPicture = true;
    if (name == "alt") tag.alt = written;
    // The toolkit finds where each tag ends, to pair it with its end tag, at the first ">" even
    // inside quotes, and reads the tag itself to the ">" after them: what lies between would be
    // paired as tags of their own, and take an element's end tag from it. The value it reads
    // stays the same.
    EscapeTagEnds(written);
    if (written == value && separated && IsPlainAttribute(text, attribute)) {
      tag.text += ' ';
      tag.text.append(text, attribute.begin, attribute.end - attribute.begin);
      continue;
    }
    tag.plain = false;
    char quote = 0;
    if (attribute.hasValue && !QuoteFor(attribute, written, quote)) {
      ++tag.attributesDropped;
      seen.pop_back();
      if (name == "alt") tag.alt.clear();
      if (attributeRule->value == AttributeValue::Picture) tag.hasPicture = false;
      continue;
    }
    tag.text += ' ';
    tag.text.append(text, attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    if (!attribute.hasValue) continue;
    tag.text += '=';
    if (quote != 0) tag.text += quote;
    tag.text += written;
    if (quote != 0) tag.text += quote;
  }
  if (tag.plain) {
    tag.text.assign(text, token.begin, token.end - token.begin);
  } else {
    tag.text += '>';
  }
  return tag;
}
