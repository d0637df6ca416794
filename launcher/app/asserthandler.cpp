#include "asserthandler.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>

namespace {

void WriteAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
  std::fprintf(stderr, "Quenlo: assertion \"%s\" failed in %s at %s:%d: %s\n",
               static_cast<const char*>(condition.utf8_str()),
               static_cast<const char*>(function.utf8_str()),
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(message.utf8_str()));
  std::fflush(stderr);
}

}  // namespace

void InstallQuietDiagnostics() {
  wxSetAssertHandler(&WriteAssert);
  delete wxLog::SetActiveTarget(new wxLogStderr);
}
