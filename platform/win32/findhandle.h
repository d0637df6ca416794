// What a find handle points at: each kind of search (wide, ANSI through the drive table) keeps
// its own state behind one FindClose.
#pragma once

namespace platform::win32 {
struct FindHandleState {
    virtual ~FindHandleState() = default;
};

// "*" and "?" with ASCII letters compared case-insensitively, as Windows file names compare.
bool WildcardMatches(const char* pattern, const char* name);
}  // namespace platform::win32
