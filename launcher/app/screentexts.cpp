/*
 * Builds page HTML from language texts and file names: a name is decoded from the ANSI code page
 * and written as escaped ASCII plus numeric references, then spliced into a language text.
 */
#include "screentexts.h"

#include "platform/text/ansi.h"

CStdStr HtmlEscape(const CStdStr& text) {
  CStdStr escaped;
  for (const char c : text) {
    switch (c) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

CStdStr FileNameToHtml(const CStdStr& fileName) {
  const std::u16string wide = platform::text::AnsiToUtf16(fileName);
  CStdStr html;
  // Walks UTF-16 units; a high surrogate followed by a low one becomes one code point, e.g. D83D
  // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 128512, written "&#128512;". An unpaired surrogate
  // gets a reference of its own.
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c < 0x80) {
      html += HtmlEscape(CStdStr(1, static_cast<char>(c)));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    html += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
  }
  return html;
}

CStdStr ProgressPageText(const CStdStr& navFoot, const CStdStr& fileName) {
  const size_t at = navFoot.find("%s");
  if (at == CStdStr::npos) return navFoot;
  CStdStr text = navFoot.substr(0, at);
  text += FileNameToHtml(fileName);
  text += navFoot.substr(at + 2);
  return text;
}

CStdStr OverwriteQuestionText(const CStdStr& overwriteFile, const CStdStr& fileName) {
  CStdStr text = overwriteFile;
  text += "<br> ";
  text += FileNameToHtml(fileName);
  return text;
}
