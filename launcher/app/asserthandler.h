// Failed toolkit assertions are written down, never shown: the launcher runs from media where
// nobody can answer an assertion dialog.
#pragma once

// Routes the toolkit's assertions to standard error and the debug log, its log messages to
// standard error.
void InstallQuietDiagnostics();
