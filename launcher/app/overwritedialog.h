// The question whether a file that exists in the destination may be replaced: yes, yes to all,
// no, no to all, cancel. The end code is the answer's identifier; closing is cancel.
#pragma once

#include "stdstr.h"
#include "typeaheadguard.h"

#include <wx/dialog.h>

class HtmlButton;
class wxHtmlWindow;

class OverWriteDialog : public wxDialog {
  wxDECLARE_CLASS(OverWriteDialog);

 public:
  OverWriteDialog(wxWindow* parent, const wxString& title, const CStdStr& fileName);

 private:
  void OnAnswer(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void EndWith(int code);

  HtmlButton* m_yes;
  HtmlButton* m_yesToAll;
  HtmlButton* m_no;
  HtmlButton* m_noToAll;
  HtmlButton* m_cancel;
  wxHtmlWindow* m_question;
  TypeAheadGuard m_typeAhead{this};
};
