#include "screentexts.h"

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

CStdStr ProgressPageText(const CStdStr& navFoot, const CStdStr& fileName) {
  const size_t at = navFoot.find("%s");
  if (at == CStdStr::npos) return navFoot;
  CStdStr text = navFoot.substr(0, at);
  text += HtmlEscape(fileName);
  text += navFoot.substr(at + 2);
  return text;
}

CStdStr OverwriteQuestionText(const CStdStr& overwriteFile, const CStdStr& fileName) {
  CStdStr text = overwriteFile;
  text += "<br> ";
  text += HtmlEscape(fileName);
  return text;
}
