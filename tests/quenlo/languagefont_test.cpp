// The language's dialog font: the face asked for when the system has it, else its first face.
#include "guitest.h"

#include "languagefont.h"

#include <wx/settings.h>

#include <algorithm>

namespace {

// LanguageFontTest adds nothing to GuiTest; the tests only use the fixture it gives them.
class LanguageFontTest : public GuiTest {};

// Each case asks for a face from a list of three and gets its first entry, "Arial", unless the
// name matches exactly. The 10-point size passes through unchanged, with a normal style and weight
// and no underline.
TEST_F(LanguageFontTest, ChoosesTheAskedFaceOrTheFirstOne) {
  const std::vector<wxString> faces{"Arial", "DejaVu Sans", "Noto Serif"};
  const struct {
    const char* face;
    const char* chosen;
  } cases[] = {
      {"", "Arial"},                    // no face asks for Arial
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu sans", "Arial"},         // faces compare exactly
      {"Tahoma", "Arial"},              // a face the system lacks: the first face
  };
  for (const auto& c : cases) {
    const std::unique_ptr<wxFont> font = ChooseLanguageFont("pl_PL", c.face, 10, faces);
    ASSERT_TRUE(font && font->IsOk()) << c.face;
    EXPECT_EQ(font->GetFaceName(), c.chosen) << c.face;
    EXPECT_EQ(font->GetPointSize(), 10);
    EXPECT_EQ(font->GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(font->GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_FALSE(font->GetUnderlined());
  }
  // With an empty list there is nothing to fall back on, so the asked face is never tried.
  const std::vector<wxString> noFaces;
  EXPECT_EQ(ChooseLanguageFont("ja_JP", "MS UI Gothic", 10, noFaces), nullptr)
      << "no face for the language: no font, the caller keeps its own";
}

TEST_F(LanguageFontTest, SystemFacesComeInAStableOrder) {
  // Two calls must return equal lists. When the desktop's default GUI face is present it comes
  // first, and the rest are in case-insensitive order.
  const std::vector<wxString> faces = SystemFaceNames();
  ASSERT_FALSE(faces.empty()) << "the system reports no font faces";
  EXPECT_EQ(SystemFaceNames(), faces);
  const wxString desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
  const bool desktopListed = std::find(faces.begin(), faces.end(), desktop) != faces.end();
  if (desktopListed) {
    EXPECT_EQ(faces.front(), desktop) << "the desktop's face leads";
  }
  // Sorting starts past the first entry only when the desktop face leads, because that face breaks
  // the order.
  EXPECT_TRUE(std::is_sorted(faces.begin() + (desktopListed ? 1 : 0), faces.end(),
                             [](const wxString& a, const wxString& b) { return a.CmpNoCase(b) < 0; }));

  // A face the system lacks falls back to the first of SystemFaceNames().
  const std::unique_ptr<wxFont> missing = CreateLanguageFont("en_US", "No Such Face", 10);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetFaceName(), faces.front());
  // DejaVu Sans is checked only where the system lists it.
  if (std::find(faces.begin(), faces.end(), "DejaVu Sans") != faces.end()) {
    EXPECT_EQ(CreateLanguageFont("ru_RU", "DejaVu Sans", 12)->GetFaceName(), "DejaVu Sans");
  }
}

}  // namespace
