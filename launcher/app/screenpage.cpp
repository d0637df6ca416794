#include "screenpage.h"

#include "ansitext.h"
#include "appsettings.h"
#include "htmlpage.h"
#include "screenids.h"

#include <wx/dialog.h>
#include <wx/sizer.h>

void AdoptParentFont(wxDialog* screen) {
  if (screen->GetParent() != nullptr) screen->SetFont(screen->GetParent()->GetFont());
}

wxHtmlWindow* CreatePageWindow(wxWindow* parent, const wxSize& size, const CStdStr& body,
                               const wxColour& text, const wxColour& background) {
  auto* window = new wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, size, kPageWindowStyle,
                                  "htmlWindow");
  ShowPage(window, body, text, background);
  return window;
}

void ShowPage(wxHtmlWindow* window, const CStdStr& body, const wxColour& text,
              const wxColour& background) {
  window->SetPage(AnsiToWx(BuildHtmlPage(Settings().Language, text, background, body)));
  window->SetBackgroundColour(background);
}

void FinishLayout(wxDialog* screen, wxSizer* sizer) {
  screen->SetSizer(sizer);
  sizer->SetSizeHints(screen);
  screen->Fit();
  screen->Centre(wxBOTH);
}

void CloseOnEscape(wxDialog* screen) {
  screen->Bind(wxEVT_CHAR_HOOK, [screen](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
      screen->Close();
      return;
    }
    event.Skip();
  });
}
