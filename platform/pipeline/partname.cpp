#include "platform/pipeline/partname.h"

namespace platform::pipeline {

namespace {
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
}  // namespace

HRESULT AbsolutePartName(std::u16string_view name, std::u16string& absolute)
{
    absolute.clear();
    if (name.empty()) return E_INVALIDARG;
    if (name.front() != u'/') absolute.push_back(u'/');
    absolute.append(name);
    return S_OK;
}

HRESULT AbsolutePartName(const char16_t* name, std::u16string& absolute)
{
    absolute.clear();
    if (name == nullptr) return E_POINTER;
    return AbsolutePartName(std::u16string_view(name), absolute);
}

bool PartNamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::u16string PartNameKey(std::u16string_view name)
{
    std::u16string key(name);
    for (char16_t& c : key) c = FoldAscii(c);
    return key;
}

}  // namespace platform::pipeline
