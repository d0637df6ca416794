/*
 * Shows a titled dialog with one Close button, and sends both that button and the close box to
 * closing the owning window rather than this dialog.
 */
#include "standinscreen.h"

#include "htmlbutton.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
constexpr wxWindowID kCloseButton = 5101;
constexpr long kScreenButtonStyle = 0x1404;
}  // namespace

wxIMPLEMENT_CLASS(StandInScreen, wxDialog);

StandInScreen::StandInScreen(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
  // The parent must not be null: its font is taken here and its Close is called later.
  SetFont(parent->GetFont());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, title), 0, wxALL, 20);
  auto* close = new HtmlButton(this, kCloseButton, "Close", wxDefaultPosition, wxDefaultSize,
                               kScreenButtonStyle);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 20);
  SetSizerAndFit(sizer);
  close->SetFocus();
  close->SetDefault();
  Centre(wxBOTH);

  Bind(wxEVT_BUTTON, &StandInScreen::OnCloseParent, this, kCloseButton);
  Bind(wxEVT_CLOSE_WINDOW, &StandInScreen::OnClose, this);
}

void StandInScreen::OnCloseParent(wxCommandEvent&) { GetParent()->Close(); }

// The event is not skipped: the close box closes the owner, as the button does.
void StandInScreen::OnClose(wxCloseEvent&) { GetParent()->Close(); }
