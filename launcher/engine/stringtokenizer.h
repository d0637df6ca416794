// Splits a narrow text into tokens at one separator character.
#pragma once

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

    bool HasMore() const { return !remaining_.empty(); }
    // The text not taken yet.
    const CStdStr& Remaining() const { return remaining_; }
    bool NextToken(CStdStr& token);
    // Position of the separator ending the token that starts the remaining text, -1 when none.
    int FindSeparator(int start);
    // Empties the list, then appends every remaining token in order.
    void Split(std::vector<CStdStr>& list);

private:
    CStdStr remaining_;
    char separator_;
    unsigned flags_;
};
