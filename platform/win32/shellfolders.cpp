/*
 * Answers the documents folder from the OS-facts profile for the shell folder query.
 */
#include "platform/win32/shellfolders.h"

#include <cstring>
#include <string>

#include "platform/win32/osprofile.h"

BOOL SHGetSpecialFolderPathA(HWND, LPSTR lpszPath, int csidl, BOOL)
{
    if (lpszPath == nullptr || csidl != CSIDL_PERSONAL) return FALSE;
    std::string folder = platform::win32::Profile().documentsFolder;
    // A path of MAX_PATH characters or more leaves no room for the terminator.
    if (folder.size() >= MAX_PATH) return FALSE;
    std::memcpy(lpszPath, folder.c_str(), folder.size() + 1);
    return TRUE;
}
