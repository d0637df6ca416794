#include "ansitext.h"

#include "platform/text/ansi.h"

wxString AnsiToWx(const CStdStr& text) {
  return wxString::FromUTF8(platform::text::AnsiToUtf8(text));
}

CStdStr WxToAnsi(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return CStdStr(platform::text::Utf8ToAnsi(std::string_view(utf8.data(), utf8.length())));
}
