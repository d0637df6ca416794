// The plug-in Dropwell end to end: every shared test package through
// `xpspipe --filter streamoptimizing --trace --check-discards`, read back and rendered with mutool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/testdata.h"

#ifdef XPSPIPE_PATH

namespace {

namespace fs = std::filesystem;

// Folder that testdata::Path gives for the shared packages; each test parameter is a file name
// inside it.
const std::string kPackages = testdata::Path("xps");

// Lower-cases byte by byte, so part names from the archive and targets from relationships compare
// equal whatever their case.
std::string Lower(std::string text)
{
    // Each byte goes to std::tolower as unsigned char, so bytes above 127 never reach it as
    // negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Wraps text in single quotes for the shell and turns each quote inside it into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) { return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'"; }

// Runs a command line under a time limit; its exit code.
int RunCommand(const std::string& command)
{
    // std::system returns a wait status, so the exit code is unpacked with WEXITSTATUS. A command
    // ended by a signal yields -1. A command stopped by timeout ends with timeout's own nonzero
    // code, never 0.
    const int status = std::system(("timeout 120 " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "command -v" succeeds only when mutool is found on PATH; its output is thrown away so the check
// prints nothing.
bool HaveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

// One archive member: its uncompressed bytes, and whether it was stored without compression
// (ZIP_CM_STORE), which the image check reads.
struct Entry {
    std::string bytes;
    bool stored = false;
};

// The package's parts by lower-cased name (without the leading "/").
std::map<std::string, Entry> ReadPackage(const std::string& path)
{
    // An archive that cannot be opened yields an empty map, so the checks that follow find no
    // parts.
    std::map<std::string, Entry> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // Members whose stat fails are left out of the map.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
        Entry entry;
        entry.stored = stat.comp_method == ZIP_CM_STORE;
        // The buffer takes the uncompressed size. If the member cannot be opened, the entry keeps
        // that many zero bytes.
        entry.bytes.resize(stat.size);
        if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        // Archive names carry no leading slash. A later member whose name differs only in case
        // replaces the earlier one.
        entries[Lower(stat.name)] = std::move(entry);
    }
    zip_close(archive);
    return entries;
}

// Each pair becomes a member under its name. zip_source_buffer is given 0 for freeing, so libzip
// neither copies nor frees the bytes, and entries must stay alive until zip_close writes the
// archive.
void WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT in this void helper returns from it only, so callers go on with whatever was
    // written.
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The relationships part of a part ("documents/1/pages/1.fpage" -> "documents/1/pages/_rels/1.fpage.rels").
std::string RelationshipsOf(const std::string& part)
{
    // With no slash the folder is the root: "1.fpage" gives "_rels/1.fpage.rels".
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? "_rels/" + part + ".rels" : part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// Targets of the relationships of one type (the type's last segment), made absolute and lower-cased.
std::vector<std::string> Targets(const std::map<std::string, Entry>& package, const std::string& part, const std::string& type)
{
    std::vector<std::string> targets;
    // A part without a relationships part has no targets; this is not treated as an error.
    auto rels = package.find(RelationshipsOf(part));
    if (rels == package.end()) return targets;
    static const std::regex relationship("<Relationship\\b[^>]*>");
    // Captures the last segment of Type, so ".../required-resource" yields "required-resource",
    // which is then compared with type.
    static const std::regex typeAttribute("Type=\"[^\"]*/([^\"/]+)\"");
    static const std::regex targetAttribute("Target=\"([^\"]*)\"");
    const std::string& xml = rels->second.bytes;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), relationship); it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        std::smatch match;
        if (!std::regex_search(element, match, typeAttribute) || match[1] != type) continue;
        if (!std::regex_search(element, match, targetAttribute)) continue;
        std::string target = match[1];
        // A relative target resolves against the part's folder. On "documents/1/pages/9.fpage",
        // "../Resources/brand.icc" becomes "/documents/1/pages/../Resources/brand.icc".
        if (!target.starts_with("/")) {
            const size_t slash = part.rfind('/');
            target = "/" + (slash == std::string::npos ? "" : part.substr(0, slash + 1)) + target;
        }
        // lexically_normal folds the ".." away, giving "/documents/1/Resources/brand.icc".
        // Dropping the slash and lower-casing yields "documents/1/resources/brand.icc", the key
        // form ReadPackage uses.
        targets.push_back(Lower(fs::path(target).lexically_normal().string().substr(1)));
    }
    return targets;
}

class DropwellPackage : public ::testing::TestWithParam<std::string> {
protected:
    // The folder name joins the process id and the package name, so each package and each test
    // process gets its own scratch folder. SetUp creates it and TearDown deletes it.
    fs::path folder = fs::temp_directory_path() / ("dropwell-" + std::to_string(::getpid()) + "-" + GetParam());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_P(DropwellPackage, PassesWithItsDiscardsTicketsAndRendering)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string input = kPackages + "/" + GetParam();
    const std::string output = (folder / "out.xps").string();
    const std::string trace = (folder / "trace.txt").string();
    // xpspipe must exit 0 for the package; the trace file it writes feeds the ordering check
    // below.
    ASSERT_EQ(RunCommand(std::string(Quoted(XPSPIPE_PATH)) + " --filter streamoptimizing --trace " + Quoted(trace) +
                  " --check-discards " + Quoted(input) + " " + Quoted(output)),
              0);

    const auto package = ReadPackage(output);
    ASSERT_FALSE(package.empty());
    std::set<std::string> tickets;
    int owners = 0;
    for (const auto& [name, entry] : package) {
        // Only fixed pages and fixed documents must carry print tickets.
        if (!name.ends_with(".fpage") && !name.ends_with(".fdoc")) continue;
        const auto own = Targets(package, name, "printticket");
        // Each such part must relate to exactly one print ticket.
        ASSERT_EQ(own.size(), 1u) << name << " has no print ticket";
        tickets.insert(own[0]);
        ++owners;
        if (!name.ends_with(".fpage")) continue;
        // Every image a page requires, matched by extension on the lower-cased target, must be in
        // the output and stored uncompressed.
        for (const std::string& resource : Targets(package, name, "required-resource")) {
            static const std::regex image("\\.(png|jpe?g|tiff?|wdp|jxr)$");
            if (!std::regex_search(resource, image)) continue;
            auto stored = package.find(resource);
            ASSERT_NE(stored, package.end()) << resource;
            EXPECT_TRUE(stored->second.stored) << resource << " is compressed";
        }
    }
    // At least two owners, so the check that no ticket is shared has something to compare.
    EXPECT_GT(owners, 1);
    // tickets is a set, so two owners that share a ticket make it smaller than owners.
    EXPECT_EQ(tickets.size(), static_cast<size_t>(owners)) << "pages or documents share a print ticket";

    // Each discard-control part comes right before its sentinel page (other discards aside).
    std::ifstream lines(trace);
    // pending holds the sentinel of the latest DiscardControl line that no other stage-1 line has
    // followed yet.
    std::string line, pending;
    static const std::regex discard("^stage 1 DiscardControl sentinel=(\\S+) target=");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, discard)) {
            // Consecutive discards must name the same sentinel. For example, two DiscardControl
            // lines for sentinel /p2 and then "SendFixedPage /p2" pass, but a DiscardControl for
            // /p3 between them fails.
            if (!pending.empty()) {
                EXPECT_EQ(match[1].str(), pending);
            }
            pending = match[1];
        } else if (line.starts_with("stage 1 ") && !pending.empty()) {
            EXPECT_EQ(line, "stage 1 SendFixedPage " + pending);
            pending.clear();
        }
    }

    // Without mutool the test ends as skipped, but only after every check above has run.
    if (!HaveMutool()) GTEST_SKIP() << "mutool is not installed: pages not rendered";
    fs::create_directories(folder / "in");
    fs::create_directories(folder / "out");
    // Both packages are drawn at 20 dpi to one PGM per page. %d numbers the files, so equal file
    // names in "in" and "out" pair the same page.
    ASSERT_EQ(RunCommand("mutool draw -q -r 20 -o " + Quoted((folder / "in" / "%d.pgm").string()) + " " + Quoted(input) + " 2>/dev/null"), 0);
    ASSERT_EQ(RunCommand("mutool draw -q -r 20 -o " + Quoted((folder / "out" / "%d.pgm").string()) + " " + Quoted(output) + " 2>/dev/null"), 0);
    int pages = 0;
    for (const auto& rendered : fs::directory_iterator(folder / "in")) {
        ++pages;
        // A page missing from "out" opens as a failed stream, reads as an empty string, and so
        // fails the comparison.
        std::ifstream a(rendered.path(), std::ios::binary), b(folder / "out" / rendered.path().filename(), std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(a)), {}), after((std::istreambuf_iterator<char>(b)), {});
        EXPECT_EQ(before == after, true) << "page " << rendered.path().filename() << " renders differently";
    }
    // At least one page must have been rendered from the input.
    EXPECT_GT(pages, 0);
}

// Every character outside A-Za-z0-9 becomes '_', so the name is usable as a GoogleTest name. For
// example, "tiny_450x450_1p.xps" becomes "tiny_450x450_1p_xps".
INSTANTIATE_TEST_SUITE_P(Shared, DropwellPackage, ::testing::ValuesIn(testdata::Packages()),
                         [](const auto& info) { return std::regex_replace(info.param, std::regex("[^A-Za-z0-9]"), "_"); });

TEST(Dropwell, MalformedPageStopsTheJobWithoutOutput)
{
    // Copies every member of a one-page package into a new one, replacing each fixed page with
    // markup that is not well-formed.
    const std::string source = kPackages + "/tiny_450x450_1p.xps";
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const fs::path folder = fs::temp_directory_path() / ("dropwell-malformed-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* archive = zip_open(source.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // Neither the Path element nor FixedPage is closed, so the page cannot be parsed.
        if (std::string(stat.name).ends_with(".fpage")) bytes = "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><Path>";
        entries.emplace_back(stat.name, bytes);
    }
    zip_close(archive);
    const std::string input = (folder / "malformed.xps").string();
    const std::string output = (folder / "out.xps").string();
    WritePackage(input, entries);
    // The run must end with exit code 1; stderr is discarded to keep the test output quiet.
    EXPECT_EQ(RunCommand(std::string(Quoted(XPSPIPE_PATH)) + " --filter streamoptimizing " + Quoted(input) + " " + Quoted(output) +
                  " 2>/dev/null"),
              1);
    // A failed job must leave no output file behind.
    EXPECT_FALSE(fs::exists(output));
    fs::remove_all(folder);
}

// A job of nine pages where a colour profile reaches pages 1 and 9 through a remote dictionary's
// context colour (page 1 may name it in its own markup instead).
std::vector<std::pair<std::string, std::string>> DictionaryProfileJob(bool firstPageNamesItItself)
{
    // The parts come as name and contents pairs for WritePackage. Names keep their case and have
    // no leading slash.
    const std::string xps = "http://schemas.microsoft.com/xps/2005/06";
    const std::string resource = "<Relationship Type=\"" + xps + "/required-resource\" ";
    auto relationships = [](const std::string& inner) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + inner + "</Relationships>";
    };
    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
         "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
         "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
         "<Default Extension=\"dict\" ContentType=\"application/vnd.ms-package.xps-resourcedictionary+xml\"/>"
         "<Default Extension=\"icc\" ContentType=\"application/vnd.ms-color.iccprofile\"/></Types>"},
        {"_rels/.rels", relationships("<Relationship Id=\"R\" Type=\"" + xps + "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"/>")},
        {"FixedDocumentSequence.fdseq", "<FixedDocumentSequence xmlns=\"" + xps + "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>"},
        {"Documents/1/Resources/colours.dict",
         "<ResourceDictionary xmlns=\"" + xps + "\" xmlns:x=\"" + xps + "/resourcedictionary-key\">"
         "<SolidColorBrush x:Key=\"Brand\" Color=\"ContextColor brand.icc 1,1,0,0\"/></ResourceDictionary>"},
        {"Documents/1/Resources/brand.icc", "not really a colour profile"},
    };
    std::string document = "<FixedDocument xmlns=\"" + xps + "\">";
    for (int page = 1; page <= 9; ++page) {
        const std::string name = std::to_string(page) + ".fpage";
        document += "<PageContent Source=\"Pages/" + name + "\"/>";
        std::string markup = "<FixedPage xmlns=\"" + xps + "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">";
        // Only pages 1 and 9 use the profile. Pages 2 to 8 fill with plain red and have no
        // relationships part.
        const bool usesProfile = page == 1 || page == 9;
        // In this variant page 1 names the profile directly in a ContextColor fill, and its
        // relationships list only the profile.
        if (usesProfile && page == 1 && firstPageNamesItItself) {
            markup += "<Path Data=\"M 0,0 L 99,0 L 99,99 Z\" Fill=\"ContextColor ../Resources/brand.icc 1,1,0,0\"/>";
            entries.emplace_back("Documents/1/Pages/_rels/" + name + ".rels",
                                 relationships(resource + "Id=\"P\" Target=\"../Resources/brand.icc\"/>"));
        } else if (usesProfile) {
            // Otherwise the page loads the remote dictionary and fills with its Brand brush. Its
            // relationships list both the dictionary and the profile as required resources.
            markup += "<FixedPage.Resources><ResourceDictionary Source=\"../Resources/colours.dict\"/></FixedPage.Resources>"
                      "<Path Data=\"M 0,0 L 99,0 L 99,99 Z\" Fill=\"{StaticResource Brand}\"/>";
            entries.emplace_back("Documents/1/Pages/_rels/" + name + ".rels",
                                 relationships(resource + "Id=\"D\" Target=\"../Resources/colours.dict\"/>" + resource +
                                               "Id=\"P\" Target=\"../Resources/brand.icc\"/>"));
        } else {
            markup += "<Path Data=\"M 0,0 L 99,0 L 99,99 Z\" Fill=\"#FF0000\"/>";
        }
        entries.emplace_back("Documents/1/Pages/" + name, markup + "</FixedPage>");
    }
    // The document part is added last because its PageContent list is built inside the page loop.
    entries.emplace_back("Documents/1/FixedDocument.fdoc", document + "</FixedDocument>");
    return entries;
}

TEST(Dropwell, AProfileNamedInADictionaryIsKeptOrRenamedThere)
{
    // Both variants reuse one folder name, so remove_all first clears what the previous pass left.
    for (bool firstPageNamesItItself : {false, true}) {
        SCOPED_TRACE(firstPageNamesItItself ? "page 1 names the profile itself" : "pages 1 and 9 through the dictionary");
        const fs::path folder = fs::temp_directory_path() / ("dropwell-dictionary-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string input = (folder / "in.xps").string();
        const std::string output = (folder / "out.xps").string();
        const std::string trace = (folder / "trace.txt").string();
        WritePackage(input, DictionaryProfileJob(firstPageNamesItItself));
        // The checker reads the references in the markup of pages and dictionaries as well.
        ASSERT_EQ(RunCommand(std::string(Quoted(XPSPIPE_PATH)) + " --filter streamoptimizing --check-discards --trace " + Quoted(trace) +
                             " " + Quoted(input) + " " + Quoted(output)),
                  0);

        // Page 9's dictionary names the profile that page 9 relates to, a part of the output.
        const auto package = ReadPackage(output);
        std::string dictionary;
        std::string profile;
        // Page 9's required resources in the output give the names of its dictionary and profile,
        // however the filter renamed them.
        for (const std::string& target : Targets(package, "documents/1/pages/9.fpage", "required-resource")) {
            if (target.ends_with(".dict")) dictionary = target;
            if (target.ends_with(".icc")) profile = target;
        }
        ASSERT_FALSE(dictionary.empty());
        ASSERT_FALSE(profile.empty());
        // Both names must be parts of the output, not only relationship targets.
        ASSERT_EQ(package.count(profile), 1u) << profile;
        ASSERT_EQ(package.count(dictionary), 1u) << dictionary;
        std::smatch named;
        const std::string& markup = package.at(dictionary).bytes;
        // The dictionary must still hold one ContextColor brush with the original channel values;
        // its profile name is captured.
        ASSERT_TRUE(std::regex_search(markup, named, std::regex("Color=\"ContextColor ([^ \"]+) 1,1,0,0\""))) << markup;
        std::string name = named[1];
        // A relative name resolves against the dictionary's own folder, the same way Targets
        // resolves relationship targets.
        if (!name.starts_with("/")) name = "/" + dictionary.substr(0, dictionary.rfind('/') + 1) + name;
        EXPECT_EQ(Lower(fs::path(name).lexically_normal().string().substr(1)), profile) << markup;

        // Named by a dictionary from page 1 on, the profile is never announced; named by page 1
        // alone, it is announced after page 1 and page 9 gets it again under a new name.
        std::ifstream lines(trace);
        int announced = 0;
        for (std::string line; std::getline(lines, line);) {
            // Counts the discard lines that mention brand.icc, case-insensitively.
            if (line.starts_with("stage 1 DiscardControl ") && Lower(line).find("brand.icc") != std::string::npos) ++announced;
        }
        EXPECT_EQ(announced, firstPageNamesItItself ? 1 : 0);
        // The original profile name survives only in the variant where no discard was announced
        // for it.
        EXPECT_EQ(profile == "documents/1/resources/brand.icc", !firstPageNamesItItself) << profile;
        fs::remove_all(folder);
    }
}

}  // namespace

#endif
