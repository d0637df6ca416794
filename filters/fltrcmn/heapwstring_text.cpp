// The heap string's text operations: substrings, tokens, trimming, searching from a position,
// narrow text and the case-insensitive comparison.
#include "heapwstring.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// Conversions take int lengths; a longer text could not become a string anyway.
int NarrowLength(size_t bytes)
{
    if (bytes > static_cast<size_t>(INT_MAX)) throw CXDException(E_OUTOFMEMORY);
    return static_cast<int>(bytes);
}

}  // namespace

CHeapWString::CHeapWString(const WCHAR* text, int count)
{
    if (count < 0) throw CXDException(E_INVALIDARG);
    Assign(text, static_cast<size_t>(count));
}

CHeapWString::CHeapWString(const char* text) { AssignNarrow(text); }

CHeapWString& CHeapWString::operator=(const char* text)
{
    if (!EqualsNarrow(text)) AssignNarrow(text);
    return *this;
}

int CHeapWString::CompareNoCase(const WCHAR* a, const WCHAR* b)
{
    if (a == nullptr || b == nullptr) throw CXDException(E_FAIL);
    return _wcsicmp(a, b);
}

void CHeapWString::CopyNarrow(WCHAR* destination, size_t capacity, const char* text, size_t length)
{
    if (capacity < length) throw CXDException(STRSAFE_E_INSUFFICIENT_BUFFER);
    if (destination == nullptr) throw CXDException(E_INVALIDARG);
    if (text == nullptr || length == 0) return;
    if (length > static_cast<size_t>(INT_MAX)) throw CXDException(E_INVALIDARG);

    const int room = static_cast<int>(std::min(capacity, static_cast<size_t>(INT_MAX)));
    const int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), destination, room);
    if (converted != static_cast<int>(length) || length >= capacity) {
        destination[0] = 0;  // never leave a half-converted, unterminated text behind
        throw CXDException(E_FAIL);
    }
    destination[length] = 0;
}

void CHeapWString::AssignNarrow(const char* text)
{
    if (text == nullptr) return;
    const int bytes = NarrowLength(std::strlen(text));
    if (bytes == 0) {
        EnsureBuffer();
        m_text[0] = 0;
        return;
    }
    // Sized by what the conversion gives, not by the byte count: a UTF-8 character of several
    // bytes becomes one or two wide characters.
    const int characters = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    if (characters <= 0) throw CXDException(E_FAIL);
    Reserve(static_cast<size_t>(characters));
    const int converted = MultiByteToWideChar(CP_ACP, 0, text, bytes, m_text, static_cast<int>(*HeaderWord()));
    if (converted != characters) {
        m_text[0] = 0;
        throw CXDException(E_FAIL);
    }
    m_text[converted] = 0;
}

bool CHeapWString::EqualsNarrow(const char* text) const
{
    if (text == nullptr) throw CXDException(E_FAIL);
    CHeapWString wide;
    wide.AssignNarrow(text);
    return Equals(wide.GetString());
}

int CHeapWString::Find(const WCHAR* text, int start) const { return Find(GetString(), text, start); }

CHeapWString CHeapWString::Mid(int start, int count) const
{
    const WCHAR* text = GetString();
    const int length = static_cast<int>(StringLength(text));
    if (start < 0 || count < 0 || start > length || count > length - start) throw CXDException(E_INVALIDARG);
    return CHeapWString(text + start, count);
}

CHeapWString& CHeapWString::TrimLeft()
{
    const WCHAR* text = GetString();
    int leading = 0;
    while (IsWideSpace(text[leading])) ++leading;
    if (leading > 0) Delete(0, leading);
    return *this;
}

CHeapWString CHeapWString::Tokenize(const WCHAR* delimiter, int& position) const
{
    if (position < 0 || delimiter == nullptr) throw CXDException(E_INVALIDARG);
    const std::u16string_view text(GetString());
    const std::u16string_view separator(delimiter);

    size_t at = static_cast<size_t>(position);
    if (!separator.empty()) {
        while (at < text.size() && text.substr(at).starts_with(separator)) at += separator.size();
    }
    if (at >= text.size()) {
        position = -1;
        return CHeapWString(u"");
    }

    const size_t end = separator.empty() ? std::u16string_view::npos : text.find(separator, at);
    const size_t tokenEnd = end == std::u16string_view::npos ? text.size() : end;
    // Behind the delimiter that ended the token, or past the end when none did; the sum cannot
    // pass INT_MAX for any real delimiter, but is held there if it would.
    const size_t next = std::min<size_t>(tokenEnd + separator.size(), INT_MAX);
    position = static_cast<int>(next);
    return CHeapWString(text.data() + at, static_cast<int>(tokenEnd - at));
}

bool CHeapWString::IsWideSpace(WCHAR c) noexcept
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A);
    }
}
