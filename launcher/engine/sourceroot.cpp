/*
 * Finds the installation media root by trying sources in a fixed order and stopping at the first
 * that yields a folder. A folder qualifies when install\config\product.ini lies below it. Registry
 * candidates must also have a Prefix value equal to the wanted prefix, while the folder above the
 * program needs only the file. Each registry folder is climbed toward its drive root. The last
 * fallbacks probe Program Files for a co-installer DLL and the CD-ROM drives for the marker.
 */
#include "sourceroot.h"

#include <vector>

#include "debuglog.h"
#include "environmentexpansion.h"
#include "inffile.h"
#include "osinfo.h"
#include "platform/text/dbcs.h"
#include "fileop.h"
#include "registry.h"
#include "stringtokenizer.h"
#include "systempath.h"

namespace {

// Only the folder's directory part is copied, so any file name in folder is dropped.
PathObject MarkerBelow(const PathObject& folder)
{
    PathObject marker;
    marker.SetDirectory(folder.GetDirectory());
    marker.AppendDirectory("install\\config");
    marker.SetFileName("product.ini");
    return marker;
}

// The marker's product prefix equals the wanted one (ignoring case); an empty wanted prefix
// needs a "Prefix" key that is present and empty.
bool PrefixMatches(const PathObject& marker, const CStdStr& prefix)
{
    InfFile product(marker.GetPath(), false);
    IniSection* data = product.FindSection("CoinstallerData");
    // Without a CoinstallerData section, or when its iteration cannot be reset, the marker does
    // not match.
    if (data == nullptr || !data->ResetIteration()) return false;
    CStdStr value;
    return data->GetValue("Prefix", value) && value.CompareNoCase(prefix.c_str()) == 0;
}

}  // namespace

CStdStr checkSourceFromRegistry(const CStdStr& key, const CStdStr& valueName, const CStdStr& prefix)
{
    Registry registry;
    RegistryValue value;
    // A missing value gives empty; value types other than the three string kinds leave the list
    // empty and also give empty.
    if (!registry.ReadValue("HKLM", key, valueName, value)) return CStdStr();
    std::vector<CStdStr> entries;
    if (value.type == kRegString || value.type == kRegExpandString)
        StringTokenizer(value.text, ';', StringTokenizer::kTrimLeading).Split(entries);
    else if (value.type == kRegMultiString)
        entries = value.strings;

    for (CStdStr entry : entries) {
        if (entry.Find("%") >= 0) {
            CStdStr expanded;
            // One failed expansion ends the whole search with an empty result, so later entries
            // are never tried.
            if (!ExpandEnvironmentText(entry, expanded)) {
                LogRecord(1210, ".\\SystemPath", "checkSourceFromRegistry", kLogError,
                          "ExpandEnvironmentStrings failed and returned %d", GetLastError());
                return CStdStr();
            }
            entry = expanded;
        }
        if (!platform::text::EndsWithAnsiChar(entry, '\\')) entry += "\\";
        PathObject folder(entry);
        for (;;) {
            PathObject marker = MarkerBelow(folder);
            // The first marker found on the way up decides this entry: a prefix mismatch abandons
            // the entry instead of climbing further, and the next entry is tried.
            if (FileOp::PathExists(marker)) {
                if (PrefixMatches(marker, prefix)) return folder.GetDirectory();
                break;
            }
            PathObject parent = folder.GetParent();
            // At a drive root the parent equals the folder itself, which ends the climb.
            if (parent.GetDirectory() == folder.GetDirectory()) break;
            folder = parent;
        }
    }
    return CStdStr();
}

CStdStr FindSourceRoot(const CStdStr& infPath, const CStdStr& prefix)
{
    SystemPath media(kPathMediaRoot);
    // Here only the marker's presence is checked, not its prefix.
    if (FileOp::PathExists(MarkerBelow(media))) return media.GetDirectory();
    CStdStr root = checkSourceFromRegistry("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "Installation Sources", prefix);
    if (root.empty()) root = checkSourceFromRegistry("Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", prefix);
    if (root.empty()) root = checkSourceFromRegistry("Software\\Vorn\\PrinterKV", prefix, prefix);
    if (root.empty()) root = checkSourceFromRegistry("Software\\BrondalInkjet\\PrinterKV", prefix, prefix);
    if (root.empty()) root = FindCoInstallerFolder(infPath);
    if (root.empty()) root = FindProductCdDrive();
    return root;
}

CStdStr FindCoInstallerFolder(const CStdStr& infPath)
{
    if (infPath.empty()) return CStdStr();
    InfFile inf(infPath, true);
    IniSection* files = inf.FindSection("CoInstallers_Files");
    CStdStr firstKey, firstValue;
    if (files == nullptr || !files->ResetIteration() || !files->GetCurrentValue(firstKey, firstValue)) return CStdStr();
    // The first key's first four characters, or fewer when it is shorter, form the prefix; a key
    // starting BXab gives BXab.
    CStdStr prefix = firstKey.Left(4);

    const char* pattern = "%s\\*";
    // The prefixes BX and VN narrow the search to vendor-named folders; any other prefix searches
    // every folder.
    if (prefix.Left(2).CompareNoCase("BX") == 0) pattern = "%s\\Brondal*";
    else if (prefix.Left(2).CompareNoCase("VN") == 0) pattern = "%s\\Vorn*";
    CStdStr search;
    search.Format(pattern, SystemPath(kPathProgramFiles).GetDirectory());

    // The architecture folder follows the OS, so a 64-bit system with prefix BXab probes only
    // <folder>\Install\x64\BXabsoft.dll.
    const char* dllPattern = OSInfo().Is64Bit() ? "%s\\Install\\x64\\%ssoft.dll" : "%s\\Install\\x86\\%ssoft.dll";
    for (DirIterator matches{PathObject(search)}; matches.IsValid(); matches.Next()) {
        if (matches.IsDots() || !(matches.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        CStdStr folder = matches.GetEntry().GetPath();
        CStdStr dll;
        dll.Format(dllPattern, folder, prefix);
        if (FileOp::PathExists(PathObject(dll))) return folder;
    }
    return CStdStr();
}

CStdStr FindProductCdDrive()
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        CStdStr root;
        root.Format("%c:\\", letter);
        // Only CD-ROM drives are probed, and the marker is looked for at the drive root.
        if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) continue;
        CStdStr marker;
        marker.Format("%s%s", root, kMediaMarker);
        if (FileOp::PathExists(PathObject(marker))) return root.Left(2);
    }
    return CStdStr();
}
