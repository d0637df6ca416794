/*
 * Parses a wide text of word "value" pairs into a map that IsOn and Find query. The constructor
 * remembers the latest run of letters, digits or underscores and stores the next quoted value
 * under it; other characters are skipped. Only the first value for a key is kept, and a value with
 * no word before it is dropped. Example: `log="on" log="off"` stores log as "on".
 */
#include "configstring.h"

namespace {

bool IsWordCharacter(WCHAR c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

ConfigString::ConfigString(const WCHAR* text)
{
    const std::u16string_view whole = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    // A later word replaces an earlier one: in `a b "1"` only b gets "1".
    std::u16string_view lastWord;  // the word that the next value belongs to; empty for none
    size_t at = 0;
    while (at < whole.size()) {
        const WCHAR c = whole[at];
        if (IsWordCharacter(c)) {
            const size_t start = at;
            while (at < whole.size() && IsWordCharacter(whole[at])) ++at;
            lastWord = whole.substr(start, at - start);
            continue;
        }
        if (c != u'"') {
            ++at;
            continue;
        }
        const size_t close = whole.find(u'"', at + 1);
        if (close == std::u16string_view::npos) break;  // an unterminated value is no setting
        const std::u16string_view value = whole.substr(at + 1, close - at - 1);
        if (!lastWord.empty() && Find(lastWord) == nullptr) m_settings.emplace(std::u16string(lastWord), std::u16string(value));
        // Cleared so that a second value in `x "1" "2"` finds no word and is dropped.
        lastWord = {};
        at = close + 1;
    }
}

const std::u16string* ConfigString::Find(std::u16string_view key) const noexcept
{
    const auto setting = m_settings.find(key);
    return setting != m_settings.end() ? &setting->second : nullptr;
}

bool ConfigString::IsOn(std::u16string_view key) const noexcept
{
    const std::u16string* value = Find(key);
    // Exactly "on", case and all; a missing key is off.
    return value != nullptr && *value == u"on";
}
