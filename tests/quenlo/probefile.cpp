/*
 * Turns the probe text, one control a line with ten tab-separated fields, into ProbedControl
 * values and finds controls in them. ReadProbe loads a file and hands its text to ParseProbe;
 * FindControl searches the result in order.
 */
#include "probefile.h"

#include <fstream>
#include <sstream>

namespace {

// A backslash before t or n gives a tab or newline, before any other character gives that
// character, so a doubled backslash gives one; a lone backslash at the end is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<ProbedControl> ParseProbe(const std::string& text) {
  std::vector<ProbedControl> controls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    // A line with a trailing tab loses its last, empty field to getline and is skipped here with
    // nine fields.
    if (fields.size() != 10) continue;
    // A field that std::stoi cannot read throws, which drops only this line.
    try {
      ProbedControl c;
      c.depth = std::stoi(fields[0]);
      c.kind = fields[1];
      c.id = std::stoi(fields[2]);
      c.label = Unescape(fields[3]);
      c.x = std::stoi(fields[4]);
      c.y = std::stoi(fields[5]);
      c.width = std::stoi(fields[6]);
      c.height = std::stoi(fields[7]);
      // Only the exact text "1" counts as true; any other value reads as false.
      c.enabled = fields[8] == "1";
      c.focus = fields[9] == "1";
      controls.push_back(c);
    } catch (const std::exception&) {
    }
  }
  return controls;
}

std::vector<ProbedControl> ReadProbe(const std::string& path) {
  std::ifstream file(path);
  // A missing or unreadable file gives no controls rather than an error.
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return ParseProbe(text.str());
}

std::optional<ProbedControl> FindControl(const std::vector<ProbedControl>& controls,
                                         const std::string& kind, int id) {
  for (const ProbedControl& c : controls) {
    // Returns the first match in file order; an id of -2 matches any id.
    if (c.kind == kind && (id == -2 || c.id == id)) return c;
  }
  return std::nullopt;
}
