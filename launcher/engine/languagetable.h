// Per-language facts of the languages the launcher can be shown in: English name, ISO code (a
// few with their region), Windows language id ("0x" and hexadecimal), classic Mac OS language
// code ("-1" for none) and Windows ANSI code page ("0" for none, "-1" when unknown).
#pragma once

#include "platform/com/types.h"
#include "stdstr.h"

class LanguageTable {
public:
    static constexpr int kColumns = 5;
    static constexpr int kRows = 114;
    enum Column { Language = 0, IsoCode = 1, WinCode = 2, MacCode = 3, CodePage = 4 };

    // The column's text of the first row whose ISO code equals code (ignoring case), else of the
    // first row whose ISO code is code's first two letters ("fr_CA" finds French); empty when
    // none matches or the column is out of range.
    static CStdStr GetInfo(const CStdStr& code, int column);
    // The code page of the language's narrow texts: its "CodePage", or the system ANSI code page
    // when it has none ("0"), it is unknown ("-1") or the language is not in the table.
    static UINT AnsiCodePage(const CStdStr& code);
    // Row 0 is the header; rows 1 to kRows the languages.
    static const char* Cell(int row, int column);
};
