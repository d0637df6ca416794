// The first screen until the licence and destination screens exist: a dialog owned by the hidden
// main frame with one button that ends the program.
#pragma once

#include <wx/dialog.h>

class StandInScreen : public wxDialog {
  wxDECLARE_CLASS(StandInScreen);

 public:
  StandInScreen(wxWindow* parent, const wxString& title);

 private:
  void OnCloseParent(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
};
