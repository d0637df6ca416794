// The copy thread: copies the source tree into the destination and then starts the installer
// from the copy. Joinable: the screen that started it always waits for its end, and it is never
// killed. It reports to the screen only through the hand-off.
#pragma once

#include "stdstr.h"

#include <wx/thread.h>

class CopyHandOff;

class QuenloThread : public wxThread {
 public:
  QuenloThread() : wxThread(wxTHREAD_JOINABLE) {}

  void SetParameters(CopyHandOff* handOff, const CStdStr& sourceFolder,
                     const CStdStr& destinationFolder);

 protected:
  ExitCode Entry() override;

 private:
  CopyHandOff* m_handOff = nullptr;
  CStdStr m_sourceFolder;
  CStdStr m_destinationFolder;
};
