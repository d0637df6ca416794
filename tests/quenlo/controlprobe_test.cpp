// The probe describes what is on the screen the way test scripts read it.
#include "guitest.h"

#include "controlprobe.h"
#include "htmlbutton.h"

#include <wx/ffile.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// Adds nothing to GuiTest; the test below sets up its own frame.
class ControlProbeTest : public GuiTest {};

// The frame holds an enabled, focused OK button, a disabled Cancel, a two-line text box and a
// hidden button, each of which should show up, or be left out, in the probe's file.
TEST_F(ControlProbeTest, DescribesEveryShownControl) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Probe\tframe", wxPoint(10, 10), wxSize(300, 150));
  auto* panel = new wxPanel(frame);
  auto* ok = new HtmlButton(panel, 5100, "<b>O</b>K", wxPoint(10, 10), wxSize(80, 30), 0x1404);
  auto* cancel = new HtmlButton(panel, 5101, "Cancel", wxPoint(100, 10), wxSize(80, 30), 0x1404);
  new wxTextCtrl(panel, wxID_ANY, "a\nb", wxPoint(10, 60), wxSize(100, 50), wxTE_MULTILINE);
  auto* hidden = new HtmlButton(panel, 5102, "Hidden", wxPoint(200, 10), wxSize(80, 30), 0x1404);
  hidden->Hide();
  cancel->Disable();
  frame->Show();
  Settle();
  FocusWindow(frame);
  ok->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return ok->HasFocus(); }));

  // The first test of a fresh build folder finds no screenshot folder yet.
  std::filesystem::create_directories(ScreenshotFolder());
  const wxString path = wxString::Format("%s/probe_%d.txt", ScreenshotFolder(), getpid());
  // Removing any old file first means the wait below sees only a file the probe wrote.
  std::remove(path.fn_str());
  setenv("QUENLO_PROBE", path.utf8_str(), 1);
  // The probe takes its path from QUENLO_PROBE when it is made, so the variable can be unset at
  // once and still be written to later.
  std::unique_ptr<ControlProbe> probe = ControlProbe::FromEnvironment();
  unsetenv("QUENLO_PROBE");
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wxFileExists(path); }));

  wxString written;
  ASSERT_TRUE(wxFFile(path).ReadAll(&written, wxConvUTF8));
  EXPECT_EQ(written, DescribeShownWindows());
  std::remove(path.fn_str());

  const wxRect okRect = ok->GetScreenRect();
  // Fields are depth, class, id, the label with markup removed ("<b>O</b>K" gives OK), screen x
  // and y, width and height, then two flags. The flags are 1 for the focused, enabled OK and 0 for
  // the disabled Cancel.
  const wxString okLine = wxString::Format("2\tHtmlButton\t5100\tOK\t%d\t%d\t80\t30\t1\t1\n", okRect.x, okRect.y);
  const wxRect cancelRect = cancel->GetScreenRect();
  const wxString cancelLine =
      wxString::Format("2\tHtmlButton\t5101\tCancel\t%d\t%d\t80\t30\t0\t0\n", cancelRect.x, cancelRect.y);
  EXPECT_TRUE(written.StartsWith("0\twxFrame\t")) << written;
  EXPECT_TRUE(written.Contains("\tProbe\\tframe\t")) << "tabs in labels are escaped";
  EXPECT_TRUE(written.Contains(okLine)) << written;
  EXPECT_TRUE(written.Contains(cancelLine)) << written;
  EXPECT_TRUE(written.Contains("2\twxTextCtrl\t")) << written;
  EXPECT_TRUE(written.Contains("\ta\\nb\t")) << "line feeds in values are escaped";
  EXPECT_FALSE(written.Contains("Hidden")) << "hidden controls are left out";

  // A change on the screen rewrites the file.
  cancel->Enable();
  // The file was removed after the first read, so its coming back shows the change to Cancel was
  // written out.
  ASSERT_TRUE(PumpUntil([&] { return wxFileExists(path); }));
  wxString rewritten;
  ASSERT_TRUE(wxFFile(path).ReadAll(&rewritten, wxConvUTF8));
  // Cancel is still listed, but with its changed state, so its old line no longer matches.
  EXPECT_TRUE(rewritten.Contains("\tCancel\t") && !rewritten.Contains(cancelLine));
  std::remove(path.fn_str());
}

}  // namespace
