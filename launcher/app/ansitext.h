// The launcher's narrow texts cross to the Unicode GUI toolkit through the ANSI code page.
#pragma once

#include <wx/string.h>

#include "stdstr.h"

wxString AnsiToWx(const CStdStr& text);
CStdStr WxToAnsi(const wxString& text);
