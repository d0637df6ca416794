// The launcher's texts in the user's language: one language file (".nls", INI form) chosen from
// those in the media's language folder, then "Common.nls" and "OEM.nls", merged into one
// process-wide string table read by "Section.Key" names (or a key of "Global").
#pragma once

#include "inifile.h"
#include "pathobject.h"
#include "stdstringlist.h"

class NlsFile {
public:
    // The merged strings of the loaded files (key numbering off).
    static IniFile Strings;
    // The loaded language's Windows language id as four hexadecimal digits ("0009", "0404").
    static CStdStr LanguageId;
    // The language names found in the folder by the last InitializeFromFiles.
    static CStdStringList LanguageFiles;

    // Chooses the language (the one given, converted through "LangConv.ini" or from a Windows
    // language number, else the user's locale), then loads the best language file, "Common.nls"
    // and "OEM.nls". True once the three were loaded or tried.
    static bool InitializeFromFiles(const PathObject& folder, CStdStr language);
    // A non-empty language starts a new table and makes it the loaded language.
    static bool LoadFile(const CStdStr& path, const CStdStr& language);
    // The string of "Section.Key" (or of a key of "Global"), with "\n" turned into line feeds and
    // %NAME% and $NAME$ references expanded; empty when missing.
    static CStdStr GetString(const CStdStr& name);
    static CStdStr GetLanguage();
    // The code page of the strings: the loaded language's (LanguageTable::AnsiCodePage), or
    // UTF-8 (65001) when its file is UTF-16 or Unicode texts were asked for, so that no character
    // is lost; the ANSI files read then are converted from the language's code page. The system
    // ANSI code page before any language is loaded.
    static UINT TextCodePage();
    // Keeps the strings of the language files loaded from now on in UTF-8 whatever their files'
    // encoding: a UTF-16 "Setup.ini" asks for it, as its texts are joined with them.
    static void SetUnicodeTexts(bool unicode);

    // The wanted language, a language of its group, or the same with its region dropped, when
    // available; empty otherwise.
    static CStdStr BestMatch(const CStdStringList& available, const CStdStr& wanted);
    // BestMatch, else "en", else the first available language.
    static CStdStr BestLanguage(const CStdStringList& available, const CStdStr& wanted);

private:
    static CStdStr language_;
    static UINT textCodePage_;
    static bool unicodeTexts_;
};
