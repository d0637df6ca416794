/*
 * Answers language facts from a fixed table keyed by ISO code. FindRow scans the rows after the
 * header for the first code matched by CompareStringsNoCase. GetInfo falls back from a longer code
 * to its two-letter prefix. AnsiCodePage turns the CodePage column into a number, with the system
 * ANSI code page as the fallback. Cell gives raw access by row and column, with row 0 holding the
 * header labels.
 */
#include "languagetable.h"

#include <cstdlib>

#include "platform/text/ansi.h"

namespace {

// Rows in table order after the header; the same language may have several rows (scripts or
// regions), the first of which answers lookups by code.
constexpr const char* kTable[LanguageTable::kRows + 1][LanguageTable::kColumns] = {
    {"Language", "ISO Code", "Win Code", "Mac Code", "CodePage"},
    {"Afrikaans", "af", "0x36", "141", "1252"},
    {"Albanian", "sq", "0x1c", "36", "1250"},
    {"Amharic", "am", "0x5e", "85", "0"},
    {"Arabic", "ar", "0x01", "12", "1256"},
    {"Armenian", "hy", "0x2b", "51", "0"},
    {"Assamese", "as", "0x4d", "68", "0"},
    {"Azerbaijani", "az", "0x2c", "49", "1251"},
    {"Azerbaijani", "az", "0x2c", "150", "1254"},
    {"Basque", "eu", "0x2d", "129", "1252"},
    {"Bengali (Bangla)", "bn", "0x45", "67", "0"},
    {"Bulgarian", "bg", "0x02", "44", "1251"},
    {"Burmese", "my", "0x55", "77", "-1"},
    {"Byelorussian (Belarusian)", "be", "0x23", "46", "1251"},
    {"Cambodian", "km", "0x53", "78", "0"},
    {"Catalan", "ca", "0x03", "130", "1252"},
    {"Chinese (Simplified)", "zh", "0x0804", "33", "936"},
    {"Chinese (Traditional)", "zh_HK", "0x0404", "19", "950"},
    {"Chinese (Traditional)", "zh_TW", "0x0404", "19", "950"},
    {"Croatian", "hr", "0x1a", "18", "1250"},
    {"Czech", "cs", "0x05", "38", "1250"},
    {"Danish", "da", "0x06", "7", "1252"},
    {"Dutch", "nl", "0x13", "4", "1252"},
    {"English", "en", "0x09", "0", "1252"},
    {"Estonian", "et", "0x25", "27", "1257"},
    {"Faeroese", "fo", "0x38", "30", "1252"},
    {"Farsi", "fa", "0x29", "31", "1256"},
    {"Finnish", "fi", "0x0b", "13", "1252"},
    {"French", "fr", "0x0c", "1", "1252"},
    {"Frisian", "fy", "0x62", "-1", "1252"},
    {"Galician", "gl", "0x56", "140", "1252"},
    {"Gaelic (Scottish)", "gd", "0x3c", "144", "-1"},
    {"Gaelic (Scottish)", "gd", "0x043c", "144", "-1"},
    {"Georgian", "ka", "0x37", "52", "0"},
    {"German", "de", "0x07", "2", "1252"},
    {"Greek", "el", "0x08", "14", "1253"},
    {"Greek", "el", "0x08", "148", "1253"},
    {"Guarani", "gn", "0x74", "133", "-1"},
    {"Gujarati", "gu", "0x47", "69", "0"},
    {"Hausa", "ha", "0x68", "-1", "1252"},
    {"Hebrew", "he", "0x0d", "10", "1255"},
    {"Hebrew", "iw", "0x0d", "10", "1255"},
    {"Hindi", "hi", "0x39", "21", "0"},
    {"Hungarian", "hu", "0x0e", "26", "1250"},
    {"Icelandic", "is", "0x0f", "15", "1252"},
    {"Indonesian", "id", "0x21", "81", "1252"},
    {"Indonesian", "in", "0x21", "81", "1252"},
    {"Inuktitut", "iu", "0x5d", "143", "0"},
    {"Irish", "ga", "0x3c", "35", "-1"},
    {"Irish", "ga", "0x083c", "146", "-1"},
    {"Italian", "it", "0x10", "3", "1252"},
    {"Japanese", "ja", "0x11", "11", "932"},
    {"Kannada", "kn", "0x4b", "73", "0"},
    {"Kashmiri", "ks", "0x60", "61", "-1"},
    {"Kazakh", "kk", "0x3f", "48", "1251"},
    {"Kirghiz", "ky", "0x40", "54", "1251"},
    {"Korean", "ko", "0x12", "23", "949"},
    {"Laothian", "lo", "0x54", "79", "0"},
    {"Latin", "la", "0x76", "131", "-1"},
    {"Latvian (Lettish)", "lv", "0x26", "28", "1257"},
    {"Lithuanian", "lt", "0x27", "24", "1257"},
    {"Macedonian", "mk", "0x2f", "43", "1251"},
    {"Malay", "ms", "0x3e", "83", "1252"},
    {"Malay", "ms", "0x3e", "84", "-1"},
    {"Malayalam", "ml", "0x4c", "72", "0"},
    {"Maltese", "mt", "0x3a", "16", "0"},
    {"Marathi", "mr", "0x4e", "66", "0"},
    {"Mongolian", "mn", "0x50", "57", "0"},
    {"Mongolian", "mn", "0x50", "58", "1251"},
    {"Nepali", "ne", "0x61", "64", "0"},
    {"Norwegian", "no", "0x14", "9", "1252"},
    {"Oriya", "or", "0x48", "71", "0"},
    {"Oromo (Afan, Galla)", "om", "0x72", "87", "-1"},
    {"Pashto (Pushto)", "ps", "0x63", "59", "0"},
    {"Polish", "pl", "0x15", "25", "1250"},
    {"Portuguese", "pt", "0x16", "8", "1252"},
    {"Portuguese (Brazil)", "pt_BR", "0x416", "8", "1252"},
    {"Portuguese (Portugal)", "pt_PT", "0x816", "8", "1252"},
    {"Punjabi", "pa", "0x46", "70", "0"},
    {"Rhaeto-Romance", "rm", "0x17", "-1", "1252"},
    {"Romanian", "ro", "0x18", "37", "1250"},
    {"Russian", "ru", "0x19", "32", "1251"},
    {"Sanskrit", "sa", "0x4f", "65", "0"},
    {"Serbian", "sr", "0x1a", "42", "-1"},
    {"Serbian", "sr", "0x081a", "42", "1250"},
    {"Serbian", "sr", "0x0c1a", "42", "1251"},
    {"Sindhi", "sd", "0x59", "62", "-1"},
    {"Sinhalese", "si", "0x5b", "76", "0"},
    {"Slovak", "sk", "0x1b", "39", "1250"},
    {"Slovenian", "sl", "0x24", "40", "1250"},
    {"Somali", "so", "0x77", "88", "-1"},
    {"Spanish", "es", "0x0a", "6", "1252"},
    {"Swahili (Kiswahili)", "sw", "0x41", "89", "1252"},
    {"Swedish", "sv", "0x1d", "5", "1252"},
    {"Tagalog", "tl", "0x64", "82", "1252"},
    {"Tajik", "tg", "0x28", "55", "1251"},
    {"Tamil", "ta", "0x49", "74", "0"},
    {"Tatar", "tt", "0x44", "135", "1251"},
    {"Telugu", "te", "0x4a", "75", "0"},
    {"Thai", "th", "0x1e", "22", "874"},
    {"Tibetan", "bo", "0x51", "63", "0"},
    {"Tigrinya", "ti", "0x73", "86", "-1"},
    {"Tsonga", "ts", "0x31", "-1", "431"},
    {"Turkish", "tr", "0x1f", "17", "1254"},
    {"Turkmen", "tk", "0x42", "56", "1250"},
    {"Ukrainian", "uk", "0x22", "45", "1251"},
    {"Urdu", "ur", "0x20", "20", "1256"},
    {"Uzbek", "uz", "0x43", "47", "1254"},
    {"Vietnamese", "vi", "0x2a", "80", "1258"},
    {"Welsh", "cy", "0x52", "128", "1252"},
    {"Xhosa", "xh", "0x34", "-1", "1252"},
    {"Yiddish", "yi", "0x3d", "41", "-1"},
    {"Yiddish", "ji", "0x3d", "41", "-1"},
    {"Yoruba", "yo", "0x6a", "-1", "1252"},
    {"Zulu", "zu", "0x35 ", "-1", "-1"},
};

int FindRow(const CStdStr& code)
{
    // The scan starts at row 1 so the header never matches, and it stops at the first match, so
    // for a code with several rows, such as "az", the earlier row answers.
    for (int row = 1; row <= LanguageTable::kRows; ++row)
        if (CompareStringsNoCase(kTable[row][LanguageTable::IsoCode], code.c_str()) == 0) return row;
    // 0 means not found and cannot clash with a data row.
    return 0;
}

}  // namespace

const char* LanguageTable::Cell(int row, int column)
{
    // An out-of-range row or column answers an empty string instead of indexing the table; rows 0
    // through kRows are valid.
    if (row < 0 || row > kRows || column < 0 || column >= kColumns) return "";
    return kTable[row][column];
}

CStdStr LanguageTable::GetInfo(const CStdStr& code, int column)
{
    // An invalid column answers empty before any search.
    if (column < 0 || column >= kColumns) return CStdStr();
    int row = FindRow(code);
    // The exact code is tried first, so "pt_BR" finds its own row. A code of three or more
    // characters with no row retries its first two, e.g. "de_AT" has no row and answers from the
    // "de" row.
    if (row == 0 && code.size() >= 3) row = FindRow(code.Left(2));
    // An unknown code answers an empty string for every column.
    return row == 0 ? CStdStr() : CStdStr(kTable[row][column]);
}

UINT LanguageTable::AnsiCodePage(const CStdStr& code)
{
    // The cell is parsed as decimal; the empty text of an unknown code parses as 0.
    const long codePage = std::strtol(GetInfo(code, CodePage).c_str(), nullptr, 10);
    // Only positive values are used, e.g. "ja" gives 932. A code whose cell is "0" or "-1", such
    // as "hi" or "my", and any unknown code get the system's ANSI code page instead.
    return codePage > 0 ? static_cast<UINT>(codePage) : platform::text::AnsiCodePage();
}
