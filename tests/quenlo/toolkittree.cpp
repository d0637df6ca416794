/*
 * Parses a UTF-8 HTML text with the toolkit's own parser and walks the tag tree it builds,
 * measuring nesting without producing any output. ReadToolkitTree makes a fresh TreeReader per
 * call, whose Read sets up the parser, walks its tags, then releases the parser's state.
 */
#include "toolkittree.h"

#include <wx/html/htmlpars.h>


namespace {

class TreeReader : public wxHtmlParser {
 public:
  ToolkitTree Read(const wxString& text) {
    InitParser(text);
    ToolkitTree tree;
    struct Pending {
      const wxHtmlTag* tag;
      int depth;
      int lists;
    };
    std::vector<Pending> pending;
    // An explicit stack replaces recursion over the tree; top-level tags start at depth 1 and
    // inside no list.
    for (const wxHtmlTag* tag = m_Tags; tag != nullptr; tag = tag->GetNextSibling()) pending.push_back({tag, 1, 0});
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      ++tree.tags;
      const wxString name = at.tag->GetName();
      const int lists = at.lists + (name == "UL" || name == "OL" ? 1 : 0);
      // A tag without an end tag holds nothing, so it adds no level: in <b><br></b> both count as
      // depth 1.
      const int holding = at.tag->HasEnding() ? at.depth : at.depth - 1;
      if (holding > tree.depth) tree.depth = holding;
      if (lists > tree.listDepth) tree.listDepth = lists;
      if (!at.tag->HasEnding()) tree.withoutEnd.push_back(name.utf8_string());
      for (const wxHtmlTag* child = at.tag->GetChildren(); child != nullptr; child = child->GetNextSibling()) {
        pending.push_back({child, at.depth + 1, lists});
      }
    }
    DoneParser();
    return tree;
  }
  wxObject* GetProduct() override { return nullptr; }

 protected:
  void AddText(const wxString&) override {}
};

}  // namespace

ToolkitTree ReadToolkitTree(const std::string& utf8) { return TreeReader().Read(wxString::FromUTF8(utf8)); }
