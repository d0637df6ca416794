// Small XPS packages made on the spot: a sound minimal one and the edits that break or bend it.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "packagereader_support.h"

namespace host::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline const std::string kContentTypes =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>)"
    R"(<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>)"
    R"(<Default Extension="FPage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/Metadata/Job_PT.xml" ContentType="application/vnd.ms-printing.printticket+xml"/>)"
    R"(</Types>)";

inline std::string Relationships(const std::string& inner)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner + "</Relationships>";
}

inline std::string Relationship(const std::string& id, const std::string& type, const std::string& target, const std::string& extra = "")
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

// The XPS namespace of the markup, and the prefix of its relationship types.
inline const std::string kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
inline const std::string kXps = kXpsNamespace + "/";
inline const std::string kPrintTicketType = kXps + "printticket";

inline std::string Page(const std::string& text)
{
    return "<FixedPage xmlns=\"" + kXpsNamespace + "\" Width=\"10\" Height=\"10\"><!--" + text + "--></FixedPage>";
}

inline std::string FixedDocument(const std::vector<std::string>& pages)
{
    std::string markup = "<FixedDocument xmlns=\"" + kXpsNamespace + "\">";
    for (const std::string& page : pages) markup += "<PageContent Source=\"" + page + "\"/>";
    return markup + "</FixedDocument>";
}

// A small sound package: one document of two pages, the first using an image and having a
// hyperlink, the sequence a job ticket.
inline Entries MinimalPackage()
{
    return {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", Relationships(Relationship("R0", kXps + "fixedrepresentation", "/FixedDocumentSequence.fdseq"))},
        {"FixedDocumentSequence.fdseq",
         "<FixedDocumentSequence xmlns=\"" + kXpsNamespace + "\"><DocumentReference Source=\"Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>"},
        {"_rels/FixedDocumentSequence.fdseq.rels", Relationships(Relationship("R0", kXps + "printticket", "Metadata/Job_PT.xml"))},
        {"Metadata/Job_PT.xml", "<ticket/>"},
        {"Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "Pages/2.fpage"})},
        {"Documents/1/Pages/1.fpage", Page("one")},
        {"Documents/1/Pages/2.fpage", Page("two")},
        {"Documents/1/Pages/_rels/1.fpage.rels",
         Relationships(Relationship("R1", kXps + "required-resource", "../../../Resources/a.png") +
                       Relationship("R2", "http://example.com/link", "http://example.com/", " TargetMode=\"External\""))},
        {"Resources/a.png", std::string("\x89PNG\r\n\x1a\n", 8)},
    };
}

inline void Replace(Entries& entries, const std::string& name, const std::string& bytes)
{
    for (auto& entry : entries) {
        if (entry.first == name) {
            entry.second = bytes;
            return;
        }
    }
    entries.emplace_back(name, bytes);
}

inline void Remove(Entries& entries, const std::string& name)
{
    std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
}

inline void Rename(Entries& entries, const std::string& from, const std::string& to)
{
    for (auto& entry : entries) {
        if (entry.first == from) entry.first = to;
    }
}

// Splits an entry into pieces of the given sizes (the rest goes into the last piece), named with
// the given spellings of ".piece" and ".last.piece".
inline void Split(Entries& entries, const std::string& name, std::vector<std::size_t> sizes,
                  const std::string& piece = ".piece", const std::string& last = ".last.piece")
{
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == name; });
    ASSERT_NE(found, entries.end());
    const std::string bytes = found->second;
    entries.erase(found);
    std::size_t at = 0;
    for (std::size_t i = 0; i <= sizes.size(); ++i) {
        const bool isLast = i == sizes.size();
        const std::size_t size = isLast ? bytes.size() - at : sizes[i];
        entries.emplace_back(name + "/[" + std::to_string(i) + "]" + (isLast ? last : piece), bytes.substr(at, size));
        at += size;
    }
}

// An entry of an archive written byte by byte, for names and fields that ZIP libraries do not write.
struct RawEntry {
    std::string name;
    std::string bytes;
    std::uint16_t flags = 0;      // the general purpose flags (bit 11: the name is UTF-8)
    bool fullSizeField = false;   // the directory gives its size as 0xFFFFFFFF, with no ZIP64 record
    int headerOf = -1;            // the directory points at this earlier entry's local header, and
                                  // the entry has none of its own
};

inline std::vector<RawEntry> RawEntries(const Entries& entries)
{
    std::vector<RawEntry> raw;
    for (const auto& [name, bytes] : entries) raw.push_back(RawEntry{name, bytes});
    return raw;
}

// The bytes of a ZIP archive of stored entries.
inline std::string RawZip(const std::vector<RawEntry>& entries)
{
    auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string archive, directory;
    std::vector<std::uint64_t> offsets;
    for (const RawEntry& entry : entries) {
        const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())));
        const std::uint64_t offset = entry.headerOf >= 0 ? offsets.at(static_cast<std::size_t>(entry.headerOf)) : archive.size();
        offsets.push_back(offset);
        if (entry.headerOf < 0) {
            put(archive, 0x04034b50, 4);
            put(archive, 20, 2);
            put(archive, entry.flags, 2);
            put(archive, 0, 2);       // stored
            put(archive, 0, 2);       // time
            put(archive, 0x21, 2);    // 1980-01-01
            put(archive, crc, 4);
            put(archive, entry.bytes.size(), 4);
            put(archive, entry.bytes.size(), 4);
            put(archive, entry.name.size(), 2);
            put(archive, 0, 2);
            archive += entry.name + entry.bytes;
        }

        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, entry.flags, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0x21, 2);
        put(directory, crc, 4);
        put(directory, entry.fullSizeField ? 0xFFFFFFFF : entry.bytes.size(), 4);
        put(directory, entry.fullSizeField ? 0xFFFFFFFF : entry.bytes.size(), 4);
        put(directory, entry.name.size(), 2);
        put(directory, 0, 2);   // extra
        put(directory, 0, 2);   // comment
        put(directory, 0, 2);   // disk
        put(directory, 0, 2);   // internal attributes
        put(directory, 0, 4);   // external attributes
        put(directory, offset, 4);
        directory += entry.name;
    }
    const std::uint64_t directoryOffset = archive.size();
    archive += directory;
    put(archive, 0x06054b50, 4);
    put(archive, 0, 2);
    put(archive, 0, 2);
    put(archive, entries.size(), 2);
    put(archive, entries.size(), 2);
    put(archive, directory.size(), 4);
    put(archive, directoryOffset, 4);
    put(archive, 0, 2);
    return archive;
}

}  // namespace host::test
