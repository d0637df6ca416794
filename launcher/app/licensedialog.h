// The licence screen: the licence text between two pages, accept and decline. Accepting opens the
// destination screen; declining or closing ends the program.
#pragma once

#include "typeaheadguard.h"

#include <wx/dialog.h>

class DirDialog;
class HtmlButton;
class wxHtmlWindow;
class wxTextCtrl;

class LicenseDialog : public wxDialog {
  wxDECLARE_CLASS(LicenseDialog);

 public:
  LicenseDialog(wxWindow* parent, const wxString& title);

 private:
  void OnAccept(wxCommandEvent& event);
  void OnDecline(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  HtmlButton* m_accept;
  HtmlButton* m_decline;
  wxTextCtrl* m_text;
  wxHtmlWindow* m_upper;
  wxHtmlWindow* m_lower;
  // The destination screen that accepting opened (owned by this screen); none before.
  DirDialog* m_destination = nullptr;
  TypeAheadGuard m_typeAhead{this};
};
