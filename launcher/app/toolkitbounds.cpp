#include "toolkitbounds.h"

#include "debuglog.h"
#include "screenmarkup.h"

#include <string>

wxString BreakLongLines(const wxString& text, std::size_t maxLine) {
  if (maxLine == 0) return text;
  const std::wstring in = text.ToStdWstring();
  std::wstring out;
  out.reserve(in.size() + in.size() / maxLine + 1);
  std::size_t lineStart = 0;  // in `out`
  std::size_t broken = 0;
  for (const wchar_t c : in) {
    if (c == L'\n') {
      out += c;
      lineStart = out.size();
      continue;
    }
    if (out.size() - lineStart >= maxLine) {
      std::size_t blank = out.size();
      while (blank > lineStart + maxLine / 2 && out[blank - 1] != L' ' && out[blank - 1] != L'\t') --blank;
      if (blank > lineStart + maxLine / 2) {
        out[blank - 1] = L'\n';
        lineStart = blank;
      } else {
        out += L'\n';
        lineStart = out.size();
      }
      ++broken;
    }
    out += c;
  }
  if (broken == 0) return text;
  GetDebugLog().Line() << "Quenlo::Licence lines longer than " << maxLine << " characters broken in "
                       << broken << " places for display." << std::endl;
  return wxString(out);
}

wxString BoundButtonLabel(const wxString& label) {
  const std::string text = label.utf8_string();
  const std::string shown = MarkupForToolkit(text, ButtonLabelLimits(), "A button label");
  return shown == text ? label : wxString::FromUTF8(shown);
}
