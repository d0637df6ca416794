/*
 * Swaps the toolkit's assertion handler for one that writes each failed assertion as a single
 * UTF-8 line to standard error and to the debug log, and moves its log messages to standard error.
 */
#include "asserthandler.h"

#include "debuglog.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>
#include <ostream>

namespace {

void WriteAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
  const wxString text = wxString::Format("Quenlo: assertion \"%s\" failed in %s at %s:%d: %s", condition,
                                         function, file, line, message);
  const wxScopedCharBuffer utf8 = text.utf8_str();
  std::fprintf(stderr, "%s\n", utf8.data());
  std::fflush(stderr);
  GetDebugLog().Line() << utf8.data() << std::endl;
}

}  // namespace

void InstallQuietDiagnostics() {
  wxSetAssertHandler(&WriteAssert);
  // SetActiveTarget returns the previous target, which is deleted here.
  delete wxLog::SetActiveTarget(new wxLogStderr);
}
