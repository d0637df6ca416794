// Opens a link target from a label or page with the desktop's default handler.
#pragma once

#include <wx/string.h>

// Web and mail addresses go to the default browser or mail program; a local document goes to
// the application the desktop associates with it. Programs (executable files, desktop entries)
// are never started. Answers whether the target was handed over.
bool OpenWithDesktop(const wxString& target);

// Whether OpenWithDesktop would hand the target over (without doing it).
bool IsOpenableTarget(const wxString& target);
