// What the package writer and xpspipe tests share: a scratch folder, running a program with a
// time limit, and reading a written package back independently of the host (libzip for the
// archive, libxml2 for the relationships and content types).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/testdata.h"

namespace host::pipetest {

std::string SharedPackage(const std::string& name);  // a package of the shared test data
// Every *.xps there but the invalid ones; without the shared test data one name that stands for
// them, so that the tests over them are still listed (and skip).
std::vector<std::string> SharedValidPackages();
// A package's name as a test name: "letter_52p_perpage_pt" for "letter_52p_perpage_pt.xps".
std::string PackageTestName(const ::testing::TestParamInfo<std::string>& info);

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& Path() const { return _path; }
    std::string File(const std::string& name) const { return (_path / name).string(); }
    std::vector<std::string> Files() const;  // names of what is in it now

private:
    std::filesystem::path _path;
};

struct ProgramRun {
    int exitCode = -1;  // -1 unless it exited
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, killing it after `timeoutSeconds`. Its standard output goes to
// `standardOutput` when one is named (and `out` stays empty). `inChild`, when given, runs in the
// child just before the program starts (limits, other streams).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds = 60,
                      const std::string& standardOutput = "", const std::function<void()>& inChild = nullptr);
ProgramRun RunXpsPipe(const std::vector<std::string>& arguments, int timeoutSeconds = 60, const std::string& standardOutput = "",
                      const std::function<void()>& inChild = nullptr);
// Starts xpspipe with `arguments` and its output streams to /dev/null; its process id.
pid_t StartXpsPipe(const std::vector<std::string>& arguments);

// The program's path; empty when it is not installed.
std::string FindProgram(const char* name);

std::string ReadFile(const std::string& path);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text);
// The lines of an xpspipe trace that `stage` wrote ("stage N ..."), without that prefix.
std::vector<std::string> LinesOfStage(const std::vector<std::string>& lines, int stage);
void WriteFile(const std::string& path, const std::string& bytes);

struct ZipEntry {
    std::string name;
    std::string bytes;
    unsigned method = 0;  // ZIP_CM_STORE, ZIP_CM_DEFLATE...
};
// With `strict`, the archive must also pass libzip's consistency checks (as what we write must).
std::vector<ZipEntry> ReadZipEntries(const std::string& path, bool strict = false);
// Writes entries as they are given (names, bytes), deflated.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

// The parts of a package by name ("/Documents/1/FixedDocument.fdoc"), interleaved pieces joined
// in order; folder entries left out.
std::map<std::string, std::string> AssembledParts(const std::string& path, bool strict = false);

// A relationship as it means: its type, its target resolved to a part name (as written when
// external), and its mode.
using Meaning = std::tuple<std::string, std::string, bool>;
// The relationships of each part ("/" for the package) by their meaning.
std::map<std::string, std::set<Meaning>> RelationshipMeanings(const std::map<std::string, std::string>& parts);
// Whether a relationship names a discard-control part (which the host never writes).
bool IsDiscardControl(const Meaning& meaning);
// The parts that the package's relationships ("/" of `meanings`) name as discard-control parts,
// as relationship targets are given there (folded).
std::set<std::string> DiscardControlParts(const std::map<std::string, std::set<Meaning>>& meanings);
// The content type that "[Content_Types].xml" gives each part of `parts`.
std::map<std::string, std::string> DeclaredContentTypes(const std::map<std::string, std::string>& parts);
bool IsRelationshipsPart(const std::string& name);
// ASCII letters in lower case, as part names compare.
std::string Folded(std::string text);

}  // namespace host::pipetest
