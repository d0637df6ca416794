#include "markuprewriter.h"

#include "characterreferences.h"
#include "markupelements.h"
#include "markupstarttag.h"
#include "markuptokens.h"
#include "numberattribute.h"
#include "tablegrid.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// The byte where the text's `characters`-th character (of UTF-8) starts, or its size.
std::size_t ByteOfCharacter(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (IsContinuationByte(text[at])) continue;
    if (seen == characters) return at;
    ++seen;
  }
  return text.size();
}

std::size_t CharactersIn(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The tokens of the text up to the cut: a token that reaches past it is left out, but text is
// cut inside, outside any reference.
class TokensUpTo {
 public:
  TokensUpTo(std::string_view text, std::size_t cut) : m_text(text), m_tokenizer(text), m_cut(cut) {}

  void SetLimit(std::size_t limit) { m_tokenizer.SetLimit(limit); }

  bool Next(MarkupToken& token) {
    if (m_done || !m_tokenizer.Next(token)) return false;
    if (token.end <= m_cut) return true;
    m_done = true;
    if (token.kind != MarkupToken::Kind::Text) return false;
    token.end = CutOutsideReference(m_text, m_cut);
    return token.end > token.begin;
  }

 private:
  std::string_view m_text;
  MarkupTokenizer m_tokenizer;
  std::size_t m_cut;
  bool m_done = false;
};

// Where the toolkit's pairing ends each start tag, in the order of the text: it pairs each end tag
// with the nearest start tag of its name before it that has none yet, reading every tag to its
// first ">". A start tag without a pair holds nothing of its own to the toolkit.
class PairedEnds {
 public:
  explicit PairedEnds(std::string_view text) {
    std::unordered_map<std::string, std::vector<std::size_t>> open;
    MarkupTokenizer tokens(text, MarkupView::Pairing);
    for (MarkupToken token; tokens.Next(token);) {
      if (token.unterminated) continue;
      if (token.kind == MarkupToken::Kind::StartTag) {
        open[token.selfClosing ? token.name + "/" : token.name].push_back(m_ends.size());
        m_ends.push_back({token.begin, std::string_view::npos});
      } else if (token.kind == MarkupToken::Kind::EndTag) {
        const auto starts = open.find(token.name);
        if (starts == open.end() || starts->second.empty()) continue;
        m_ends[starts->second.back()].end = token.begin;
        starts->second.pop_back();
      }
    }
  }

  // Where the end tag paired with the start tag at `start` starts, or npos; asked in the order
  // of the text.
  std::size_t Of(std::size_t start) {
    while (m_next < m_ends.size() && m_ends[m_next].start < start) ++m_next;
    return m_next < m_ends.size() && m_ends[m_next].start == start ? m_ends[m_next].end : std::string_view::npos;
  }

 private:
  struct Pair {
    std::size_t start, end;
  };
  std::vector<Pair> m_ends;
  std::size_t m_next = 0;
};

struct OpenElement {
  // The name an end tag must have to close it: the toolkit names "<b/>" "b/", so "</b>" does not.
  std::string key;
  const ElementRule* rule = nullptr;
  bool kept = false;
  // The innermost kept element from this one outwards (its place in the open elements), or npos.
  std::size_t innermostKept = std::string_view::npos;
  bool hidden = false;
  std::string endTag;
  int grid = -1;  // kept tables
};

class Rewriter {
 public:
  Rewriter(std::string_view text, const MarkupLimits& limits, MarkupPictures* pictures)
      : m_text(text), m_limits(limits), m_pictures(pictures), m_cut(ByteOfCharacter(text, limits.maxCharacters)),
        m_pairedEnds(text.substr(0, m_cut)) {}

  MarkupRewrite Run();

 private:
  void Start(const MarkupToken& token);
  void StartVoid(const MarkupToken& token, const ElementRule& rule);
  void End(const MarkupToken& token);
  void Text(std::string_view text, bool mayJoin);
  void Dropped() {
    m_lastWasDroppedTag = true;
    ++m_rewrite.tagsDropped;
  }

  // Counts what writing the start tag changed, once it is written.
  void Count(const WrittenStartTag& tag);
  bool PictureFits(const std::string& tag, const char* attribute);

  void EndImplicitly(const std::vector<std::size_t>& scope, ElementKind ended);
  void Push(OpenElement element);
  void CloseDownTo(std::size_t index, const MarkupToken* endTag);
  void PopTop(const MarkupToken* endTag);
  void Write(std::string_view text) {
    m_rewrite.text.append(text);
    m_lastWasDroppedTag = false;
    m_openReference = std::string_view::npos;
  }
  void WriteTag(std::string_view tag) {
    EndPiece();
    Write(tag);
    m_pieceStart = m_rewrite.text.size();
  }
  void EndPiece();

  std::string_view m_text;
  const MarkupLimits& m_limits;
  MarkupPictures* m_pictures;
  MarkupRewrite m_rewrite;
  std::size_t m_cut;
  PairedEnds m_pairedEnds;
  // Where the elements that the toolkit has open where the text is read now end, as it pairs
  // them, each no later than the one around it: it nests by its pairing alone, whatever this
  // rewriting ends earlier. And where the text is read to.
  std::vector<std::size_t> m_toolkitEnds;
  std::size_t m_readTo = 0;

  std::vector<OpenElement> m_open;
  std::unordered_map<std::string, std::vector<std::size_t>> m_openByKey;
  // Open elements of tables (table, tr, td, th), lists (ul, ol, li) and definition lists (dl, dt,
  // dd), by their place in m_open, and the open tables alone.
  std::vector<std::size_t> m_tableScope, m_listScope, m_definitionScope, m_tables;
  std::vector<TableGrid> m_grids;
  int m_keptDepth = 0;
  int m_listDepth = 0;
  int m_hiddenDepth = 0;
  int m_preformattedDepth = 0;
  std::size_t m_keptElements = 0;
  std::uint64_t m_gridCells = 0;
  std::uint64_t m_pixels = 0;
  // The last thing read was a tag that is not written: text on either side of it meets.
  bool m_lastWasDroppedTag = false;
  // Where the text written last ends in an "&" that text written right after it would continue.
  std::size_t m_openReference = std::string_view::npos;
  // Where the text written since the last tag written starts: the toolkit reads the references of
  // each such piece on its own.
  std::size_t m_pieceStart = 0;
};

MarkupRewrite Rewriter::Run() {
  const std::size_t cut = m_cut;
  m_rewrite.text.reserve(cut);
  TokensUpTo tokens(m_text, cut);
  for (MarkupToken token;;) {
    while (!m_toolkitEnds.empty() && m_toolkitEnds.back() <= m_readTo) m_toolkitEnds.pop_back();
    // A start tag is read up to the end of the element holding it, and up to its own end tag: the
    // toolkit goes on after that end tag even when it lies inside the tag's value.
    const std::size_t held = m_toolkitEnds.empty() ? std::string_view::npos : m_toolkitEnds.back();
    tokens.SetLimit(std::min(held, m_pairedEnds.Of(m_readTo)));
    if (!tokens.Next(token)) break;
    m_readTo = token.end;
    switch (token.kind) {
      case MarkupToken::Kind::Text:
        if (m_hiddenDepth == 0) Text(m_text.substr(token.begin, token.end - token.begin), m_lastWasDroppedTag);
        break;
      case MarkupToken::Kind::StartTag:
        Start(token);
        break;
      case MarkupToken::Kind::EndTag:
        End(token);
        break;
      case MarkupToken::Kind::Comment:
      case MarkupToken::Kind::RawContent:
        if (m_hiddenDepth == 0) Dropped();
        break;
    }
  }
  if (!m_open.empty()) CloseDownTo(0, nullptr);
  EndPiece();
  if (cut < m_text.size()) m_rewrite.cutAtCharacters = CharactersIn(m_text.substr(0, cut));
  m_rewrite.changed = m_rewrite.text != m_text;
  return std::move(m_rewrite);
}

void Rewriter::Text(std::string_view text, bool mayJoin) {
  if (text.empty()) return;
  // Text that met other text across a dropped tag could complete a reference that the toolkit
  // read apart before ("&#x11" and "0000;" around a dropped tag): its "&" is then written as one.
  if (mayJoin && m_openReference != std::string_view::npos) {
    const char next = text.front();
    const bool continues = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') ||
                           (next >= 'A' && next <= 'Z') || next == '#' || next == ';';
    if (continues) m_rewrite.text.insert(m_openReference + 1, "amp;");
  }
  std::string mended;
  m_rewrite.referencesMended += MendCharacterReferences(text, mended);
  if (m_preformattedDepth > 0) {
    // Each line break is a <br> to the toolkit, and counts as one.
    for (char& c : mended) {
      if (c != '\n') continue;
      if (m_keptElements < m_limits.maxElements) {
        ++m_keptElements;
      } else {
        c = ' ';
        ++m_rewrite.lineBreaksBlanked;
      }
    }
  }
  const std::size_t start = m_rewrite.text.size();
  Write(mended);
  // Found in this piece alone, so that a text of many pieces costs its size: a piece that went
  // on with an open reference had that reference's "&" written as one above.
  const std::size_t open = OpenReferenceAtEnd(mended);
  if (open != std::string_view::npos) m_openReference = start + open;
}

// The toolkit shows a piece of text that ends in "&" after another "&" with its part between the
// two written twice ("a & b &" as "a & b  b &"); that last "&" is written as a reference, which
// it reads as one "&" and shows once.
void Rewriter::EndPiece() {
  const std::string_view piece = std::string_view(m_rewrite.text).substr(m_pieceStart);
  if (piece.size() < 2 || piece.back() != '&' || piece.find('&') == piece.size() - 1) return;
  m_rewrite.text.append("amp;");
  ++m_rewrite.ampersandsMended;
  m_openReference = std::string_view::npos;
}

bool Rewriter::PictureFits(const std::string& tag, const char* attribute) {
  if (m_pictures == nullptr || m_pixels > m_limits.maxPicturePixels) return false;
  const std::uint64_t left = m_limits.maxPicturePixels - m_pixels;
  const PictureFacts facts = m_pictures->Examine(tag, attribute, left);
  if (!facts.readable || facts.width > static_cast<unsigned>(kMarkupScreenWidth) ||
      facts.height > static_cast<unsigned>(kMarkupScreenHeight) ||
      facts.pixels > left) {
    return false;
  }
  m_pixels += facts.pixels;
  return true;
}

void Rewriter::Count(const WrittenStartTag& tag) {
  if (!tag.plain) ++m_rewrite.tagsRewritten;
  m_rewrite.attributesDropped += tag.attributesDropped;
  m_rewrite.numbersBounded += tag.numbersBounded;
  m_rewrite.referencesMended += tag.referencesMended;
}

void Rewriter::StartVoid(const MarkupToken& token, const ElementRule& rule) {
  if (m_keptElements >= m_limits.maxElements) {
    ++m_rewrite.countDropped;
    m_lastWasDroppedTag = true;
    return;
  }
  const WrittenStartTag tag = WriteStartTag(m_text, token, rule);
  if (FindAttributeRule(rule, "src") != nullptr && (!tag.hasPicture || !PictureFits(tag.text, "src"))) {
    // As the toolkit shows a picture it cannot read: by its alt text.
    ++m_rewrite.picturesDropped;
    m_lastWasDroppedTag = true;
    std::string alt;
    for (const char c : tag.alt) alt += c == '<' ? std::string("&lt;") : std::string(1, c);
    Text(alt, true);
    return;
  }
  Count(tag);
  ++m_keptElements;
  WriteTag(tag.text);
}

void Rewriter::Push(OpenElement element) {
  const std::size_t index = m_open.size();
  element.innermostKept = element.kept ? index : m_open.empty() ? std::string_view::npos : m_open.back().innermostKept;
  m_openByKey[element.key].push_back(index);
  if (element.rule != nullptr) {
    switch (element.rule->kind) {
      case ElementKind::Table:
        m_tables.push_back(index);
        [[fallthrough]];
      case ElementKind::TableRow:
      case ElementKind::TableCell:
        m_tableScope.push_back(index);
        break;
      case ElementKind::List:
      case ElementKind::ListItem:
        m_listScope.push_back(index);
        break;
      case ElementKind::DefinitionList:
      case ElementKind::Definition:
        m_definitionScope.push_back(index);
        break;
      default:
        break;
    }
    if (element.kept) {
      ++m_keptDepth;
      ++m_keptElements;
      if (element.rule->kind == ElementKind::List) ++m_listDepth;
      if (element.rule->kind == ElementKind::Preformatted) ++m_preformattedDepth;
    }
  }
  if (element.hidden) ++m_hiddenDepth;
  m_open.push_back(std::move(element));
}

void Rewriter::PopTop(const MarkupToken* endTag) {
  const std::size_t index = m_open.size() - 1;
  OpenElement& element = m_open.back();
  if (element.kept) {
    if (endTag == nullptr) {
      ++m_rewrite.endTagsAdded;
      WriteTag(element.endTag);
    } else if (!endTag->unterminated && endTag->end == endTag->nameEnd + 1 && endTag->name == element.rule->name) {
      WriteTag(m_text.substr(endTag->begin, endTag->end - endTag->begin));
    } else {
      ++m_rewrite.tagsRewritten;
      WriteTag(element.endTag);
    }
      --m_keptDepth;
    if (element.rule->kind == ElementKind::List) --m_listDepth;
    if (element.rule->kind == ElementKind::Preformatted) --m_preformattedDepth;
  } else if (endTag != nullptr && m_hiddenDepth == (element.hidden ? 1 : 0)) {
    Dropped();
  }
  if (element.hidden) --m_hiddenDepth;
  for (std::vector<std::size_t>* scope : {&m_tableScope, &m_listScope, &m_definitionScope, &m_tables}) {
    if (!scope->empty() && scope->back() == index) scope->pop_back();
  }
  const auto byKey = m_openByKey.find(element.key);
  byKey->second.pop_back();
  if (byKey->second.empty()) m_openByKey.erase(byKey);
  m_open.pop_back();
}

void Rewriter::CloseDownTo(std::size_t index, const MarkupToken* endTag) {
  while (m_open.size() > index + 1) PopTop(nullptr);
  PopTop(endTag);
}

void Rewriter::End(const MarkupToken& token) {
  const auto open = m_openByKey.find(token.name);
  if (open == m_openByKey.end()) {
    if (m_hiddenDepth == 0) Dropped();
    return;
  }
  CloseDownTo(open->second.back(), &token);
}

// Ends the innermost open element of `scope` when it is of the kind `ended`, with what it holds.
void Rewriter::EndImplicitly(const std::vector<std::size_t>& scope, ElementKind ended) {
  if (!scope.empty() && m_open[scope.back()].rule->kind == ended) CloseDownTo(scope.back(), nullptr);
}

void Rewriter::Start(const MarkupToken& token) {
  const ElementRule* rule = FindElementRule(token.name);
  OpenElement element;
  element.key = token.selfClosing ? token.name + "/" : token.name;
  const std::size_t pairedEnd = m_pairedEnds.Of(token.begin);
  if (!token.unterminated && pairedEnd != std::string_view::npos) {
    m_toolkitEnds.push_back(m_toolkitEnds.empty() ? pairedEnd : std::min(pairedEnd, m_toolkitEnds.back()));
  }
  if (m_hiddenDepth > 0) {
    // Inside a title: nothing is shown, but what is held there still ends where it ends.
    if (rule == nullptr || rule->kind != ElementKind::Void) Push(std::move(element));
    return;
  }
  if (token.unterminated) {
    Dropped();
    return;
  }
  if (rule == nullptr) {
    Dropped();
    Push(std::move(element));
    return;
  }
  if (rule->kind == ElementKind::Void) {
    StartVoid(token, *rule);
    return;
  }
  if (rule->kind == ElementKind::Hidden) {
    const bool paired = !token.selfClosing && pairedEnd != std::string_view::npos;
    Dropped();
    element.hidden = paired;
    Push(std::move(element));
    return;
  }

  switch (rule->kind) {
    case ElementKind::TableRow:
      EndImplicitly(m_tableScope, ElementKind::TableCell);
      EndImplicitly(m_tableScope, ElementKind::TableRow);
      break;
    case ElementKind::TableCell:
      EndImplicitly(m_tableScope, ElementKind::TableCell);
      break;
    case ElementKind::ListItem:
      EndImplicitly(m_listScope, ElementKind::ListItem);
      break;
    case ElementKind::Definition:
      EndImplicitly(m_definitionScope, ElementKind::Definition);
      break;
    case ElementKind::Paragraph: {
      // Only one that holds nothing open that is written: the toolkit carries a font left open
      // in a paragraph into the next.
      const std::size_t kept = m_open.empty() ? std::string_view::npos : m_open.back().innermostKept;
      if (kept != std::string_view::npos && m_open[kept].rule == rule) CloseDownTo(kept, nullptr);
      break;
    }
    default:
      break;
  }

  element.rule = rule;
  bool keep = true;
  std::size_t* reason = &m_rewrite.tagsDropped;
  // Preformatted text inside preformatted text is preformatted already; the toolkit would
  // write its line breaks again for each.
  if (m_keptDepth >= m_limits.maxNesting || (rule->kind == ElementKind::List && m_listDepth >= m_limits.maxListNesting) ||
      (rule->kind == ElementKind::Preformatted && m_preformattedDepth > 0)) {
    keep = false;
    reason = &m_rewrite.nestingDropped;
  } else if (m_keptElements >= m_limits.maxElements) {
    keep = false;
    reason = &m_rewrite.countDropped;
  }

  WrittenStartTag tag;
  TableGrid* grid = nullptr;
  if (keep && (rule->kind == ElementKind::TableRow || rule->kind == ElementKind::TableCell)) {
    // Rows and cells belong to the table the toolkit will see them in: a kept one.
    if (m_tables.empty() || !m_open[m_tables.back()].kept) {
      keep = false;
    } else {
      grid = &m_grids[static_cast<std::size_t>(m_open[m_tables.back()].grid)];
    }
  }
  if (keep && (rule->kind == ElementKind::ListItem || rule->kind == ElementKind::Definition)) {
    // Items of a list that was dropped go with it: they would end the items of the list around it.
    const std::vector<std::size_t>& scope = rule->kind == ElementKind::ListItem ? m_listScope : m_definitionScope;
    const ElementKind list = rule->kind == ElementKind::ListItem ? ElementKind::List : ElementKind::DefinitionList;
    for (auto entry = scope.rbegin(); entry != scope.rend(); ++entry) {
      if (m_open[*entry].rule->kind != list) continue;
      keep = m_open[*entry].kept;
      break;
    }
  }
  if (keep) tag = WriteStartTag(m_text, token, *rule);
  if (keep && tag.hasPicture) {
    // A background the toolkit could not read or hold goes; the body stays.
    if (!PictureFits(tag.text, "background")) {
      ++m_rewrite.picturesDropped;
      tag = WriteStartTag(m_text, token, *rule, "background");
    }
  }
  if (grid != nullptr) {
    const std::uint64_t before = grid->Cells();
    const std::uint64_t left = m_limits.maxGridCells - m_gridCells;
    if (rule->kind == ElementKind::TableRow) {
      if (grid->CellsWithRow() - before > left) {
        keep = false;
        reason = &m_rewrite.gridDropped;
      } else {
        grid->AddRow();
      }
    } else {
      if (grid->CellsWithCell(tag.columns, tag.rows) - before > left) {
        // Without its spans first: the cell may fit as one.
        tag = WriteStartTag(m_text, token, *rule, {}, true);
      }
      if (grid->CellsWithCell(tag.columns, tag.rows) - before > left) {
        keep = false;
        reason = &m_rewrite.gridDropped;
      } else {
        grid->AddCell(tag.columns, tag.rows);
      }
    }
    m_gridCells += grid->Cells() - before;
  }

  if (!keep) {
    ++*reason;
    m_lastWasDroppedTag = true;
    Push(std::move(element));
    return;
  }
  Count(tag);
  element.kept = true;
  element.endTag = "</";
  element.endTag.append(m_text, token.nameBegin, token.nameEnd - token.nameBegin);
  element.endTag += '>';
  if (rule->kind == ElementKind::Table) {
    element.grid = static_cast<int>(m_grids.size());
    m_grids.emplace_back();
  }
  WriteTag(tag.text);
  Push(std::move(element));
}

void AddPart(std::string& text, std::size_t count, const char* one, const char* many) {
  if (count == 0) return;
  if (!text.empty()) text += ", ";
  text += std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
}

}  // namespace

MarkupRewrite RewriteMarkup(std::string_view text, const MarkupLimits& limits, MarkupPictures* pictures) {
  return Rewriter(text, limits, pictures).Run();
}

std::string DescribeRewrite(const MarkupRewrite& rewrite) {
  std::string text;
  AddPart(text, rewrite.tagsDropped, "tag dropped", "tags dropped");
  AddPart(text, rewrite.nestingDropped, "tag nested too deep dropped", "tags nested too deep dropped");
  AddPart(text, rewrite.countDropped, "tag past the number of elements dropped", "tags past the number of elements dropped");
  AddPart(text, rewrite.gridDropped, "table row or cell past the table grid dropped",
          "table rows or cells past the table grid dropped");
  AddPart(text, rewrite.lineBreaksBlanked, "preformatted line break past the number of elements written as a blank",
          "preformatted line breaks past the number of elements written as blanks");
  AddPart(text, rewrite.tagsRewritten, "tag written plainly", "tags written plainly");
  AddPart(text, rewrite.endTagsAdded, "end tag added", "end tags added");
  AddPart(text, rewrite.attributesDropped, "attribute dropped", "attributes dropped");
  AddPart(text, rewrite.numbersBounded, "number bounded to the screen", "numbers bounded to the screen");
  AddPart(text, rewrite.picturesDropped, "picture dropped", "pictures dropped");
  AddPart(text, rewrite.referencesMended, "reference to no character mended", "references to no character mended");
  AddPart(text, rewrite.ampersandsMended, "ampersand ending a text written as a reference",
          "ampersands ending a text written as references");
  if (rewrite.cutAtCharacters != 0) {
    if (!text.empty()) text += ", ";
    text += "cut after " + std::to_string(rewrite.cutAtCharacters) + " characters";
  }
  if (text.empty() && rewrite.changed) text = "written plainly";
  return text;
}
