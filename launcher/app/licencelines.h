// The licence's lines as the licence screen's text control gets them: the toolkit takes minutes
// over a line of hundreds of thousands of characters, so a longer line than real licences hold is
// broken. Where a line is broken, the debug log says so.
#pragma once

#include <cstddef>

#include <wx/string.h>

// Licence lines longer than this are broken, at the last blank of the line's second half when
// there is one, otherwise right there.
constexpr std::size_t kMaxLicenceLine = 2000;

// The text with every line of more than `maxLine` characters broken by line feeds.
wxString BreakLongLines(const wxString& text, std::size_t maxLine = kMaxLicenceLine);
