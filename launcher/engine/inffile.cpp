/*
 * Finds and loads a driver INF: the constructor runs component redirection, then ".." resolution
 * with the DevicePath search, then Read, then the string merge. Each step works on the path the
 * previous one produced. The helpers in the anonymous namespace walk paths by ANSI character, so
 * the trailing byte of a double-byte character never counts as a separator.
 */
#include "inffile.h"

#include <cstdio>
#include <vector>

#include "debuglog.h"
#include "environmentexpansion.h"
#include "nlsfile.h"
#include "platform/text/dbcs.h"
#include "fileop.h"
#include "registry.h"
#include "stringtokenizer.h"
#include "systempath.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position of the first ".." that is a whole path component, -1 when none. Components start
// after a separator of its own: the second byte of a double-byte character is none.
int FindParentComponent(const CStdStr& path)
{
    const UINT codePage = platform::text::AnsiCodePage();
    bool startsComponent = true;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = platform::text::AnsiCharLength(path, at, codePage);
        // The ".." must reach the end of the path or a separator, so "..x" or "..." at this
        // position is no match.
        const bool endsComponent = at + 2 == path.size() || (at + 2 < path.size() && IsSeparator(path[at + 2]));
        if (startsComponent && path.compare(at, 2, "..") == 0 && endsComponent) return static_cast<int>(at);
        // Only a one-byte separator starts the next component, e.g. "a\..\b" answers 2.
        startsComponent = length == 1 && IsSeparator(path[at]);
        at += length;
    }
    return -1;
}

bool StartsWithParent(const CStdStr& rest) { return rest.size() >= 2 && rest[0] == '.' && rest[1] == '.' && (rest.size() == 2 || IsSeparator(rest[2])); }

bool IsAbsolute(const CStdStr& path) { return (path.size() >= 2 && path[1] == ':') || (!path.empty() && IsSeparator(path[0])); }

}  // namespace

CStdStr FormatHex4(unsigned n)
{
    CStdStr text;
    text.Format("%x", n);
    while (text.size() < 4) text.insert(text.begin(), '0');
    return text;
}

InfFile::InfFile(const CStdStr& path, bool useComponentRegistry) : IniFile(false)
{
    CStdStr p = path;
    if (!p.empty() && useComponentRegistry) p = ResolveComponentPath(p);
    p = stripRelativePath(p);
    resolvedPath_ = p;
    Read(p, false);
    LoadLanguageStrings();
}

CStdStr InfFile::ResolveComponentPath(const CStdStr& infPath)
{
    CStdStr key = NlsFile::GetString("WEB_UPDATE.ComponentsRegistry");
    IniFile inf(false);
    inf.Read(infPath, false);
    CStdStr infClass = inf.GetValue("Version", "Class");
    // The registry value is chosen by the INF's [Version] Class via CompareStringsNoCase; other
    // classes use "Drivers", which is also read as the fallback when the class-specific value is
    // missing.
    const char* valueName = "Drivers";
    if (CompareStringsNoCase(infClass.c_str(), "Printer") == 0) valueName = "Drivers_Printer";
    else if (CompareStringsNoCase(infClass.c_str(), "Image") == 0) valueName = "Drivers_Scanner";
    // A path with its own drive or root names its place already.
    if (key.empty() || IsAbsolute(infPath)) return infPath;

    Registry registry;
    RegistryValue value;
    if (!registry.ReadValue("HKLM", key, valueName, value) && !registry.ReadValue("HKLM", key, "Drivers", value)) return infPath;
    CStdStr base = value.text;
    if (!platform::text::EndsWithAnsiChar(base, '\\')) base += "\\";
    PathObject path(base);
    path.AppendDirectory("install\\x86");
    path.SetFileName(infPath);
    return path.GetPath();
}

CStdStr InfFile::stripRelativePath(const CStdStr& path)
{
    CStdStr result = path;
    int d = FindParentComponent(path);
    if (d >= 0) {
        PathObject base = SystemPath(kPathProgram);
        CStdStr rest = path;
        // With d at 0 the base is the program folder; otherwise it is the text before the "..",
        // e.g. "C:\a\b\..\x.inf" gives base "C:\a\b\" and rest "..\x.inf".
        if (d > 0) {
            base.Set(path.Left(d));
            rest = path.Mid(d);
        }
        // Each leading "..\" drops three characters of rest and takes one GetParent of base; only
        // ".." at the start of rest is consumed.
        while (StartsWithParent(rest)) {
            rest = rest.Mid(3);
            base = base.GetParent();
        }
        CStdStr folder = base.GetPath();
        result = folder + (platform::text::EndsWithAnsiChar(folder, '\\') ? "" : "\\") + rest;
    }

    PathObject found(result);
    // This runs for every path, with or without "..". Each DevicePath entry is
    // environment-expanded and given the file's name, and entries that fail to expand are skipped.
    // The first existing candidate wins; with none, the unfound path is answered.
    if (!FileOp::PathExists(found)) {
        LogRecord(1506, ".\\IniFile", "InfFile::stripRelativePath", kLogError,
                  "Driver files were not found at the installer location <%s>", result);
        Registry registry;
        CStdStr devicePath = registry.ReadString("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath");
        StringTokenizer folders(devicePath, ';', StringTokenizer::kQuotes | StringTokenizer::kTrimLeading);
        CStdStr folder;
        while (folders.NextToken(folder)) {
            CStdStr expanded;
            if (!ExpandEnvironmentText(folder, expanded)) continue;
            PathObject candidate(found);
            candidate.SetDirectory(expanded);
            if (FileOp::PathExists(candidate)) {
                result = candidate.GetPath();
                break;
            }
        }
    }
    return result;
}

void InfFile::LoadLanguageStrings()
{
    unsigned id = 0;
    if (std::sscanf(NlsFile::GetString("IS_LANG").c_str(), "%u", &id) != 1) id = 0;
    LoadSectionStrings("Strings");
    // The low ten bits of the id are its primary language, e.g. 0x0409 loads "Strings",
    // "Strings.0009", then "Strings.0409"; later sections overwrite earlier keys, so the most
    // specific wins.
    LoadSectionStrings("Strings." + FormatHex4(id & 0x3FF));
    LoadSectionStrings("Strings." + FormatHex4(id));
}

void InfFile::LoadSectionStrings(const CStdStr& sectionName)
{
    IniSection* section = FindSection(sectionName);
    if (section == nullptr) return;
    CStdStr name, value;
    for (section->ResetIteration(); section->GetCurrentValue(name, value); section->Next()) {
        strings_[name.MakeLower()] = value;
    }
}
