// Bounds on the media's texts before the toolkit lays them out. The toolkit takes minutes over a
// page nested thousands of tags deep, and makes a screen wider than any display for a label of a
// megabyte; texts of real media stay far inside every bound and pass unchanged. Where a bound
// changes a text, the debug log says so.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

// How deep the elements of a page text or a button label may nest; tags opened deeper are
// dropped with their end tags, their text stays.
constexpr int kMaxHtmlNesting = 64;
// Characters of a button label's HTML; a longer one is cut, before a tag that the cut would split.
constexpr std::size_t kMaxButtonLabel = 1000;
// A button is never wider or taller than this, in pixels: a label that needs more wraps at its
// blanks and what still does not fit is clipped, so the screen's buttons stay on the display.
constexpr int kMaxButtonWidth = 300;
constexpr int kMaxButtonHeight = 200;

// HTML (bytes of any ASCII-compatible code page) with the elements opened more than `maxDepth`
// deep dropped. Void elements (<br>, <img>, ...) and "<x/>" do not nest; an end tag closes its
// element and every element opened inside it; a <p>, <li>, <tr>, <td>, ... ends an open one of its
// kind as HTML says, so pages that leave them open do not grow deeper with each one.
std::string CapHtmlNesting(const std::string& html, int maxDepth = kMaxHtmlNesting);

// A button label within kMaxButtonLabel characters and kMaxHtmlNesting levels.
wxString BoundButtonLabel(const wxString& label);
