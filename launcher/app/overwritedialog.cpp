/*
 * Shows the overwrite question as a page window above a row of five buttons, each labelled from
 * the settings. A click ends the dialog with that button's identifier as the end code. Closing the
 * window ends it with the cancel identifier. EndWith is the one way out, so the caller gets the
 * same codes whether the dialog was shown modally or not.
 */
#include "overwritedialog.h"

#include "ansitext.h"
#include "appsettings.h"
#include "htmlbutton.h"
#include "screenids.h"
#include "screenpage.h"
#include "screentexts.h"

#include <wx/sizer.h>

namespace {
constexpr int kBorder = 5;
}  // namespace

wxIMPLEMENT_CLASS(OverWriteDialog, wxDialog);

OverWriteDialog::OverWriteDialog(wxWindow* parent, const wxString& title, const CStdStr& fileName)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kScreenStyle, "dialog") {
  const AppSettings& settings = Settings();
  AdoptParentFont(this);
  const wxColour text = GetForegroundColour();
  const wxColour background = GetBackgroundColour();

  auto makeButton = [this](wxWindowID id, const CStdStr& label) {
    return new HtmlButton(this, id, LanguageToWx(label), wxDefaultPosition, wxDefaultSize,
                          kScreenButtonStyle);
  };
  m_yes = makeButton(kAnswerYes, settings.Yes);
  m_yesToAll = makeButton(kAnswerYesToAll, settings.YesToAll);
  m_no = makeButton(kAnswerNo, settings.No);
  m_noToAll = makeButton(kAnswerNoToAll, settings.NoToAll);
  m_cancel = makeButton(kDeclineOrCancel, settings.Cancel);
  m_question = CreatePageWindow(this, wxSize(570, 50),
                                OverwriteQuestionText(settings.OverwriteFile, fileName), text,
                                background);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Each button is bound by its own identifier, so one handler serves all five and the event's
  // identifier is already the answer.
  for (HtmlButton* button : {m_yes, m_yesToAll, m_no, m_noToAll, m_cancel}) {
    buttons->Add(button, 0, wxALL, kBorder);
    Bind(wxEVT_BUTTON, &OverWriteDialog::OnAnswer, this, button->GetId());
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_question, 0, wxALL, kBorder);
  sizer->Add(buttons, 0);
  FinishLayout(this, sizer);

  // Enter is yes.
  m_yes->SetFocus();
  m_yes->SetDefault();
  Bind(wxEVT_CLOSE_WINDOW, &OverWriteDialog::OnClose, this);
  CloseOnEscape(this);
}

void OverWriteDialog::OnAnswer(wxCommandEvent& event) { EndWith(event.GetId()); }

void OverWriteDialog::OnClose(wxCloseEvent&) { EndWith(kDeclineOrCancel); }

// A modeless dialog has no modal loop to end, so the code is stored for GetReturnCode and the
// dialog is only hidden, not destroyed.
void OverWriteDialog::EndWith(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}
