/*
 * Expands %NAME% environment references at whatever length the system asks for, then turns a
 * result that starts with "/" into its Windows form when a drive maps it.
 */
#include "environmentexpansion.h"

#include <vector>

#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"

bool ExpandEnvironmentText(const CStdStr& text, CStdStr& expanded)
{
    DWORD needed = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    // The environment may change between the two calls; size again until it fits.
    for (;;) {
        // A zero from either call is a failure, and the last error is left as the call set it.
        if (needed == 0) return false;
        std::vector<char> buffer(needed);
        DWORD answer = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), needed);
        if (answer == 0) return false;
        // An answer larger than the buffer is the size now needed, so the loop sizes again with
        // it.
        if (answer <= needed) {
            expanded.assign(buffer.data());
            break;
        }
        needed = answer;
    }
    std::string windows;
    if (!expanded.empty() && expanded[0] == '/' && platform::win32::MapToWindows(expanded, windows)) expanded = windows;
    return true;
}
