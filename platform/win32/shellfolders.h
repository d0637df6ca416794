// The shell's special folders the launcher asks for, from the OS-facts profile.
#pragma once

#include "platform/com/hresult.h"

struct HWND__;
using HWND = HWND__*;

constexpr int CSIDL_PERSONAL = 5;

// Only the current user's documents folder (CSIDL_PERSONAL) is known; the path buffer holds
// MAX_PATH characters. FALSE for any other folder.
BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);
