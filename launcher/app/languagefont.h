// The dialog font that suits a language: the face the language files ask for when the system has
// it, else the system's first face.
#pragma once

#include <wx/font.h>
#include <wx/fontenum.h>

#include <memory>
#include <vector>

#include "stdstr.h"

// Collects the face names the system reports.
class FrontEndFontEnumerator : public wxFontEnumerator {
 public:
  bool OnFacename(const wxString& face) override;
  const std::vector<wxString>& Faces() const { return m_faces; }

 private:
  std::vector<wxString> m_faces;
};

// Every face of the system, in a stable order: the desktop's interface face first, then the others
// sorted without regard to case. (The desktop's font library reports no faces per legacy encoding
// and lists its faces in no fixed order.)
std::vector<wxString> SystemFaceNames();

// The font for the language: `face` (empty asks for "Arial") when it is among `faces` (exact
// comparison), else the first of `faces`; none when `faces` is empty.
std::unique_ptr<wxFont> ChooseLanguageFont(const CStdStr& language, const CStdStr& face,
                                           int pointSize, const std::vector<wxString>& faces);

// ChooseLanguageFont over the system's faces.
std::unique_ptr<wxFont> CreateLanguageFont(const CStdStr& language, const CStdStr& face,
                                           int pointSize);
