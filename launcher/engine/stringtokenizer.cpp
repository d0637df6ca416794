#include "stringtokenizer.h"

StringTokenizer::StringTokenizer(const CStdStr& text, char separator, unsigned flags)
    : remaining_(text), separator_(separator), flags_(flags)
{
}

StringTokenizer::StringTokenizer(const char* text, char separator, unsigned flags)
    : remaining_(text), separator_(separator), flags_(flags)
{
}

bool StringTokenizer::NextToken(CStdStr& token)
{
    token.clear();
    if (flags_ & kTrimLeading) remaining_.TrimLeft();
    if (remaining_.empty()) return false;

    char quote = 0;
    if (remaining_[0] == '"' || remaining_[0] == '\'') quote = remaining_[0];
    bool quoted = (flags_ & kQuotes) && quote != 0;

    int start = 0;
    if (quoted) {
        std::size_t close = remaining_.find(quote, 1);
        if (close != CStdStr::npos) start = static_cast<int>(close);
    }
    int pos = FindSeparator(start);
    if (pos >= 0) {
        token = remaining_.Left(pos);
        token.TrimRight();
        remaining_ = remaining_.Mid(pos + 1);
    } else {
        token.swap(remaining_);
        remaining_.clear();
    }
    if (quoted && token.size() >= 2 && token.front() == quote && token.back() == quote) token = token.Mid(1, static_cast<int>(token.size()) - 2);
    remaining_.TrimLeft();
    return true;
}

int StringTokenizer::FindSeparator(int start)
{
    // Escaped separators are removed as they are met, so the search goes on from each one.
    for (;;) {
        std::size_t found = remaining_.find(separator_, static_cast<std::size_t>(start));
        if (found == CStdStr::npos) return -1;
        int pos = static_cast<int>(found);
        if (!(flags_ & kEscapedSeparators) || pos == 0 || remaining_[found - 1] != '\\') return pos;
        remaining_.erase(found - 1, 1);
        start = pos;
    }
}

void StringTokenizer::Split(std::vector<CStdStr>& list)
{
    list.clear();
    CStdStr token;
    while (HasMore()) {
        if (NextToken(token)) list.push_back(token);
    }
}
