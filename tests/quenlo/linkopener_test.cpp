// Which link targets the launcher hands to the desktop: web and mail addresses and plain documents,
// never programs.
#include "linkopener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(LinkOpener, OpensAddressesAndDocumentsButNoPrograms) {
  // The process id in the folder name keeps simultaneous runs of this test from sharing or
  // deleting each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quenlo_links_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto document = folder / "readme.txt";
  const auto program = folder / "setup.sh";
  const auto entry = folder / "run.desktop";
  for (const auto& file : {document, program, entry}) std::ofstream(file) << "x";
  // Only the script gets the owner execute bit. The desktop entry is left without it, so its
  // expected rejection does not depend on permissions.
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);

  const struct {
    wxString target;
    bool openable;
  } cases[] = {
      {"https://example.invalid/page", true},
      {"HTTP://example.invalid/", true},
      {"mailto:someone@example.invalid", true},
      {wxString(document.string()), true},
      {"file://" + wxString(document.string()), true},
      {wxString(program.string()), false},
      {wxString(entry.string()), false},
      {wxString(folder.string()), false},
      {"..", false},
      {"", false},
      {wxString((folder / "missing.txt").string()), false},
  };
  for (const auto& c : cases) {
    // Streaming the target names the failing case in the message. EXPECT lets the loop check the
    // remaining cases.
    EXPECT_EQ(IsOpenableTarget(c.target), c.openable) << c.target;
  }
  // Removes the three files with the folder. missing.txt was never created, so there is nothing
  // more to clean up.
  std::filesystem::remove_all(folder);
}

}  // namespace
