#include "replaceall.h"

#include <algorithm>
#include <cstring>
#include <string_view>

int ReplaceAll(CHeapWString& string, const WCHAR* find, const WCHAR* replace)
{
    const std::u16string_view text(string.GetString());
    const std::u16string_view sought(find != nullptr ? find : u"");
    const std::u16string_view replacement(replace != nullptr ? replace : u"");
    // An empty find would match everywhere without ever advancing.
    if (sought.empty()) return 0;

    size_t count = 0;
    for (size_t at = text.find(sought); at != text.npos; at = text.find(sought, at + sought.size())) ++count;
    if (count == 0) return 0;

    size_t resultLength;
    if (replacement.size() >= sought.size()) {
        size_t growth;
        if (__builtin_mul_overflow(count, replacement.size() - sought.size(), &growth) ||
            __builtin_add_overflow(text.size(), growth, &resultLength))
            throw CXDException(E_OUTOFMEMORY);
    } else {
        resultLength = text.size() - count * (sought.size() - replacement.size());
    }

    // Built in a block of its own and swapped in at the end: one pass however many occurrences,
    // the string stays as it was if anything fails, and find or replace may point into it.
    CHeapWString result;
    result.ReserveLike(string, resultLength);
    WCHAR* out = result.m_text;
    size_t from = 0;
    for (size_t at = text.find(sought); at != text.npos; at = text.find(sought, from)) {
        out = std::copy(text.begin() + from, text.begin() + at, out);
        out = std::copy(replacement.begin(), replacement.end(), out);
        from = at + sought.size();
    }
    out = std::copy(text.begin() + from, text.end(), out);
    *out = 0;
    string.Swap(result);
    return static_cast<int>(count);
}
