#include "screenpage.h"

#include "ansitext.h"
#include "appsettings.h"
#include "htmlpage.h"
#include "screenids.h"
#include "screenmarkup.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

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
  // The page is in the language's code page, as its charset says; the toolkit reads a Unicode
  // page and ignores that charset, so the body is decoded here, and rewritten into the shape the
  // toolkit lays out quickly. The rest of the page is ASCII.
  const CStdStr& language = Settings().Language;
  const std::string shown =
      MarkupForToolkit(LanguageToWx(body, language).utf8_string(), PageTextLimits(), "A page text", window);
  window->SetPage(wxString::FromUTF8(BuildHtmlPage(language, text, background, shown)));
  window->SetBackgroundColour(background);
}

void FinishLayout(wxDialog* screen, wxSizer* sizer) {
  screen->SetSizer(sizer);
  FitAndCentre(screen);
}

void FitAndCentre(wxDialog* screen) {
  screen->GetSizer()->SetSizeHints(screen);
  screen->Fit();
  // On the screen, not on the parent: the owner of the first screens is a hidden frame.
  screen->CentreOnScreen(wxBOTH);
}

void LetScreenChangesReachTheDisplay() {
  // Only the window system's own work (maps, unmaps, paints) runs here, no input or posted
  // events, so no handler is entered again; handing the work to the toolkit flushes it out.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
}

void EndProgram(wxDialog* screen) {
  for (wxWindow* top : wxTopLevelWindows) top->Disable();
  screen->GetParent()->Close();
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
