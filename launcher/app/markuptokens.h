// The screens' HTML divided into tags and text as the toolkit's HTML parser divides it, so that
// what the rewriter keeps as text is text to the toolkit and what it drops as a tag is a tag:
// - "<" opens a tag whatever follows it ("< 2", "<1>", "<_x>" are tags);
// - a tag's name runs to the first blank or ">", a trailing "/" included ("<b/>" is named "b/");
// - an attribute's name is its first character, whatever it is ("=" too), and what follows up to
//   a blank, "=" or ">";
// - in a start tag, an attribute value that opens with a quote right after "=" (blanks allowed
//   between) runs to the same quote, so a ">" inside it does not end the tag; an end tag ends at
//   its first ">" whatever it holds; a tag without its ">" runs to the end;
// - "<!--" starts a comment that ends at the first ">" after it that follows two dashes or more
//   and then only blanks and dashes ("-->", "-- >"); with none, the four characters alone are
//   skipped and what follows them is read as usual;
// - the content of <script> and <style> is not markup, up to an end tag of the same name followed
//   by a blank or ">", every "</" in it reading as an end tag up to its first ">" (so "</x</script>"
//   ends nothing); without such an end tag the start tag alone counts.
// The toolkit reads the text twice, and the two readings differ in one place:
// - to pair start tags with end tags, it ends every tag at its first ">", quotes or not
//   (MarkupView::Pairing);
// - to lay the text out, it reads a start tag's quoted values whole (MarkupView::Layout), but
//   only up to the end of the element that holds it, as paired, and up to its own end tag: a
//   start tag whose value goes on past there ends there, holding nothing, and what it passed over
//   is not shown (SetLimit).
// Every search ahead remembers where it found nothing, so the whole text is read in linear time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct MarkupAttribute {
  std::size_t begin = 0, end = 0;            // the attribute as written, value and quotes included
  std::size_t nameBegin = 0, nameEnd = 0;
  std::size_t valueBegin = 0, valueEnd = 0;  // inside the quotes
  bool hasValue = false;
  char quote = 0;                            // '"', '\'' or 0 for an unquoted value
};

struct MarkupToken {
  enum class Kind {
    Text,
    StartTag,
    EndTag,
    Comment,     // "<!-- ... -->" (or "-- >"), or a lone "<!--" that opens none
    RawContent,  // <script> or <style> with its content and end tag
  };
  Kind kind = Kind::Text;
  std::size_t begin = 0, end = 0;
  // Tags: the name as written (without the "/" of an end tag or the trailing "/" of a start tag),
  // and in lower case (ASCII letters only, as the names the screens keep are ASCII).
  std::size_t nameBegin = 0, nameEnd = 0;
  std::string name;
  // A start tag whose name ended with "/": the toolkit looks for an end tag named with the "/",
  // which never comes.
  bool selfClosing = false;
  // The tag ran to the end of the text without its ">".
  bool unterminated = false;
  std::vector<MarkupAttribute> attributes;  // start tags
};

enum class MarkupView { Layout, Pairing };

class MarkupTokenizer {
 public:
  explicit MarkupTokenizer(std::string_view text, MarkupView view = MarkupView::Layout)
      : m_text(text), m_view(view) {}

  // The next token; false at the end of the text.
  bool Next(MarkupToken& token);
  // Start tags read from now on end at `limit` at the latest (npos: the end of the text).
  void SetLimit(std::size_t limit) { m_limit = limit; }

 private:
  void ReadTag(std::size_t lt, MarkupToken& token) const;
  // Where the comment that opens at `lt` ends (after its "-->"), or npos without one.
  std::size_t CommentEnd(std::size_t lt);
  // Where the end tag that closes raw content named `name` starts, searching from `from`; npos
  // without one.
  std::size_t RawContentEnd(const std::string& name, std::size_t from);

  std::string_view m_text;
  MarkupView m_view;
  std::size_t m_limit = std::string_view::npos;
  std::size_t m_position = 0;
  // Past these positions the text holds no "-->", no end of <script>, no end of <style>.
  std::size_t m_noCommentEndFrom = std::string_view::npos;
  std::size_t m_noScriptEndFrom = std::string_view::npos;
  std::size_t m_noStyleEndFrom = std::string_view::npos;
};

bool IsMarkupBlank(char c);
std::string LowerAscii(std::string_view text);
