// The destination screen: install straight from the media, or copy the media into a chosen folder
// first and install from the copy. Which way comes first depends on the package type.
#pragma once

#include <wx/colour.h>
#include "typeaheadguard.h"

#include <wx/dialog.h>

class HtmlButton;
class wxHtmlWindow;
class wxRadioButton;
class wxTextCtrl;

class DirDialog : public wxDialog {
  wxDECLARE_CLASS(DirDialog);

 public:
  enum PackageType { kPackageApw = 1001, kPackageAdmin = 1002 };
  enum Mode { kInstallFromMedia = 2001, kCopyFirst = 2002 };

  DirDialog(wxWindow* parent, const wxString& title, const wxString& copyProgressTitle);

  PackageType GetPackageType() const { return m_packageType; }
  Mode GetMode() const { return m_mode; }

 private:
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
  void OnInstallRadio(wxCommandEvent& event);
  void OnExtractRadio(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  void EnableFolderControls(bool enable);
  void InstallFromMedia();
  void CopyThenInstall();

  HtmlButton* m_browse;
  HtmlButton* m_ok;
  HtmlButton* m_cancel;
  wxTextCtrl* m_folder;
  wxRadioButton* m_installRadio;
  wxRadioButton* m_copyRadio;
  wxHtmlWindow* m_installTitle;
  wxHtmlWindow* m_copyTitle;
  PackageType m_packageType = kPackageAdmin;
  Mode m_mode = kInstallFromMedia;
  wxColour m_textColour;
  wxColour m_backgroundColour;
  wxString m_copyProgressTitle;
  TypeAheadGuard m_typeAhead{this};
};
