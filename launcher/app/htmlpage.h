// The HTML pages of the launcher's screens: one template, the page's character set chosen from the
// language name, and colours as HTML attribute values.
#pragma once

#include <wx/colour.h>
#include <wx/fontenc.h>

#include "stdstr.h"

// The page for a body: charset of the language, text and background colour, the body as given (a
// % in it stays as it is).
CStdStr BuildHtmlPage(const CStdStr& language, const wxColour& text, const wxColour& background,
                      const CStdStr& body);

// The page charset for a language name ("ja_JP", "zh_TW", ...), by its first two letters or, for
// the two traditional Chinese variants, the whole name; letter case does not matter.
CStdStr LanguageToCharset(const CStdStr& language);

// The font encoding for a language name, by the same rules.
wxFontEncoding LanguageToFontEncoding(const CStdStr& language);

// A colour as a quoted HTML value: "#rrggbb" with the quote characters.
CStdStr ColourToHtml(const wxColour& colour);

// Two lower-case hexadecimal digits for 0 to 255; the empty string for anything else.
CStdStr ByteToHex(int value);
