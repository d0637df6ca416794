// What the package reader tests share: opening a package, taking every part it sends, reading a
// part's bytes, an assembly of a package's parts made independently with libzip, and small
// packages written on the spot.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/package/xps/packagereader.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/partcontent.h"
#include "platform/pipeline/sentpart.h"
#include "platform/text/wide.h"
#include "tests/testdata.h"

namespace host::test {

using platform::pipeline::Part;
using platform::pipeline::PartFactory;
using platform::pipeline::SentPart;

inline std::string TestPackage(const std::string& name) { return testdata::Path("xps/" + name); }

inline std::string Utf8(std::u16string_view text) { return platform::text::ToUtf8(text); }

struct OpenedPackage {
    HRESULT result = E_FAIL;
    PackageError error;
    std::shared_ptr<PartFactory> factory;
    std::unique_ptr<PackageReader> reader;
};

inline OpenedPackage OpenPackage(const std::string& path)
{
    OpenedPackage opened;
    opened.factory = std::make_shared<PartFactory>();
    opened.result = PackageReader::Open(path, opened.factory, opened.reader, opened.error);
    return opened;
}

// Everything SendParts sends, in order, through a channel wide enough to hold it all.
inline std::vector<SentPart> SendAll(PackageReader& reader, const std::shared_ptr<PartFactory>& factory, HRESULT* result = nullptr)
{
    auto channel = std::make_shared<platform::pipeline::PartChannel>(1000000);
    CComPtr<platform::pipeline::ChannelWriter> writer;
    writer.Attach(new platform::pipeline::ChannelWriter(channel, factory));
    HRESULT hr = reader.SendParts(writer);
    if (result) *result = hr;
    channel->CloseWriting();
    std::vector<SentPart> parts;
    SentPart part;
    while (channel->Take(part) == S_OK) parts.push_back(std::move(part));
    return parts;
}

inline Part* PartOf(const SentPart& sent) { return Part::FromUnknown(sent.part); }

inline std::string Bytes(const Part& part)
{
    std::string bytes;
    platform::pipeline::ContentPtr content = part.Content();
    EXPECT_TRUE(content) << Utf8(part.Name());
    if (content) {
        EXPECT_EQ(platform::pipeline::ReadAllContent(*content, bytes), S_OK) << Utf8(part.Name());
    }
    return bytes;
}

// A part name as the tests compare it: no leading "/", percent-escapes decoded, lower case.
inline std::string NameKey(std::string name)
{
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            key.push_back(static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
        }
    }
    return key;
}

// "<part>/[<n>].piece" or "<part>/[<n>].last.piece", any case.
inline bool SplitPieceName(const std::string& name, std::string& part, unsigned long& number)
{
    std::string lower = NameKey(name);
    std::size_t open = lower.rfind("/[");
    std::size_t close = lower.rfind("]");
    if (open == std::string::npos || close == std::string::npos || close < open + 3) return false;
    std::string suffix = lower.substr(close + 1);
    std::string digits = lower.substr(open + 2, close - open - 2);
    if ((suffix != ".piece" && suffix != ".last.piece") || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    part = name.substr(0, open);
    number = std::stoul(digits);
    return true;
}

// The package's parts by NameKey, each the concatenation of its pieces in order, read with libzip
// directly.
inline std::map<std::string, std::string> AssembleWithLibzip(const std::string& path)
{
    std::map<std::string, std::string> parts;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << path;
    if (archive == nullptr) return parts;
    std::map<std::string, std::map<unsigned long, std::string>> pieces;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        std::string name = zip_get_name(archive, i, 0);
        if (name.back() == '/') continue;
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        EXPECT_NE(file, nullptr) << name;
        if (!file) continue;
        std::string bytes;
        char buffer[65536];
        zip_int64_t read = 0;
        while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(read));
        zip_fclose(file);
        std::string part;
        unsigned long number = 0;
        if (SplitPieceName(name, part, number)) {
            pieces[NameKey(part)][number] = std::move(bytes);
        } else {
            parts[NameKey(name)] = std::move(bytes);
        }
    }
    for (auto& [name, numbered] : pieces) {
        std::string& bytes = parts[name];
        for (auto& [number, piece] : numbered) bytes += piece;
    }
    zip_discard(archive);
    return parts;
}

// Writes a ZIP with the given entries (name, bytes) in order, deflated or stored; false on failure.
inline bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries, bool store = false)
{
    std::filesystem::remove(path);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) return false;
    // The sources read from the strings at close time; keep them alive until then.
    std::vector<std::string> kept;
    kept.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        kept.push_back(bytes);
        zip_source_t* source = zip_source_buffer(archive, kept.back().data(), kept.back().size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || (store && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)) {
            if (source && index < 0) zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// A folder of its own for a test's files, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xpsreader-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        _path = made ? made : pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(_path); }
    std::string File(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

}  // namespace host::test
