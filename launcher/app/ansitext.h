// The launcher's narrow texts cross to the Unicode GUI toolkit through a code page: the language
// files' texts (and the screens' texts built from them) through the language's own code page,
// everything else (paths, file names) through the system's ANSI code page.
#pragma once

#include <wx/string.h>

#include "stdstr.h"

wxString AnsiToWx(const CStdStr& text);
CStdStr WxToAnsi(const wxString& text);

// The code page of a language's narrow files (a licence, an ANSI language file): the language
// table's, or the system's ANSI code page when the language has none.
unsigned LanguageCodePage(const CStdStr& language);
// The code page of the texts that the language files gave: that of the strings read when
// `language` is the loaded one (UTF-8 for a UTF-16 language file), else LanguageCodePage.
unsigned LanguageTextCodePage(const CStdStr& language);
// A text of the loaded language (the settings' `Language`) or of `language`, decoded with
// LanguageTextCodePage (the system's ANSI code page when that one cannot be converted).
wxString LanguageToWx(const CStdStr& text);
wxString LanguageToWx(const CStdStr& text, const CStdStr& language);
