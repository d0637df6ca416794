/*
 * Cuts the text into tokens one call at a time. A position is kept that each NextToken moves past
 * the separator and any following white space. Quotes and escaped separators are handled only when
 * their flags are set.
 */
#include "stringtokenizer.h"

#include "platform/text/dbcs.h"

StringTokenizer::StringTokenizer(const CStdStr& text, char separator, unsigned flags)
    : text_(text), separator_(separator), flags_(flags)
{
}

StringTokenizer::StringTokenizer(const char* text, char separator, unsigned flags)
    : text_(text), separator_(separator), flags_(flags)
{
}

void StringTokenizer::SkipBlanks()
{
    while (at_ < text_.size() && IsClassicSpace(text_[at_])) ++at_;
}

bool StringTokenizer::NextToken(CStdStr& token)
{
    token.clear();
    if (flags_ & kTrimLeading) SkipBlanks();
    if (!HasMore()) return false;

    char quote = 0;
    if (text_[at_] == '"' || text_[at_] == '\'') quote = text_[at_];
    bool quoted = (flags_ & kQuotes) && quote != 0;

    std::size_t from = at_;
    if (quoted) {
        std::size_t close = text_.find(quote, at_ + 1);
        // The separator search starts at the closing quote, so separators inside quotes never end
        // the token; without a closing quote the token is scanned unquoted.
        if (close != CStdStr::npos) from = close;
    }
    // The separator that ends the token; an escaped one stays in the token without its backslash.
    const UINT codePage = platform::text::AnsiCodePage();
    std::size_t end = CStdStr::npos;
    std::size_t copiedTo = at_;  // the token holds the text up to here already
    std::size_t previous = CStdStr::npos;
    for (std::size_t at = from; at < text_.size();) {
        const std::size_t length = platform::text::AnsiCharLength(text_, at, codePage);
        if (length == 1 && text_[at] == separator_) {
            // previous is one byte back only after a single-byte character, so a backslash value
            // that is the second byte of a double-byte character never escapes.
            const bool escaped = (flags_ & kEscapedSeparators) && previous != CStdStr::npos && at - previous == 1 && text_[previous] == '\\';
            if (!escaped) {
                end = at;
                break;
            }
            // Text up to the backslash is kept and copying resumes at the separator, so only the
            // backslash is dropped.
            token.append(text_, copiedTo, previous - copiedTo);
            copiedTo = at;
        }
        previous = at;
        at += length;
    }
    if (end != CStdStr::npos) {
        token.append(text_, copiedTo, end - copiedTo);
        token.TrimRight();
        at_ = end + 1;
    } else {
        token.append(text_, copiedTo, CStdStr::npos);
        at_ = text_.size();
    }
    if (quoted && token.size() >= 2 && token.front() == quote && token.back() == quote) token = token.Mid(1, static_cast<int>(token.size()) - 2);
    // Skipped whatever the flags; "a;;b" still yields an empty middle token, while a trailing ";"
    // yields none because nothing remains.
    SkipBlanks();
    return true;
}

void StringTokenizer::Split(std::vector<CStdStr>& list)
{
    list.clear();
    CStdStr token;
    while (HasMore()) {
        if (NextToken(token)) list.push_back(token);
    }
}
