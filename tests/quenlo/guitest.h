// In-process GUI tests: one private X server and one wx application per test process, real
// keyboard and mouse input through xdotool (XTEST), and screenshots for review.
#pragma once

#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>
#include <string>
#include <vector>

class wxWindow;

// Starts the X server and the application once per process; false, with the reason, when there is
// no X server to be had.
bool EnsureGuiSession(std::string* reason);
// The display of the session (":N").
const std::string& GuiDisplay();

// Skips the test (one line) when the session cannot start; destroys the test's windows after it.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Processes window-system events, posted events and idle work for `ms` milliseconds.
void PumpEvents(int ms);
// Processes events until `done` answers true or `timeoutMs` passed; answers `done` at the end.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);
// Processes events until what was drawn has reached the X server.
void Settle();

// The X window id of a shown top-level window (found by its title), for xdotool; empty when none.
std::string XWindowOf(wxWindow* topLevel);
// Runs xdotool on the session's display; answers whether it succeeded.
bool Xdotool(const std::vector<std::string>& args);
// Gives the top-level window the keyboard focus of the X server.
bool FocusWindow(wxWindow* topLevel);
// Moves the pointer to a point in screen pixels.
bool MoveMouseTo(const wxPoint& screen);

// Folder for review screenshots (under the build folder).
std::string ScreenshotFolder();
// Saves a PNG screenshot of a rectangle of a display's screen as <folder>/<name>.png.
bool SaveScreenshotOf(const std::string& display, const wxRect& screenRect, const std::string& name);
// Takes a PNG screenshot of a screen rectangle as <folder>/<name>.png and answers it as an image
// (not ok when it failed).
wxImage Screenshot(const wxRect& screenRect, const std::string& name);
