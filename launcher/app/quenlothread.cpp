#include "quenlothread.h"

#include "appsettings.h"
#include "copyhandoff.h"
#include "debuglog.h"
#include "fileop.h"
#include "installerlaunch.h"
#include "quenfilecopier.h"

#include <ostream>

void QuenloThread::SetParameters(CopyHandOff* handOff, const CStdStr& sourceFolder,
                                 const CStdStr& destinationFolder) {
  m_handOff = handOff;
  m_sourceFolder = sourceFolder;
  m_destinationFolder = destinationFolder;
}

wxThread::ExitCode QuenloThread::Entry() {
  // The settings are read here only; start-up wrote them before any thread existed.
  const AppSettings& settings = Settings();
  QuenFileCopier copier(*m_handOff, settings.Nav_Foot);
  const bool listed = copier.recursivelyCopyAllFiles(m_sourceFolder, m_destinationFolder);
  // The copies are on the disk before anything is started from them.
  FileOp::FlushCopies();

  if (!listed) {
    m_handOff->ReportDone(kRunSourceInvalid, 0);
  } else if (m_handOff->Cancelled()) {
    m_handOff->ReportDone(kRunCancelled, copier.FailedCount());
  } else if (copier.FailedCount() > 0) {
    // An incomplete copy is no place to install from.
    GetDebugLog().Line() << "Quenlo::Copy incomplete, installer not started: "
                         << copier.FailedCount() << " file(s) could not be copied." << std::endl;
    m_handOff->ReportDone(kRunFilesFailed, copier.FailedCount());
  } else if (!m_handOff->BeginInstall()) {
    m_handOff->ReportDone(kRunCancelled, 0);
  } else {
    const CStdStr& installer = settings.InstallPath;
    if (NamesDestination(installer)) {
      StartInstaller(CommandLineWithFolder(installer, m_destinationFolder));
    } else {
      RunInstallerAndWait(installer);
    }
    m_handOff->ReportDone(kRunInstallerStarted, 0);
  }
  return nullptr;
}
