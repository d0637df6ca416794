/*
 * Builds the licence screen from the settings: a head page, the licence text read from the
 * settings' file in the language's code page, a foot page, then accept and decline buttons.
 * Accepting hides this screen and opens the destination screen with this one as its parent;
 * declining or closing the window ends the program.
 */
#include "licensedialog.h"

#include "ansitext.h"
#include "appsettings.h"
#include "dirdialog.h"
#include "htmlbutton.h"
#include "licencescreentext.h"
#include "screenids.h"
#include "screenpage.h"

#include "platform/text/wide.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// Pixels left around each page, the text control, and each button.
constexpr int kBorder = 5;

}  // namespace

wxIMPLEMENT_CLASS(LicenseDialog, wxDialog);

LicenseDialog::LicenseDialog(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kScreenStyle, "dialog") {
  const AppSettings& settings = Settings();
  AdoptParentFont(this);
  const wxColour text = GetForegroundColour();
  const wxColour background = GetBackgroundColour();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_upper = CreatePageWindow(this, wxSize(570, 50), settings.App_Head, text, background);
  sizer->Add(m_upper, 0, wxALL, kBorder);
  m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(570, 200),
                          wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
  const std::u16string licence = LicenceScreenText(settings.App_File, settings.Language);
  // The UTF-16 licence reaches the wxString through UTF-8; a file that cannot be read leaves the
  // control empty.
  m_text->SetValue(wxString::FromUTF8(platform::text::ToUtf8(licence)));
  sizer->Add(m_text, 0, wxALL, kBorder);
  m_lower = CreatePageWindow(this, wxSize(570, 50), settings.App_Foot, text, background);
  sizer->Add(m_lower, 0, wxALL, kBorder);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_accept = new HtmlButton(this, kAcceptOrOk, LanguageToWx(settings.App_Button1), wxDefaultPosition,
                            wxDefaultSize, kScreenButtonStyle);
  m_decline = new HtmlButton(this, kDeclineOrCancel, LanguageToWx(settings.App_Button2),
                             wxDefaultPosition, wxDefaultSize, kScreenButtonStyle);
  buttons->Add(m_accept, 0, wxALL, kBorder);
  buttons->Add(m_decline, 0, wxALL, kBorder);
  sizer->Add(buttons, 0, wxALIGN_RIGHT);
  FinishLayout(this, sizer);

  // Enter declines.
  m_decline->SetFocus();
  // Decline is the focused and default button, so a stray key press cannot accept.
  m_decline->SetDefault();

  // Each button is bound by its id, so any other button event on this screen reaches neither
  // handler.
  Bind(wxEVT_BUTTON, &LicenseDialog::OnAccept, this, kAcceptOrOk);
  Bind(wxEVT_BUTTON, &LicenseDialog::OnDecline, this, kDeclineOrCancel);
  Bind(wxEVT_CLOSE_WINDOW, &LicenseDialog::OnClose, this);
  CloseOnEscape(this);
}

void LicenseDialog::OnAccept(wxCommandEvent&) {
  // An accept queued behind the first reaches this screen after it was hidden; the destination
  // screen that the first opened stays the only one.
  if (m_destination) return;
  const AppSettings& settings = Settings();
  // Hidden first, so only the destination screen stays visible; the pointer kept below is what a
  // later queued accept finds set.
  Hide();
  m_destination = new DirDialog(this, LanguageToWx(settings.Nav_Title),
                                LanguageToWx(settings.Nav_CopyProgressTitle));
  m_destination->Show();
}

void LicenseDialog::OnDecline(wxCommandEvent&) { EndProgram(this); }

// Closing the window counts as declining.
void LicenseDialog::OnClose(wxCloseEvent&) { EndProgram(this); }
