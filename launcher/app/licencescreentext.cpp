#include "licencescreentext.h"

#include "ansitext.h"
#include "debuglog.h"
#include "licencefile.h"
#include "licencelines.h"

#include "platform/text/ansi.h"

#include <ostream>

namespace {

// Each character shown costs at least one unit of the budget and takes at most four bytes in any
// code page, so this much of the file is enough to fill the budget with a licence of any script.
std::size_t BytesToRead(std::size_t budget) { return 4 * budget + 4; }

}  // namespace

std::u16string LicenceGoesOnLine(const CStdStr& path) {
  return u"[\u2026] The licence goes on beyond what this screen shows. All of it is in the file " +
         platform::text::AnsiToUtf16(path) + u".";
}

std::u16string LicenceScreenText(const LicenceFileText& file, const CStdStr& path, std::size_t budget) {
  std::u16string text = BreakLongLines(file.text);
  const std::size_t shown = LicenceLengthWithinBudget(text, budget);
  if (shown == text.size() && !file.more) return text;
  text.resize(shown);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair ends one line.
    if (IsLicenceLineEnd(text[i]) && !(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) ++lines;
  }
  GetDebugLog().Line() << "Quenlo::Licence longer than the screen shows: its first " << shown
                       << " characters (" << lines << " lines) are shown, the rest is in " << path << "."
                       << std::endl;
  if (!text.empty() && !IsLicenceLineEnd(text.back())) text += u'\n';
  return text + LicenceGoesOnLine(path);
}

std::u16string LicenceScreenText(const CStdStr& path, const CStdStr& language) {
  const LicenceFileText file = ReadLicenceFile(path, LanguageCodePage(language), BytesToRead(kLicenceLayoutBudget));
  if (!file.read) return std::u16string();
  return LicenceScreenText(file, path);
}
