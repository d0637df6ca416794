// The launcher's narrow texts cross to the Unicode GUI toolkit through a code page: the language
// files' texts (and the screens' texts built from them) through the language's own code page,
// everything else (paths, file names) through the system's ANSI code page.
#pragma once

#include <wx/string.h>

#include "stdstr.h"

wxString AnsiToWx(const CStdStr& text);
CStdStr WxToAnsi(const wxString& text);

// The code page of a language's texts: the language table's, or the system's ANSI code page when
// the language has none (or one that cannot be converted).
unsigned LanguageCodePage(const CStdStr& language);
// A text of the loaded language (the settings' `Language`), decoded with its code page.
wxString LanguageToWx(const CStdStr& text);
wxString LanguageToWx(const CStdStr& text, const CStdStr& language);
