// The licence's lines as the licence screen's text control gets them: the toolkit takes minutes
// over a line of hundreds of thousands of characters, so a longer line than real licences hold is
// broken; and it lays out a run of letters without a place to wrap in time that grows with the
// square of the run's length (a second for 2,000 letters in the first line; the same for blanks),
// so a longer run than words, web addresses or indentation make is broken too. A break never splits a character as a reader sees it (a letter and its combining marks,
// a surrogate pair, an emoji sequence). Where a line is broken, the debug log says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Licence lines longer than this (in UTF-16 units) are broken, after the last blank of the line's
// second half when there is one, otherwise before the last character that still fits.
constexpr std::size_t kMaxLicenceLine = 2000;
// A run of more units than this without a place to wrap (see IsWrapPlace), or of blanks, is
// broken before the last character that still fits.
constexpr std::size_t kMaxUnwrappedRun = 500;

// Where the toolkit's text control starts a new line: line feed, carriage return (a CR LF pair
// is one line end) and the paragraph separator.
bool IsLicenceLineEnd(char16_t unit);

// The text with every line of more than `maxLine` units and every run of more than `maxRun` units
// without a place to wrap, or of blanks, broken by line feeds. Only a character longer than the bound by itself
// (hundreds of combining marks on one letter, which no writing uses) is split, between two of its
// code points.
std::u16string BreakLongLines(std::u16string_view text, std::size_t maxLine = kMaxLicenceLine,
                              std::size_t maxRun = kMaxUnwrappedRun);
