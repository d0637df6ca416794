/*
 * Narrow text reaches the toolkit by way of UTF-8: the platform helpers convert from a code page
 * to UTF-8 or UTF-16, then wxString::FromUTF8 builds the string. The way back takes the toolkit's
 * UTF-8 bytes down to the ANSI code page.
 */
#include "ansitext.h"

#include "appsettings.h"
#include "languagetable.h"
#include "nlsfile.h"

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

wxString AnsiToWx(const CStdStr& text) {
  return wxString::FromUTF8(platform::text::AnsiToUtf8(text));
}

CStdStr WxToAnsi(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return CStdStr(platform::text::Utf8ToAnsi(std::string_view(utf8.data(), utf8.length())));
}

unsigned LanguageCodePage(const CStdStr& language) { return LanguageTable::AnsiCodePage(language); }

unsigned LanguageTextCodePage(const CStdStr& language) {
  const CStdStr loaded = NlsFile::GetLanguage();
  // The name is compared without regard to case, and an empty loaded name never matches, so only
  // the language actually loaded gets NlsFile's own code page.
  if (!loaded.empty() && loaded.CompareNoCase(language.c_str()) == 0) return NlsFile::TextCodePage();
  return LanguageCodePage(language);
}

wxString LanguageToWx(const CStdStr& text, const CStdStr& language) {
  std::u16string wide;
  // A failed conversion falls back to the ANSI code page path.
  if (!platform::text::AnsiToUtf16(text, LanguageTextCodePage(language), wide)) return AnsiToWx(text);
  return wxString::FromUTF8(platform::text::ToUtf8(wide));
}

wxString LanguageToWx(const CStdStr& text) { return LanguageToWx(text, Settings().Language); }
