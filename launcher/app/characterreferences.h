// Character references in the screens' texts, read as the toolkit reads them: "&#" and decimal
// digits, or "&#x" and hexadecimal digits, their value taken modulo 2^32, with or without ";".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with every reference to a value that is no character (a surrogate, or past U+10FFFF)
// written as U+FFFD: the toolkit drops the whole word around such a reference, or shows it as
// garbage. Answers how many were written again.
std::size_t MendCharacterReferences(std::string_view text, std::string& out);

// Where to cut `text` at `cut` (a character boundary) without leaving part of a reference that
// goes on past the cut ("&#123" of "&#12354;" reads as "{"): before its "&" then, else at `cut`.
std::size_t CutOutsideReference(std::string_view text, std::size_t cut);

// Where `text` ends in an "&" that the toolkit would read together with what follows it ("&",
// "&#", "&#x1", "&am"), so that text written right after it could complete a reference; npos
// when it does not.
std::size_t OpenReferenceAtEnd(std::string_view text);
