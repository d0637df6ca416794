#include "markuptokens.h"

namespace {


char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerChar(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsMarkupBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

void MarkupTokenizer::ReadTag(std::size_t lt, MarkupToken& token) const {
  const std::string_view text = m_text;
  std::size_t size = text.size();
  std::size_t at = lt + 1;
  token.kind = MarkupToken::Kind::StartTag;
  if (at < size && text[at] == '/') {
    token.kind = MarkupToken::Kind::EndTag;
    ++at;
  }
  token.nameBegin = at;
  while (at < size && !IsMarkupBlank(text[at]) && text[at] != '>') ++at;
  token.nameEnd = at;
  if (token.kind == MarkupToken::Kind::StartTag && token.nameEnd > token.nameBegin &&
      text[token.nameEnd - 1] == '/') {
    token.selfClosing = true;
    --token.nameEnd;
  }
  token.name = LowerAscii(text.substr(token.nameBegin, token.nameEnd - token.nameBegin));

  if (token.kind == MarkupToken::Kind::EndTag) {
    // The toolkit skips an end tag to its first ">", quotes or not.
    const std::size_t gt = text.find('>', at);
    if (gt != std::string_view::npos) {
      token.end = gt + 1;
      return;
    }
    token.end = size;
    token.unterminated = true;
    return;
  }
  if (m_view == MarkupView::Pairing) {
    const std::size_t gt = text.find('>', at);
    token.end = gt == std::string_view::npos ? size : gt + 1;
    token.unterminated = gt == std::string_view::npos;
    return;
  }

  // A limit at or before the tag is one that a reading of this text that went astray passed.
  if (m_limit < size && m_limit > at) size = m_limit;
  for (;;) {
    while (at < size && IsMarkupBlank(text[at])) ++at;
    if (at >= size) break;
    if (text[at] == '>') {
      token.end = at + 1;
      return;
    }
    MarkupAttribute attribute;
    attribute.begin = attribute.nameBegin = at;
    // The first character belongs to the name, whatever it is: in <b ="x>y"> the name is ="x and
    // the tag ends at its first ">".
    ++at;
    while (at < size && !IsMarkupBlank(text[at]) && text[at] != '=' && text[at] != '>') ++at;
    attribute.nameEnd = attribute.end = at;
    std::size_t afterName = at;
    while (afterName < size && IsMarkupBlank(text[afterName])) ++afterName;
    if (afterName < size && text[afterName] == '=') {
      at = afterName + 1;
      while (at < size && IsMarkupBlank(text[at])) ++at;
      attribute.hasValue = true;
      if (at < size && (text[at] == '"' || text[at] == '\'')) {
        attribute.quote = text[at];
        attribute.valueBegin = at + 1;
        // Searched only up to the limit, so that what is passed over is read once.
        const std::size_t close = text.substr(0, size).find(attribute.quote, at + 1);
        if (close == std::string_view::npos) {
          attribute.valueEnd = attribute.end = size;
          token.attributes.push_back(attribute);
          break;
        }
        attribute.valueEnd = close;
        at = close + 1;
      } else {
        attribute.valueBegin = at;
        while (at < size && !IsMarkupBlank(text[at]) && text[at] != '>') ++at;
        attribute.valueEnd = at;
      }
      attribute.end = at;
    }
    token.attributes.push_back(attribute);
  }
  token.end = size;
  token.unterminated = true;
}

std::size_t MarkupTokenizer::CommentEnd(std::size_t lt) {
  const std::size_t from = lt + 4;
  if (m_noCommentEndFrom != std::string_view::npos && from >= m_noCommentEndFrom) return std::string_view::npos;
  // Two dashes or more, then blanks and dashes in any order, then ">". A search that starts
  // later counts no more dashes at any place than one that starts earlier, so where this finds no
  // end, no later search does.
  std::size_t dashes = 0;
  for (std::size_t at = from; at < m_text.size(); ++at) {
    const char c = m_text[at];
    if (dashes >= 2 && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) continue;
    if (c == '>' && dashes >= 2) return at + 1;
    dashes = c == '-' ? dashes + 1 : 0;
  }
  m_noCommentEndFrom = from;
  return std::string_view::npos;
}

std::size_t MarkupTokenizer::RawContentEnd(const std::string& name, std::size_t from) {
  std::size_t& noEndFrom = name == "script" ? m_noScriptEndFrom : m_noStyleEndFrom;
  if (noEndFrom != std::string_view::npos && from >= noEndFrom) return std::string_view::npos;
  const std::string endName = "</" + name;
  // Every "</" in the content is an end tag to the toolkit, which runs to its first ">": one of
  // another name passes over a "</script>" before that ">" ("</x</script>").
  for (std::size_t at = m_text.find("</", from); at != std::string_view::npos;) {
    if (StartsWithNoCase(m_text, at, endName)) {
      const std::size_t after = at + endName.size();
      if (after < m_text.size() && (IsMarkupBlank(m_text[after]) || m_text[after] == '>')) return at;
    }
    const std::size_t gt = m_text.find('>', at + 2);
    if (gt == std::string_view::npos) break;
    at = m_text.find("</", gt + 1);
  }
  noEndFrom = from;
  return std::string_view::npos;
}

bool MarkupTokenizer::Next(MarkupToken& token) {
  const std::size_t size = m_text.size();
  if (m_position >= size) return false;
  // Fresh, but with the room of the token before, so that reading a text allocates little.
  std::vector<MarkupAttribute> room = std::move(token.attributes);
  room.clear();
  token = MarkupToken{};
  token.attributes = std::move(room);
  token.begin = m_position;
  if (m_text[m_position] != '<') {
    const std::size_t lt = m_text.find('<', m_position);
    token.kind = MarkupToken::Kind::Text;
    token.end = lt == std::string_view::npos ? size : lt;
    m_position = token.end;
    return true;
  }
  if (m_text.compare(m_position, 4, "<!--") == 0) {
    const std::size_t end = CommentEnd(m_position);
    token.kind = MarkupToken::Kind::Comment;
    token.end = end == std::string_view::npos ? m_position + 4 : end;
    m_position = token.end;
    return true;
  }
  ReadTag(m_position, token);
  m_position = token.end;
  if (token.kind == MarkupToken::Kind::StartTag && !token.unterminated && !token.selfClosing &&
      (token.name == "script" || token.name == "style")) {
    const std::size_t close = RawContentEnd(token.name, token.end);
    if (close != std::string_view::npos) {
      MarkupToken endTag;
      ReadTag(close, endTag);
      token.kind = MarkupToken::Kind::RawContent;
      token.end = endTag.end;
      token.attributes.clear();
      m_position = token.end;
    }
  }
  return true;
}
