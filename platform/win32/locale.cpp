/*
 * Translates between Windows locale ids and ISO language and country codes through the kLocales
 * table. The user's locale comes from the profile when its file is in use, else from the first set
 * one of LC_ALL, LC_MESSAGES and LANG parsed by LocaleFromPosixName, with 0x0409 when nothing
 * fits. GetUserDefaultLangID and GetLocaleInfoA answer from that locale and from the table.
 */
#include "platform/win32/locale.h"

#include <cstdlib>
#include <cstring>

#include "platform/text/asciicase.h"
#include "platform/win32/kernel.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/systeminfo.h"

namespace {

struct LocaleNames {
    LCID id;
    const char* language;  // ISO 639
    const char* country;   // ISO 3166
};

// The locales the layer can name; the first entry of a language is its default.
constexpr LocaleNames kLocales[] = {
    {0x0409, "en", "US"}, {0x0809, "en", "GB"}, {0x0c09, "en", "AU"}, {0x1009, "en", "CA"}, {0x1409, "en", "NZ"},
    {0x1809, "en", "IE"}, {0x1c09, "en", "ZA"}, {0x2009, "en", "JM"}, {0x2809, "en", "BZ"}, {0x2c09, "en", "TT"},
    {0x040c, "fr", "FR"}, {0x080c, "fr", "BE"}, {0x0c0c, "fr", "CA"}, {0x100c, "fr", "CH"}, {0x140c, "fr", "LU"},
    {0x0407, "de", "DE"}, {0x0807, "de", "CH"}, {0x0c07, "de", "AT"}, {0x1007, "de", "LU"}, {0x1407, "de", "LI"},
    {0x0410, "it", "IT"}, {0x0810, "it", "CH"}, {0x0c0a, "es", "ES"}, {0x040a, "es", "ES"}, {0x080a, "es", "MX"},
    {0x100a, "es", "GT"}, {0x140a, "es", "CR"}, {0x180a, "es", "PA"}, {0x1c0a, "es", "DO"}, {0x200a, "es", "VE"},
    {0x240a, "es", "CO"}, {0x280a, "es", "PE"}, {0x2c0a, "es", "AR"}, {0x300a, "es", "EC"}, {0x340a, "es", "CL"},
    {0x380a, "es", "UY"}, {0x3c0a, "es", "PY"}, {0x400a, "es", "BO"}, {0x440a, "es", "SV"}, {0x480a, "es", "HN"},
    {0x4c0a, "es", "NI"}, {0x500a, "es", "PR"}, {0x0413, "nl", "NL"}, {0x0813, "nl", "BE"}, {0x0416, "pt", "BR"},
    {0x0816, "pt", "PT"}, {0x0406, "da", "DK"}, {0x0414, "nb", "NO"}, {0x0814, "nn", "NO"}, {0x041d, "sv", "SE"},
    {0x081d, "sv", "FI"}, {0x040b, "fi", "FI"}, {0x040f, "is", "IS"}, {0x0438, "fo", "FO"}, {0x0411, "ja", "JP"},
    {0x0412, "ko", "KR"}, {0x0804, "zh", "CN"}, {0x0404, "zh", "TW"}, {0x0c04, "zh", "HK"}, {0x1004, "zh", "SG"},
    {0x1404, "zh", "MO"}, {0x0419, "ru", "RU"}, {0x0422, "uk", "UA"}, {0x0423, "be", "BY"}, {0x0402, "bg", "BG"},
    {0x0415, "pl", "PL"}, {0x0405, "cs", "CZ"}, {0x041b, "sk", "SK"}, {0x040e, "hu", "HU"}, {0x0418, "ro", "RO"},
    {0x041a, "hr", "HR"}, {0x0424, "sl", "SI"}, {0x081a, "sr", "CS"}, {0x0c1a, "sr", "CS"}, {0x041c, "sq", "AL"},
    {0x042f, "mk", "MK"}, {0x0408, "el", "GR"}, {0x041f, "tr", "TR"}, {0x040d, "he", "IL"}, {0x0401, "ar", "SA"},
    {0x0429, "fa", "IR"}, {0x041e, "th", "TH"}, {0x042a, "vi", "VN"}, {0x0421, "id", "ID"}, {0x043e, "ms", "MY"},
    {0x0439, "hi", "IN"}, {0x0425, "et", "EE"}, {0x0426, "lv", "LV"}, {0x0427, "lt", "LT"}, {0x042d, "eu", "ES"},
    {0x0403, "ca", "ES"}, {0x0456, "gl", "ES"}, {0x0436, "af", "ZA"}, {0x0437, "ka", "GE"}, {0x042b, "hy", "AM"},
    {0x043f, "kk", "KZ"}, {0x0441, "sw", "KE"}, {0x0452, "cy", "GB"}, {0x083c, "ga", "IE"},
};

const LocaleNames* FindLocale(LCID id)
{
    for (const LocaleNames& l : kLocales)
        if (l.id == id) return &l;
    return nullptr;
}

LCID UserLocale()
{
    // The profile wins over the environment.
    if (platform::win32::ProfileFileInUse()) return platform::win32::Profile().locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // Only the first variable that is set and not empty is parsed; an unknown value there
        // gives 0x0409 rather than trying the next one, so LC_ALL=C ignores LANG=fr_FR.
        if (value == nullptr || *value == 0) continue;
        LCID id = platform::win32::LocaleFromPosixName(value);
        return id != 0 ? id : 0x0409;
    }
    return 0x0409;
}

}  // namespace

LCID platform::win32::LocaleFromPosixName(const std::string& name)
{
    // Codeset and modifier are dropped, then the name splits at '_' or '-': "de_AT.UTF-8@euro"
    // gives language "de" and country "AT", hence 0x0c07.
    std::string text = name.substr(0, name.find_first_of(".@"));
    std::size_t cut = text.find_first_of("_-");
    std::string language = platform::text::AsciiLower(text.substr(0, cut));
    std::string country = cut == std::string::npos ? std::string() : platform::text::AsciiUpper(text.substr(cut + 1));
    // A bare "no" is looked up as "nb", so "no_NO" reaches 0x0414.
    if (language == "no") language = "nb";
    const LocaleNames* first = nullptr;
    for (const LocaleNames& l : kLocales) {
        if (language != l.language) continue;
        // An exact country wins; otherwise the language's first entry does, so "pt" alone or
        // "pt_AO" gives 0x0416, and "es_ES" gives 0x0c0a, the earlier of its two entries.
        if (country == l.country) return l.id;
        if (first == nullptr) first = &l;
    }
    // 0 for a language not in the table; UserLocale turns that into 0x0409.
    return first ? first->id : 0;
}

LANGID GetUserDefaultLangID() { return static_cast<LANGID>(UserLocale() & 0xFFFF); }

int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData)
{
    // Only the low 16 bits are looked up, so any bits above them are ignored.
    const LocaleNames* names = FindLocale(Locale & 0xFFFF);
    if (names == nullptr || (LCType != LOCALE_SISO639LANGNAME && LCType != LOCALE_SISO3166CTRYNAME) || cchData < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = LCType == LOCALE_SISO639LANGNAME ? names->language : names->country;
    int needed = static_cast<int>(std::strlen(text)) + 1;
    // A zero size asks for the length: "en" needs 3 characters with the terminator.
    if (cchData == 0) return needed;
    // A short buffer gets nothing written and ERROR_INSUFFICIENT_BUFFER.
    if (lpLCData == nullptr || cchData < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpLCData, text, static_cast<std::size_t>(needed));
    return needed;
}
