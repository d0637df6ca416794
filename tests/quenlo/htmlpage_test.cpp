// The page template, the charset and font encoding per language, colours and hex digits.
#include "htmlpage.h"

#include <gtest/gtest.h>

namespace {

// Each language name is checked against both functions: the charset string and the font encoding
// come from separate answers.
TEST(HtmlPage, CharsetAndFontEncodingFollowTheLanguage) {
  // The toolkit's encoding numbers the launcher's font settings were written against.
  static_assert(wxFONTENCODING_CP874 == 26 && wxFONTENCODING_CP932 == 27 &&
                wxFONTENCODING_CP936 == 28 && wxFONTENCODING_CP949 == 29 &&
                wxFONTENCODING_CP950 == 30 && wxFONTENCODING_CP1250 == 31 &&
                wxFONTENCODING_CP1251 == 32 && wxFONTENCODING_CP1253 == 34 &&
                wxFONTENCODING_CP1254 == 35 && wxFONTENCODING_CP1255 == 36 &&
                wxFONTENCODING_CP1256 == 37 && wxFONTENCODING_DEFAULT == 0);
  // Matching ignores case ("JA", "ZH_tw", "SL_si") but takes the whole name: "zh_TW_x" falls to
  // the zh_CN answers, and "j" or an empty name falls to the defaults.
  const struct {
    const char* language;
    const char* charset;
    wxFontEncoding encoding;
  } cases[] = {
      {"ja_JP", "Shift-JIS", wxFONTENCODING_CP932},
      {"JA", "Shift-JIS", wxFONTENCODING_CP932},
      {"zh_TW", "Windows-950", wxFONTENCODING_CP950},
      {"ZH_tw", "Windows-950", wxFONTENCODING_CP950},
      {"zh_hk", "Windows-950", wxFONTENCODING_CP950},
      {"Zh_HK", "Windows-950", wxFONTENCODING_CP950},
      {"zh_TW_x", "Windows-936", wxFONTENCODING_CP936},  // the whole name must match
      {"zh_CN", "Windows-936", wxFONTENCODING_CP936},
      {"ko_KR", "Windows-949", wxFONTENCODING_CP949},
      {"th_TH", "Windows-874", wxFONTENCODING_CP874},
      {"ru_RU", "Windows-1251", wxFONTENCODING_CP1251},
      {"bg_BG", "Windows-1251", wxFONTENCODING_CP1251},
      {"uk_UA", "Windows-1251", wxFONTENCODING_CP1251},
      {"pl_PL", "Windows-1250", wxFONTENCODING_CP1250},
      {"cs_CZ", "Windows-1250", wxFONTENCODING_CP1250},
      {"hu_HU", "Windows-1250", wxFONTENCODING_CP1250},
      {"ro_RO", "Windows-1250", wxFONTENCODING_CP1250},
      {"SL_si", "Windows-1250", wxFONTENCODING_CP1250},
      {"sk_SK", "Windows-1252", wxFONTENCODING_CP1250},
      {"el_GR", "Windows-1253", wxFONTENCODING_CP1253},
      {"he_IL", "Windows-1255", wxFONTENCODING_CP1255},
      {"ar_SA", "windows-1256", wxFONTENCODING_CP1256},
      {"tr_TR", "windows-1254", wxFONTENCODING_CP1254},
      {"en_US", "Windows-1252", wxFONTENCODING_DEFAULT},
      {"de_DE", "Windows-1252", wxFONTENCODING_DEFAULT},
      {"j", "Windows-1252", wxFONTENCODING_DEFAULT},
      {"", "Windows-1252", wxFONTENCODING_DEFAULT},
  };
  // The language is streamed with each failure so a failing case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageToCharset(c.language), c.charset) << c.language;
    EXPECT_EQ(LanguageToFontEncoding(c.language), c.encoding) << c.language;
  }
}

// Each channel becomes two lowercase hex digits inside double quotes: 255,128,0 gives "ff", "80",
// "00", so "#ff8000".
TEST(HtmlPage, ColoursAreQuotedHexValues) {
  EXPECT_EQ(ColourToHtml(wxColour(255, 128, 0)), "\"#ff8000\"");
  EXPECT_EQ(ColourToHtml(wxColour(10, 0, 255)), "\"#0a00ff\"");

  const struct {
    int value;
    const char* hex;
  } bytes[] = {{0, "00"}, {10, "0a"}, {16, "10"}, {171, "ab"}, {255, "ff"}, {256, ""}, {-1, ""}};
  for (const auto& b : bytes) {
    EXPECT_EQ(ByteToHex(b.value), b.hex) << b.value;
  }
}

TEST(HtmlPage, TemplateWrapsTheBodyUnchanged) {
  // The charset text is compared exactly, so its lowercase spelling for tr_TR matters. The "%s"
  // and the lone "%" come through as written, which shows the body is not used as a format string.
  EXPECT_EQ(BuildHtmlPage("tr_TR", wxColour(0, 0, 0), wxColour(255, 255, 255), "Hello <b>%s</b> 100%"),
            "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1254\">"
            "<body leftmargin=\"0\" topmargin=\"0\" text=\"#000000\" bgcolor=\"#ffffff\">"
            "Hello <b>%s</b> 100%</body></html>");

  // A 50,000-character body must appear whole, immediately followed by the closing tags, so
  // nothing may truncate it.
  const CStdStr longBody(50000, 'x');
  const CStdStr page = BuildHtmlPage("en", wxColour(0, 0, 0), wxColour(255, 255, 255), longBody);
  EXPECT_NE(page.find(longBody + "</body></html>"), CStdStr::npos) << "a long body is kept whole";
}

}  // namespace
