/*
 * Helpers that run xpspipe or another program as a child process, with a time limit and captured
 * streams, and read a written package back with libzip and libxml2 rather than the host's own
 * reader. Start is the one fork and exec path, used by StartXpsPipe and RunProgram. ReadZipEntries
 * feeds AssembledParts, which joins pieces into whole parts keyed by names with a leading "/".
 * Those parts then feed RelationshipMeanings, whose result DiscardControlParts reads, and
 * DeclaredContentTypes. Part names are compared after Folded.
 */
#include "xpspipe_support.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/package/opc/partreference.h"
#include "platform/text/wide.h"

namespace host::pipetest {

namespace fs = std::filesystem;

std::string SharedPackage(const std::string& name) { return testdata::Path("xps/" + name); }

std::vector<std::string> SharedValidPackages() { return testdata::Packages(); }

std::string PackageTestName(const ::testing::TestParamInfo<std::string>& info)
{
    // With no dot, rfind gives npos and substr keeps the whole name; for example "a-b.c.xps"
    // becomes "a-b.c", then "a_b_c".
    std::string name = info.param.substr(0, info.param.rfind('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

ScratchFolder::ScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the trailing XXXXXX in place,
    // so it needs this writable, null-ended copy.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/xpspipe-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Failure is recorded without stopping the test.
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
    _path = name.data();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(_path, ignored);
}

std::vector<std::string> ScratchFolder::Files() const
{
    std::vector<std::string> names;
    // Only names are kept, not full paths; directory order is unspecified, so they are sorted for
    // stable comparisons.
    for (const fs::directory_entry& entry : fs::directory_iterator(_path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindProgram(const char* name)
{
    // Only these fixed folders are searched, not PATH; the first executable match wins.
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string path = std::string(folder) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string, not an error.
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each '\n' but keeps a final line with no newline, so "a\nb" and "a\nb\n" both
    // give {"a", "b"}; a '\r' stays on its line.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> LinesOfStage(const std::vector<std::string>& lines, int stage)
{
    std::vector<std::string> selected;
    // The trailing space stops stage 1 from matching "stage 12 ...".
    std::string prefix = "stage " + std::to_string(stage) + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) selected.push_back(line.substr(prefix.size()));
    }
    return selected;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // trunc replaces any earlier contents; binary mode writes the bytes untranslated.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Starts `program` with its streams on the given descriptors.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments, int out, int err,
            const std::function<void()>& inChild = nullptr)
{
    pid_t child = fork();
    if (child == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Standard input comes from /dev/null, so the child never waits on a terminal.
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // This runs after the redirections and before exec, so it can still change limits or
        // descriptors.
        if (inChild) inChild();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the run then shows exit code 127, and _exit skips
        // flushing stdio buffers copied from the parent.
        _exit(127);
    }
    return child;
}

}  // namespace

pid_t StartXpsPipe(const std::vector<std::string>& arguments)
{
    int devNull = open("/dev/null", O_WRONLY);
    pid_t child = Start(XPSPIPE_PATH, arguments, devNull, devNull);
    // The child holds its own copies of the descriptor, so the parent's can be closed at once.
    close(devNull);
    return child;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds,
                      const std::string& standardOutput, const std::function<void()>& inChild)
{
    ProgramRun run;
    char outName[] = "/tmp/xpspipe-out-XXXXXX";
    char errName[] = "/tmp/xpspipe-err-XXXXXX";
    // Output goes to a temporary file unless a path is named, which is created or truncated.
    int out = standardOutput.empty() ? mkstemp(outName) : open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = mkstemp(errName);
    pid_t child = Start(program, arguments, out, err, inChild);
    close(out);
    close(err);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Polls every 5 ms with WNOHANG until the child ends or the deadline passes.
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            // SIGKILL cannot be caught; the blocking waitpid after it reaps the child so no zombie
            // is left.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout, exitCode stays -1 and signal stays 0 even though the child was killed.
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (!run.timedOut && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    // The files are read only after the child has ended, so they hold all it wrote.
    if (standardOutput.empty()) {
        run.out = ReadFile(outName);
        unlink(outName);
    }
    run.err = ReadFile(errName);
    unlink(errName);
    return run;
}

ProgramRun RunXpsPipe(const std::vector<std::string>& arguments, int timeoutSeconds, const std::string& standardOutput,
                      const std::function<void()>& inChild)
{
    return RunProgram(XPSPIPE_PATH, arguments, timeoutSeconds, standardOutput, inChild);
}

std::vector<ZipEntry> ReadZipEntries(const std::string& path, bool strict)
{
    std::vector<ZipEntry> entries;
    int error = 0;
    // ZIP_CHECKCONS is added only when strict.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0), &error);
    if (archive == nullptr) {
        ADD_FAILURE() << path << ": cannot be opened as a ZIP archive (" << error << ")";
        return entries;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer is sized from the entry's uncompressed size before it is read.
        ZipEntry entry{stat.name, std::string(static_cast<std::size_t>(stat.size), '\0'), stat.comp_method};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // A failed or short read is recorded, but the entry is still kept, so every name in the
        // archive appears in the result.
        if (file == nullptr || zip_fread(file, entry.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
            ADD_FAILURE() << path << ": entry " << stat.name << " cannot be read";
        }
        if (file) zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // The archive was opened read-only, so it is closed without writing.
    zip_discard(archive);
    return entries;
}

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipEntry& entry : entries) {
        // The buffer is not copied here; libzip reads it when the archive is closed, so the
        // entries must outlive zip_close.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, entry.name.c_str(), source, 0), 0) << entry.name;
    }
    // The archive is written only now; a failure here is the first sign of a bad entry.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::map<std::string, std::string> AssembledParts(const std::string& path, bool strict)
{
    // "Doc/x.fpage/[0].piece" and "Doc/x.fpage/[1].last.piece" both match with name "Doc/x.fpage"
    // and numbers 0 and 1; icase also takes ".PIECE".
    static const std::regex piece(R"(^(.*)/\[([0-9]+)\](\.last)?\.piece$)", std::regex::icase);
    std::map<std::string, std::map<int, std::string>> pieces;
    std::map<std::string, std::string> parts;
    for (ZipEntry& entry : ReadZipEntries(path, strict)) {
        // Folder entries end with '/' and hold no part.
        if (entry.name.empty() || entry.name.back() == '/') continue;
        std::smatch match;
        if (std::regex_match(entry.name, match, piece)) {
            // Keys are ints, so piece [10] sorts after [2], unlike string order; a repeated number
            // keeps the last bytes read.
            pieces["/" + match[1].str()][std::stoi(match[2].str())] = std::move(entry.bytes);
        } else {
            parts["/" + entry.name] = std::move(entry.bytes);
        }
    }
    for (auto& [name, numbered] : pieces) {
        // operator[] creates the part, or appends after a whole entry of the same name; pieces
        // "ab" then "cd" give "abcd".
        std::string& bytes = parts[name];
        for (auto& [number, content] : numbered) bytes += content;
    }
    return parts;
}
#pragma GCC diagnostic pop

std::string Folded(std::string text)
{
    // The unsigned char cast keeps bytes above 127 valid input for tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string Attribute(xmlNode* node, const char* name)
{
    // A missing attribute gives null, which becomes an empty string.
    xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Calls `each` for every child element of the markup's root.
template <typename Each>
void ForEachEntry(const std::string& markup, Each each)
{
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDoc* document = xmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr, nullptr, XML_PARSE_NONET);
    // A failed ASSERT returns from this function only; the caller goes on with nothing visited.
    ASSERT_NE(document, nullptr) << "not well-formed XML: " << markup.substr(0, 200);
    for (xmlNode* child = xmlDocGetRootElement(document)->children; child; child = child->next) {
        // Text and comment nodes between entries are skipped.
        if (child->type == XML_ELEMENT_NODE) each(child);
    }
    xmlFreeDoc(document);
}

// "/a/_rels/b.xml.rels" -> "/a/b.xml"; "/_rels/.rels" -> "/".
std::string SourceOfRelationships(const std::string& name)
{
    // The name must contain "/_rels/" and end with ".rels". 7 is the length of "/_rels/" and 5 of
    // ".rels": "/a/_rels/b.xml.rels" has 19 chars and rels 2, so file = substr(9, 5) = "b.xml".
    std::size_t rels = name.rfind("/_rels/");
    std::string folder = name.substr(0, rels + 1);
    std::string file = name.substr(rels + 7, name.size() - rels - 7 - 5);
    return file.empty() ? "/" : folder + file;
}

}  // namespace

bool IsRelationshipsPart(const std::string& name)
{
    // The "/_rels/" folder must match in exact case, while the ".rels" ending is folded.
    return name.find("/_rels/") != std::string::npos && Folded(name).ends_with(".rels");
}

std::map<std::string, std::set<Meaning>> RelationshipMeanings(const std::map<std::string, std::string>& parts)
{
    std::map<std::string, std::set<Meaning>> meanings;
    for (const auto& [name, bytes] : parts) {
        if (!IsRelationshipsPart(name)) continue;
        std::string source = SourceOfRelationships(name);
        // An empty set is made even when the part holds no relationships, so each relationships
        // part has an entry.
        std::set<Meaning>& set = meanings[source];
        ForEachEntry(bytes, [&](xmlNode* node) {
            bool external = Attribute(node, "TargetMode") == "External";
            std::string target = Attribute(node, "Target");
            // Internal targets are resolved against the source part and folded so they compare
            // with folded part names; external ones stay as written.
            if (!external) {
                target = Folded(platform::text::ToUtf8(
                    package::ResolvePartReference(platform::text::FromUtf8(source), platform::text::FromUtf8(target))));
            }
            // Ids are not kept, so relationships differing only by Id collapse into one meaning.
            set.emplace(Attribute(node, "Type"), target, external);
        });
    }
    return meanings;
}

bool IsDiscardControl(const Meaning& meaning)
{
    const std::string& type = std::get<0>(meaning);
    // External relationships never count, whatever their type; the type matches by its ending
    // only.
    return !std::get<2>(meaning) && type.ends_with("/discard-control");
}

std::set<std::string> DiscardControlParts(const std::map<std::string, std::set<Meaning>>& meanings)
{
    std::set<std::string> parts;
    // Only the package's own relationships, under "/", are looked at.
    auto package = meanings.find("/");
    if (package == meanings.end()) return parts;
    for (const Meaning& meaning : package->second) {
        if (IsDiscardControl(meaning)) parts.insert(std::get<1>(meaning));
    }
    return parts;
}

std::map<std::string, std::string> DeclaredContentTypes(const std::map<std::string, std::string>& parts)
{
    std::map<std::string, std::string> defaults, overrides, declared;
    // The leading "/" matches the names AssembledParts gives.
    auto types = parts.find("/[Content_Types].xml");
    if (types == parts.end()) {
        ADD_FAILURE() << "no [Content_Types].xml";
        return declared;
    }
    ForEachEntry(types->second, [&](xmlNode* node) {
        // A repeated Default or Override keeps the last one; keys are folded so lookups ignore
        // case.
        if (xmlStrEqual(node->name, BAD_CAST "Default")) defaults[Folded(Attribute(node, "Extension"))] = Attribute(node, "ContentType");
        if (xmlStrEqual(node->name, BAD_CAST "Override")) overrides[Folded(Attribute(node, "PartName"))] = Attribute(node, "ContentType");
    });
    for (const auto& [name, bytes] : parts) {
        if (name == "/[Content_Types].xml") continue;
        std::string type;
        // An Override for the part wins over any Default for its extension.
        if (auto found = overrides.find(Folded(name)); found != overrides.end()) {
            type = found->second;
        } else {
            std::size_t dot = name.rfind('.');
            std::size_t slash = name.rfind('/');
            // Requiring the dot after the last slash stops "/a.b/c" from taking "b/c" as an
            // extension.
            if (dot != std::string::npos && dot > slash) {
                if (auto byExtension = defaults.find(Folded(name.substr(dot + 1))); byExtension != defaults.end()) type = byExtension->second;
            }
        }
        // A part with neither match still gets an entry, with an empty type.
        declared[name] = type;
    }
    return declared;
}

}  // namespace host::pipetest
