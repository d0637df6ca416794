// Splits a narrow text into tokens at one separator character.
#pragma once

#include <cstddef>
#include <vector>

#include "stdstr.h"

class StringTokenizer {
public:
    // A token that begins with a double or single quote runs to the next such quote, and the
    // quotes are removed.
    static constexpr unsigned kQuotes = 1;
    // Leading white space of the remaining text is removed before each token.
    static constexpr unsigned kTrimLeading = 2;
    // A separator after "\" is an ordinary character; the backslash is removed.
    static constexpr unsigned kEscapedSeparators = 4;

    StringTokenizer(const CStdStr& text, char separator, unsigned flags = 0);
    StringTokenizer(const char* text, char separator, unsigned flags = 0);

    bool HasMore() const { return at_ < text_.size(); }
    // The text not taken yet.
    CStdStr Remaining() const { return text_.substr(at_); }
    bool NextToken(CStdStr& token);
    // Empties the list, then appends every remaining token in order.
    void Split(std::vector<CStdStr>& list);

private:
    void SkipBlanks();

    // The text is walked once, by character in the ANSI code page (the second byte of a
    // double-byte character is never a separator or a backslash): a value of many tokens costs
    // its length, not its length for every token.
    CStdStr text_;
    std::size_t at_ = 0;  // where the text not taken yet starts
    char separator_;
    unsigned flags_;
};
