// What every launcher screen shares: the parent's font, the dialog's own colours, page windows
// built from the page template, and the final layout.
#pragma once

#include "stdstr.h"

#include <wx/colour.h>
#include <wx/html/htmlwin.h>

class wxDialog;
class wxSizer;

// Takes the parent's font; the screen's text and background colours are then its own.
void AdoptParentFont(wxDialog* screen);

// A page window of the given size showing `body` in the page template.
wxHtmlWindow* CreatePageWindow(wxWindow* parent, const wxSize& size, const CStdStr& body,
                               const wxColour& text, const wxColour& background);
void ShowPage(wxHtmlWindow* window, const CStdStr& body, const wxColour& text,
              const wxColour& background);

// Escape asks the screen to close, as its close box does (there is no cancel button to press).
void CloseOnEscape(wxDialog* screen);

// Sets the sizer, the size hints and the fitting size, and centres the screen on the screen.
void FinishLayout(wxDialog* screen, wxSizer* sizer);
// Sets the size hints and the fitting size from the screen's sizer again and centres it, after
// controls were shown or hidden.
void FitAndCentre(wxDialog* screen);

// Lets shows, hides and paints reach the display before the GUI thread blocks.
void LetScreenChangesReachTheDisplay();

// Ends the program from a screen: its owner closes, and the owner's windows go when the toolkit
// is next idle. Every window stops taking input first, so an Enter or a click queued behind the
// end starts nothing: a copy started then would run its screen's modal loop (a window on the
// stack) inside a window that the end destroys under it.
void EndProgram(wxDialog* screen);
