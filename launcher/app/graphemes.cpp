/*
 * Wraps an ICU character break iterator to find user-perceived character boundaries in UTF-16
 * text; SetText must come before IsBoundary or Preceding. When ICU cannot open the iterator or
 * take the text, the iterator is dropped, and both queries fall back to keeping only surrogate
 * pairs whole.
 */
#include "graphemes.h"

#include <unicode/ubrk.h>

#include <climits>

GraphemeBoundaries::GraphemeBoundaries() {
  UErrorCode status = U_ZERO_ERROR;
  m_iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) {
    if (m_iterator) ubrk_close(m_iterator);
    m_iterator = nullptr;
  }
}

GraphemeBoundaries::~GraphemeBoundaries() {
  if (m_iterator) ubrk_close(m_iterator);
}

void GraphemeBoundaries::SetText(std::u16string_view text) {
  m_text = text;
  if (!m_iterator) return;
  // ICU counts in 32 bits; the windows looked at are far shorter.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) m_text = text.substr(0, INT32_MAX);
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(m_iterator, m_text.data(), static_cast<int32_t>(m_text.size()), &status);
  if (U_FAILURE(status)) {
    ubrk_close(m_iterator);
    m_iterator = nullptr;
  }
}

bool GraphemeBoundaries::IsBoundary(std::size_t offset) {
  if (offset == 0 || offset >= m_text.size()) return true;
  // Without ICU's rules (its data did not load) a surrogate pair at least stays whole.
  if (!m_iterator) return !(IsHighSurrogate(m_text[offset - 1]) && IsLowSurrogate(m_text[offset]));
  return ubrk_isBoundary(m_iterator, static_cast<int32_t>(offset)) != 0;
}

std::size_t GraphemeBoundaries::Preceding(std::size_t offset) {
  if (offset == 0) return 0;
  if (offset > m_text.size()) offset = m_text.size();
  if (!m_iterator) {
    // Steps back one unit at a time until a boundary is reached. With a surrogate pair at indexes
    // 3 and 4 and an offset of 5, index 4 splits the pair, so the loop returns 3.
    std::size_t at = offset - 1;
    while (at > 0 && !IsBoundary(at)) --at;
    return at;
  }
  const int32_t at = ubrk_preceding(m_iterator, static_cast<int32_t>(offset));
  // UBRK_DONE means no boundary lies before the offset, so 0 is returned.
  return at == UBRK_DONE || at < 0 ? 0 : static_cast<std::size_t>(at);
}
