// A failed toolkit assertion is written to standard error, never shown in a dialog that would
// wait for a click.
#include "asserthandler.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

namespace {

TEST(QuietDiagnostics, AssertionsAreWrittenNotShown) {
  InstallQuietDiagnostics();
  testing::internal::CaptureStderr();
  wxFAIL_MSG("the probe window is missing");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Quenlo: assertion"), std::string::npos) << written;
  EXPECT_NE(written.find("the probe window is missing"), std::string::npos) << written;
  wxSetAssertHandler(nullptr);
}

}  // namespace
