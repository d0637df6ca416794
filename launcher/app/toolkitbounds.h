// Bounds on the media's texts before the toolkit lays them out. The toolkit makes a screen wider
// than any display for a label of a megabyte; texts of real media stay far inside every bound and
// pass unchanged. Where a bound changes a text, the debug log says so.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

// Characters of a button label's HTML; a longer one is cut, never inside a tag or a reference.
constexpr std::size_t kMaxButtonLabel = 1000;
// A button is never wider or taller than this, in pixels: a label that needs more wraps at its
// blanks and what still does not fit is clipped, so the screen's buttons stay on the display.
constexpr int kMaxButtonWidth = 300;
constexpr int kMaxButtonHeight = 200;

// A button label within kMaxButtonLabel characters, in the shape the toolkit lays out quickly
// (screenmarkup.h).
wxString BoundButtonLabel(const wxString& label);
