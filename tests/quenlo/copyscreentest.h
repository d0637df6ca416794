// The GUI tests of the copy run's screens: the media's tree "D:\Files" on drives of their own, the
// settings of a copy run that starts nothing after the copy (put back after the test), and a
// frame of its own as the screens' owner.
#pragma once

#include "guitest.h"

#include "../launcher_engine/scopeddrives.h"

#include "appsettings.h"

#include <wx/frame.h>

#include <filesystem>
#include <memory>

class CopyScreenTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    m_drives = std::make_unique<ScopedDrives>();
    m_saved = Settings();
    AppSettings& s = Settings();
    s.Language = "en";
    s.SourceDir = "D:\\Files";
    s.Nav_Foot = "Copying %s";
    // No program named (start-up has logged it): the run ends as after a launch, once the copy
    // is done, and nothing is started.
    s.InstallPath = "";
    m_owner = new wxFrame(nullptr, wxID_ANY, "owner");
  }
  void TearDown() override {
    if (m_drives) {
      Settings() = m_saved;
      m_drives.reset();
    }
    GuiTest::TearDown();
  }

  std::filesystem::path Source() const { return m_drives->D() / "Files"; }

  std::unique_ptr<ScopedDrives> m_drives;
  AppSettings m_saved;
  wxFrame* m_owner = nullptr;
};
