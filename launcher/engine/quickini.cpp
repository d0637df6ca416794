/*
 * Reads one key's value from an INI-style text file in a single pass over its lines, returning at
 * the first match. Blank lines and lines starting with '#' or ';' are skipped. A bracketed line
 * sets the current section. Any other line counts only inside the requested section (compared
 * without case), and SplitNameValue splits it into name and value.
 */
#include "debuglog.h"
#include "fileop.h"
#include "inifile.h"
#include "textfile.h"

namespace {
const char* const kQuickIniSource = ".\\QuickIni";
}

bool QuickReadIniString(const CStdStr& path, const CStdStr& section, const CStdStr& key, CStdStr& value)
{
    constexpr const char* kFunction = "QuickReadIniString";
    if (path.empty() || section.empty() || key.empty()) return false;
    // The value is emptied only after the argument check, so a call refused for an empty argument
    // leaves it untouched.
    value.clear();
    if (!FileOp::PathExists(PathObject(path))) {
        LogRecord(29, kQuickIniSource, kFunction, kLogDetail, "File %s does not exist.", path);
        return false;
    }
    TextFile file;
    if (!file.Open(path, TextFile::kRead, TextFile::kAutomatic)) {
        LogRecord(36, kQuickIniSource, kFunction, kLogError, "could not open file %s for reading.", path);
        return false;
    }
    CStdStr current;
    CStdStr line;
    while (file.ReadString(line)) {
        line.Trim();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Unlike the full reader, the name keeps the blanks inside the brackets.
            current = line.Mid(1, static_cast<int>(line.size()) - 2);
            continue;
        }
        if (current.CompareNoCase(section.c_str()) != 0) continue;
        CStdStr name, found;
        if (SplitNameValue(line, name, found) && name.CompareNoCase(key.c_str()) == 0) {
            value = found;
            return true;
        }
    }
    return false;
}
