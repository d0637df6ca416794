// The probe: a text description of every shown window and its controls, written to a file named by
// the environment variable QUENLO_PROBE whenever it changes, so that test scripts find what to
// click and check without guessing pixels.
//
// One line per window, fields separated by tabs:
//   depth kind id label x y width height enabled focus
// depth 0 is a top-level window, 1 its children and so on; kind is the window's class name; the
// label is the window's label (a text control's value, an HTML window's text, a gauge's value/range, a top-level window's
// title) with backslash, tab and line feed written as \\, \t and \n; the rectangle is in screen
// pixels; enabled and focus are 0 or 1.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <memory>

// The description of every shown top-level window, in creation order.
wxString DescribeShownWindows();

class ControlProbe : public wxEvtHandler {
 public:
  // A probe writing to the file QUENLO_PROBE names, or none when it names none. The app keeps it
  // for as long as it runs.
  static std::unique_ptr<ControlProbe> FromEnvironment();

  explicit ControlProbe(const wxString& path);
  ~ControlProbe() override;

  // Writes the description when it differs from what was written last.
  void Update();

 private:
  void OnIdle(wxIdleEvent& event);

  wxString m_path;
  wxString m_written;
  bool m_hasWritten = false;
};
