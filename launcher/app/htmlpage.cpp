/*
 * Maps a language code to an HTML charset name and a font encoding through one ordered rule table,
 * and builds a whole HTML page around a body with that charset and given text and background
 * colours. Both lookups go through FindRule, so they always agree on the rule; a code no rule
 * matches gives Windows-1252 and wxFONTENCODING_DEFAULT. BuildHtmlPage calls LanguageToCharset and
 * ColourToHtml, which uses ByteToHex.
 */
#include "htmlpage.h"

#include <array>

namespace {

// FirstTwo compares only the first two characters of the code, Whole the whole code.
enum class Match { FirstTwo, Whole };

struct LanguageRule {
  Match match;
  const char* name;
  const char* charset;
  wxFontEncoding encoding;
};

// Tried in this order; the first rule that matches wins.
constexpr std::array kLanguageRules{
    LanguageRule{Match::FirstTwo, "ja", "Shift-JIS", wxFONTENCODING_CP932},
    LanguageRule{Match::Whole, "zh_TW", "Windows-950", wxFONTENCODING_CP950},
    LanguageRule{Match::Whole, "zh_HK", "Windows-950", wxFONTENCODING_CP950},
    LanguageRule{Match::FirstTwo, "zh", "Windows-936", wxFONTENCODING_CP936},
    LanguageRule{Match::FirstTwo, "ko", "Windows-949", wxFONTENCODING_CP949},
    LanguageRule{Match::FirstTwo, "th", "Windows-874", wxFONTENCODING_CP874},
    LanguageRule{Match::FirstTwo, "ru", "Windows-1251", wxFONTENCODING_CP1251},
    LanguageRule{Match::FirstTwo, "bg", "Windows-1251", wxFONTENCODING_CP1251},
    LanguageRule{Match::FirstTwo, "uk", "Windows-1251", wxFONTENCODING_CP1251},
    LanguageRule{Match::FirstTwo, "pl", "Windows-1250", wxFONTENCODING_CP1250},
    LanguageRule{Match::FirstTwo, "cs", "Windows-1250", wxFONTENCODING_CP1250},
    LanguageRule{Match::FirstTwo, "hu", "Windows-1250", wxFONTENCODING_CP1250},
    LanguageRule{Match::FirstTwo, "ro", "Windows-1250", wxFONTENCODING_CP1250},
    LanguageRule{Match::FirstTwo, "sl", "Windows-1250", wxFONTENCODING_CP1250},
    // Slovak pages keep the western charset; only its font takes the central European encoding.
    LanguageRule{Match::FirstTwo, "sk", "Windows-1252", wxFONTENCODING_CP1250},
    LanguageRule{Match::FirstTwo, "el", "Windows-1253", wxFONTENCODING_CP1253},
    LanguageRule{Match::FirstTwo, "he", "Windows-1255", wxFONTENCODING_CP1255},
    LanguageRule{Match::FirstTwo, "ar", "windows-1256", wxFONTENCODING_CP1256},
    LanguageRule{Match::FirstTwo, "tr", "windows-1254", wxFONTENCODING_CP1254},
};

constexpr const char* kDefaultCharset = "Windows-1252";

const LanguageRule* FindRule(const CStdStr& language) {
  for (const LanguageRule& rule : kLanguageRules) {
    // Case is ignored. Example: "zh_TW" matches its Whole rule before the "zh" rule; "zh_CN" fails
    // both Whole rules and falls to "zh", giving Windows-936.
    const CStdStr candidate = rule.match == Match::Whole ? language : language.Left(2);
    if (candidate.CompareNoCase(rule.name) == 0) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

CStdStr LanguageToCharset(const CStdStr& language) {
  const LanguageRule* rule = FindRule(language);
  return rule ? rule->charset : kDefaultCharset;
}

wxFontEncoding LanguageToFontEncoding(const CStdStr& language) {
  const LanguageRule* rule = FindRule(language);
  return rule ? rule->encoding : wxFONTENCODING_DEFAULT;
}

// Two lowercase hex digits, one per nibble: 171 gives "ab", 5 gives "05"; a value outside 0 to 255
// gives an empty string.
CStdStr ByteToHex(int value) {
  if (value < 0 || value > 255) {
    return CStdStr();
  }
  CStdStr hex;
  hex.Format("%x%x", value / 16, value % 16);
  return hex;
}

CStdStr ColourToHtml(const wxColour& colour) {
  CStdStr html;
  // A quoted HTML attribute value, for example (255, 0, 128) gives "#ff0080" in double quotes.
  html.Format("\"#%s%s%s\"", ByteToHex(colour.Red()), ByteToHex(colour.Green()),
              ByteToHex(colour.Blue()));
  return html;
}

CStdStr BuildHtmlPage(const CStdStr& language, const wxColour& text, const wxColour& background,
                      const CStdStr& body) {
  // Put together piece by piece rather than formatted, so that a long body is never cut.
  CStdStr page = "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  page += LanguageToCharset(language);
  // Zero margins put the body flush with the page's top-left corner.
  page += "\"><body leftmargin=\"0\" topmargin=\"0\" text=";
  page += ColourToHtml(text);
  page += " bgcolor=";
  page += ColourToHtml(background);
  page += ">";
  page += body;
  page += "</body></html>";
  return page;
}
