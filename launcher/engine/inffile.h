// A driver INF file: found first (redirected to a component folder named in the registry, ".."
// resolved against the program's folder, else searched in the system's driver source folders),
// then read as an INI file, and its localised string table collected for the installer's language.
#pragma once

#include <map>

#include "inifile.h"

class InfFile : public IniFile {
public:
    InfFile(const CStdStr& path, bool useComponentRegistry);

    // The INF below the component folder that the registry names for its class; an absolute path
    // and every failure answer the path unchanged.
    CStdStr ResolveComponentPath(const CStdStr& infPath);
    // Resolves leading and inner ".." components, then falls back to the folders of "DevicePath"
    // when nothing is at the resolved place.
    CStdStr stripRelativePath(const CStdStr& path);
    // "Strings", then "Strings.<primary language>", then "Strings.<language>" of the language id
    // that the language string "IS_LANG" holds (0 when missing or not a number).
    void LoadLanguageStrings();
    void LoadSectionStrings(const CStdStr& sectionName);

    // Lower-cased key → value of the localised strings.
    const std::map<CStdStr, CStdStr>& GetStrings() const { return strings_; }
    const CStdStr& GetResolvedPath() const { return resolvedPath_; }

private:
    std::map<CStdStr, CStdStr> strings_;
    CStdStr resolvedPath_;
};

// n with "%x", padded on the left with "0" to four digits.
CStdStr FormatHex4(unsigned n);
