#include "numberattribute.h"

#include <algorithm>

namespace {

struct Range {
  long low;
  long high;
  bool percent;  // a percentage is taken, up to 100
};

Range RangeOf(AttributeValue kind, bool relative) {
  switch (kind) {
    case AttributeValue::Width: return {0, kMarkupScreenWidth, true};
    case AttributeValue::Height: return {0, kMarkupScreenHeight, true};
    // On both sides of a cell, so twice the value fits the screen's height.
    case AttributeValue::Spacing: return {0, kMarkupScreenHeight / 2, false};
    case AttributeValue::Columns: return {1, kMarkupScreenWidth, false};
    case AttributeValue::Rows: return {1, kMarkupScreenHeight, false};
    // The toolkit's seven sizes, or a change from its middle one that stays inside them.
    case AttributeValue::FontSize: return relative ? Range{-2, 4, false} : Range{1, 7, false};
    default: return {0, 0, false};
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At most nine digits, so that no reading of it overflows.
constexpr std::size_t kPlainDigits = 9;
constexpr long kSaturated = 1000000000;

}  // namespace

std::optional<std::string> BoundNumber(std::string_view value, AttributeValue kind) {
  std::size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == '\n' || value[at] == '\r')) ++at;
  const std::size_t start = at;
  bool negative = false;
  bool hasSign = false;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) {
    hasSign = true;
    negative = value[at] == '-';
    ++at;
  }
  const std::size_t digitsBegin = at;
  long number = 0;
  while (at < value.size() && IsDigit(value[at])) {
    number = std::min(kSaturated, number * 10 + (value[at] - '0'));
    ++at;
  }
  const std::size_t digits = at - digitsBegin;
  if (digits == 0) return std::nullopt;
  const bool relative = kind == AttributeValue::FontSize && hasSign;
  const Range range = RangeOf(kind, relative);
  const bool percent = at < value.size() && value[at] == '%' && range.percent;
  if (at < value.size() && value[at] == '%') ++at;

  const bool plain = start == 0 && at == value.size() && digits <= kPlainDigits &&
                     (!hasSign || kind == AttributeValue::FontSize) &&
                     (value.back() != '%' || percent);
  if (negative) number = -number;
  const long high = percent ? 100 : range.high;
  const long bounded = std::clamp(number, range.low, high);
  if (plain && bounded == number) return std::string(value);
  std::string written = std::to_string(bounded);
  if (relative && bounded >= 0) written.insert(0, "+");
  if (percent) written += '%';
  return written;
}
