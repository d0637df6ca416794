// How much licence text the licence screen's text control is given. The control lays out every
// line of its text before the screen takes input, and its time goes to shaping and wrapping: per
// line (some twenty-five microseconds on a machine of today, whatever the line holds), per
// character (about one for letters in words, two for Chinese, Japanese, Korean and right-to-left
// scripts, three for Thai and its neighbours, four for a run of letters without a place to wrap
// that is longer than a line, which the control wraps letter by letter), and per change of script
// between letters or between letters and emoji (about seven: each run of one script is shaped
// apart, often in a face of its own); a run of blanks longer than a line costs as one of letters,
// a tab about ten, a control of the writing direction about twenty, a line break inside a
// paragraph as much as a line. The budget is counted in those terms, so that the largest
// licence shown takes about a second to lay out whatever its script and shape, while a licence of
// real size (hundreds of kilobytes) is far inside it.
#pragma once

#include <cstddef>
#include <string_view>

// The layout cost that the screen shows at most, in microsecond-sized units.
constexpr std::size_t kLicenceLayoutBudget = 1'000'000;

// The length of the longest start of `text` made of whole lines (see IsLicenceLineEnd) whose
// layout costs no more than `budget`: text.size() when the whole text fits. Each line ends with
// its line end, which the start keeps.
std::size_t LicenceLengthWithinBudget(std::u16string_view text, std::size_t budget = kLicenceLayoutBudget);
