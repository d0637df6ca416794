#include "quenlothread.h"

#include "appsettings.h"
#include "copyhandoff.h"
#include "debuglog.h"
#include "fileop.h"
#include "installerlaunch.h"
#include "quenfilecopier.h"

#include <ostream>
#include <system_error>
#include <vector>

namespace {

// The runs of the threads that were forgotten; each tells when its thread is done.
std::vector<std::shared_ptr<CopyHandOff>>& ForgottenRuns() {
  static std::vector<std::shared_ptr<CopyHandOff>> runs;
  return runs;
}

}  // namespace

QuenloThread::~QuenloThread() { Forget(); }

void QuenloThread::SetParameters(std::shared_ptr<CopyHandOff> handOff, const CStdStr& sourceFolder,
                                 const CStdStr& destinationFolder) {
  m_handOff = std::move(handOff);
  m_sourceFolder = sourceFolder;
  m_destinationFolder = destinationFolder;
}

bool QuenloThread::Run() {
  try {
    // The thread has its own copies: it may outlive this object.
    m_thread = std::thread(&QuenloThread::Entry, m_handOff, m_sourceFolder, m_destinationFolder);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void QuenloThread::Wait() {
  if (m_thread.joinable()) m_thread.join();
}

void QuenloThread::Forget() {
  if (!m_thread.joinable()) return;
  GetDebugLog().Line() << "Quenlo::The copy thread did not end in time; it is left to end by itself."
                       << std::endl;
  ForgottenRuns().push_back(m_handOff);
  m_thread.detach();
}

bool QuenloThread::WaitForForgotten(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto& runs = ForgottenRuns();
  while (!runs.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!runs.back()->WaitUntilDone(std::max(left, std::chrono::milliseconds(0)))) return false;
    runs.pop_back();
  }
  return true;
}

void QuenloThread::Entry(const std::shared_ptr<CopyHandOff>& handOff, const CStdStr& sourceFolder,
                         const CStdStr& destinationFolder) {
  // The settings are read here only; start-up wrote them before any thread existed.
  const AppSettings& settings = Settings();
  QuenFileCopier copier(*handOff, settings.Nav_Foot);
  const bool listed = copier.recursivelyCopyAllFiles(sourceFolder, destinationFolder);
  // The screen shows the last file and the full count while the copies reach the disk and the
  // installer runs.
  handOff->ShowLastProgress();
  // The copies are on the disk before anything is started from them. A cancelled run starts
  // nothing and does not hold its close up: its files reach the disk with the next run's flush,
  // or with the program's own at its end (the system writes them back in any case).
  if (!handOff->Cancelled()) FileOp::FlushCopies();

  if (!listed) {
    handOff->ReportDone(kRunSourceInvalid, 0);
  } else if (handOff->Cancelled()) {
    handOff->ReportDone(kRunCancelled, copier.FailedCount());
  } else if (copier.FailedCount() > 0) {
    // An incomplete copy is no place to install from.
    GetDebugLog().Line() << "Quenlo::Copy incomplete, installer not started: "
                         << copier.FailedCount() << " file(s) could not be copied." << std::endl;
    handOff->ReportDone(kRunFilesFailed, copier.FailedCount());
  } else if (!handOff->BeginInstall()) {
    handOff->ReportDone(kRunCancelled, 0);
  } else {
    const CStdStr& installer = settings.InstallPath;
    const InstallerStart start =
        NamesDestination(installer) ? StartInstaller(installer, destinationFolder, InstallerSource::kCopy)
                                    : RunInstallerAndWait(installer, destinationFolder, InstallerSource::kCopy);
    if (start.Failed()) {
      handOff->ReportDone(kRunInstallerFailed, 0, InstallerNotStartedText(start));
    } else {
      handOff->ReportDone(kRunInstallerStarted, 0);
    }
  }
}
