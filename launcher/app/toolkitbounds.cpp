#include "toolkitbounds.h"

#include "debuglog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace {

std::string LowerName(const std::string& html, std::size_t from, std::size_t to) {
  std::string name = html.substr(from, to - from);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Elements that have no content and no end tag.
bool IsVoid(const std::string& name) {
  return IsOneOf(name, {"br", "img", "hr", "meta", "input", "link", "area", "base", "col", "param",
                        "wbr", "embed", "source", "track", "frame", "basefont", "isindex"});
}

// Elements that a new one of their kind ends, looking no further out than the container that
// holds them.
bool EndsItsKind(const std::string& name) {
  return IsOneOf(name, {"p", "li", "dt", "dd", "tr", "td", "th", "option"});
}
bool IsContainer(const std::string& name) {
  return IsOneOf(name, {"table", "ul", "ol", "dl", "select"});
}

// Where the tag that starts at `open` ("<") ends: just after its ">", quoted values skipped; the
// end of the text when it is not closed.
std::size_t TagEnd(const std::string& html, std::size_t open) {
  char quote = 0;
  for (std::size_t i = open + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == ':' || c == '_';
}

}  // namespace

std::string CapHtmlNesting(const std::string& html, int maxDepth) {
  const std::size_t limit = static_cast<std::size_t>(std::max(maxDepth, 0));
  std::string out;
  out.reserve(html.size());
  // The open elements that were kept, outermost first, and those dropped by name: every dropped
  // one was opened with the kept ones at the limit, so it lies inside the innermost kept one and
  // closes with it. A close tag never searches more than the kept ones.
  std::vector<std::string> kept;
  std::map<std::string, std::size_t> dropped;
  // How many of the dropped ones are containers, kept as a count: a page of thousands of distinct
  // names must not be looked through at each tag.
  std::size_t droppedContainers = 0;
  auto closeKeptDownTo = [&](std::size_t index) {
    kept.resize(index);
    dropped.clear();
    droppedContainers = 0;
  };
  std::size_t droppedTags = 0;
  std::size_t position = 0;
  while (position < html.size()) {
    const std::size_t lt = html.find('<', position);
    if (lt == std::string::npos) break;
    out.append(html, position, lt - position);
    const bool closing = lt + 1 < html.size() && html[lt + 1] == '/';
    const std::size_t nameStart = lt + (closing ? 2 : 1);
    std::size_t nameEnd = nameStart;
    while (nameEnd < html.size() && IsNameChar(html[nameEnd])) ++nameEnd;
    if (nameEnd == nameStart || !std::isalpha(static_cast<unsigned char>(html[nameStart]))) {
      // Not a tag ("<" in text, a comment, a declaration): as it stands.
      out += '<';
      position = lt + 1;
      continue;
    }
    const std::size_t end = TagEnd(html, lt);
    const std::string name = LowerName(html, nameStart, nameEnd);
    bool keep = true;
    if (closing) {
      auto open = dropped.find(name);
      if (open != dropped.end()) {
        keep = false;
        if (IsContainer(name)) --droppedContainers;
        if (--open->second == 0) dropped.erase(open);
      } else {
        for (std::size_t index = kept.size(); index > 0; --index) {
          if (kept[index - 1] == name) {
            closeKeptDownTo(index - 1);
            break;
          }
        }
      }
    } else if (!IsVoid(name) && !(html[end - 1] == '>' && html[end - 2] == '/')) {
      const bool insideDroppedContainer = droppedContainers != 0;
      if (EndsItsKind(name) && dropped.count(name) != 0 && !insideDroppedContainer) {
        keep = false;  // ends a dropped one of its kind and takes its place
      } else {
        if (EndsItsKind(name)) {
          for (std::size_t index = kept.size(); index > 0 && !IsContainer(kept[index - 1]); --index) {
            if (kept[index - 1] == name) {
              closeKeptDownTo(index - 1);
              break;
            }
          }
        }
        keep = kept.size() < limit;
        if (keep) {
          kept.push_back(name);
        } else {
          ++dropped[name];
          if (IsContainer(name)) ++droppedContainers;
        }
      }
    }
    if (keep) {
      out.append(html, lt, end - lt);
    } else {
      ++droppedTags;
    }
    position = end;
  }
  if (position < html.size()) out.append(html, position, std::string::npos);
  if (droppedTags != 0) {
    GetDebugLog().Line() << "Quenlo::" << droppedTags << " tags nested deeper than " << maxDepth
                         << " dropped from a page for display." << std::endl;
  }
  return out;
}

wxString BoundButtonLabel(const wxString& label) {
  wxString bounded = label;
  if (bounded.length() > kMaxButtonLabel) {
    bounded.Truncate(kMaxButtonLabel);
    const size_t lt = bounded.rfind('<');
    if (lt != wxString::npos && bounded.find('>', lt) == wxString::npos) bounded.Truncate(lt);
    GetDebugLog().Line() << "Quenlo::Button label of " << label.length() << " characters cut to "
                         << bounded.length() << " for display." << std::endl;
  }
  const std::string utf8 = bounded.utf8_string();
  const std::string capped = CapHtmlNesting(utf8);
  return capped == utf8 ? bounded : wxString::FromUTF8(capped);
}
