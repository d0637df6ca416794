/*
 * Collects the system's face names through the enumerator, sorts them, drops exact duplicates and
 * puts the desktop's interface face first; the font is then built from the requested face when
 * that list holds it, else from the list's first face.
 */
#include "languagefont.h"

#include "ansitext.h"
#include "htmlpage.h"

#include <wx/settings.h>

#include <algorithm>

// Returning true keeps the enumeration going, so every reported face is collected, duplicates
// included.
bool FrontEndFontEnumerator::OnFacename(const wxString& face) {
  m_faces.push_back(face);
  return true;
}

std::vector<wxString> SystemFaceNames() {
  FrontEndFontEnumerator enumerator;
  enumerator.EnumerateFacenames(wxFONTENCODING_SYSTEM, false);
  std::vector<wxString> faces = enumerator.Faces();
  // Case-folded order with exact comparison breaking ties puts exact duplicates side by side,
  // which std::unique needs; "arial" and "Arial" both stay.
  std::sort(faces.begin(), faces.end(), [](const wxString& a, const wxString& b) {
    const int folded = a.CmpNoCase(b);
    return folded != 0 ? folded < 0 : a.Cmp(b) < 0;
  });
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  // The desktop's own interface face leads, so that a face the system lacks falls back to it.
  const wxString desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
  auto found = std::find(faces.begin(), faces.end(), desktop);
  if (found != faces.end()) {
    // Rotating [begin, found + 1) moves the desktop face to the front and shifts the faces before
    // it back one place, keeping their order.
    std::rotate(faces.begin(), found, found + 1);
  }
  return faces;
}

std::unique_ptr<wxFont> ChooseLanguageFont(const CStdStr& language, const CStdStr& face,
                                           int pointSize, const std::vector<wxString>& faces) {
  const wxFontEncoding encoding = LanguageToFontEncoding(language);
  if (faces.empty()) {
    return nullptr;
  }
  // The face comes from the language files, in the language's code page.
  wxString chosen = face.empty() ? wxString("Arial") : LanguageToWx(face, language);
  // A face differing only in letter case is not found and falls back to the front face.
  if (std::find(faces.begin(), faces.end(), chosen) == faces.end()) {
    chosen = faces.front();
  }
  return std::make_unique<wxFont>(pointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL, false, chosen, encoding);
}

std::unique_ptr<wxFont> CreateLanguageFont(const CStdStr& language, const CStdStr& face,
                                           int pointSize) {
  return ChooseLanguageFont(language, face, pointSize, SystemFaceNames());
}
