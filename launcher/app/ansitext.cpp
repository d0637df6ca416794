#include "ansitext.h"

#include "appsettings.h"
#include "languagetable.h"

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

#include <cstdlib>

wxString AnsiToWx(const CStdStr& text) {
  return wxString::FromUTF8(platform::text::AnsiToUtf8(text));
}

CStdStr WxToAnsi(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return CStdStr(platform::text::Utf8ToAnsi(std::string_view(utf8.data(), utf8.length())));
}

unsigned LanguageCodePage(const CStdStr& language) {
  const CStdStr column = LanguageTable::GetInfo(language, LanguageTable::CodePage);
  // "0" (no ANSI code page) and "-1" (unknown) leave the system's.
  const long codePage = std::strtol(column.c_str(), nullptr, 10);
  return codePage > 0 ? static_cast<unsigned>(codePage) : platform::text::AnsiCodePage();
}

wxString LanguageToWx(const CStdStr& text, const CStdStr& language) {
  std::u16string wide;
  if (!platform::text::AnsiToUtf16(text, LanguageCodePage(language), wide)) return AnsiToWx(text);
  return wxString::FromUTF8(platform::text::ToUtf8(wide));
}

wxString LanguageToWx(const CStdStr& text) { return LanguageToWx(text, Settings().Language); }
