// Compressed setup files made by the tests: SZDD files (every byte a literal) and cabinets of one
// folder, stored or MS-ZIP (each data block "CK" and a raw deflate stream of up to 32 KiB).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cab {

// Little-endian: 0x5A21 goes out as 0x21 and then 0x5A.
inline void Put16(std::string& b, std::uint16_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& b, std::uint32_t v)
{
    Put16(b, static_cast<std::uint16_t>(v));
    Put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites four bytes already in place, little-endian, for fields known only once the rest is
// built.
inline void Set32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// After the header, a 0xFF flag byte comes before each group of up to 8 bytes. For 10 bytes of
// content: flag, 8 bytes, then flag, 2 bytes (append clamps at the end), for 26 bytes in all.
inline std::string Szdd(const std::string& content, char missingChar)
{
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out.push_back('A');
    out.push_back(missingChar);
    Put32(out, static_cast<std::uint32_t>(content.size()));
    for (std::size_t i = 0; i < content.size(); i += 8) {
        out.push_back(static_cast<char>(0xFF));
        out.append(content, i, 8);
    }
    return out;
}

inline std::string Deflate(const std::string& block)
{
    z_stream z{};
    // Window bits of -15 give a raw deflate stream with no zlib header or trailer. Each block gets
    // a fresh stream, so no block depends on another.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus a margin leaves room for a single Z_FINISH call to finish the stream.
    std::string out(deflateBound(&z, block.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(block.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Files of one folder, in order; msZip chooses the compression.
inline std::string Cabinet(const std::vector<std::pair<std::string, std::string>>& files, bool msZip)
{
    std::string all;
    for (const auto& f : files) all += f.second;
    std::string entries;
    // Each file's offset into the folder's uncompressed bytes: files of 5 and 3 bytes get 0 and 5.
    std::uint32_t offset = 0;
    for (const auto& f : files) {
        Put32(entries, static_cast<std::uint32_t>(f.second.size()));
        Put32(entries, offset);
        Put16(entries, 0);       // folder
        Put16(entries, 0x5A21);  // date
        Put16(entries, 0x6000);  // time
        Put16(entries, 0x20);    // attributes
        entries += f.first;
        entries.push_back('\0');
        offset += static_cast<std::uint32_t>(f.second.size());
    }
    std::string data;
    std::uint16_t blocks = 0;
    // 32768-byte blocks: 70000 bytes make blocks of 32768, 32768 and 4464. With no content, the
    // second condition still writes one empty block, and the break ends the loop.
    for (std::size_t at = 0; at < all.size() || (all.empty() && blocks == 0); at += 32768) {
        std::string block = all.substr(at, 32768);
        std::string packed = msZip ? "CK" + Deflate(block) : block;
        Put32(data, 0);
        // The stored size counts the two "CK" bytes in front of the deflated data.
        Put16(data, static_cast<std::uint16_t>(packed.size()));
        Put16(data, static_cast<std::uint16_t>(block.size()));
        data += packed;
        ++blocks;
        if (all.empty()) break;
    }
    std::string out("MSCF", 4);
    Put32(out, 0);
    Put32(out, 0);  // total size, set below
    Put32(out, 0);
    // The header written below takes 36 bytes, and the one folder record takes 8 more, so file
    // entries start at 44.
    Put32(out, 36 + 8);  // first file entry
    Put32(out, 0);
    out.push_back(3);
    out.push_back(1);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(files.size()));
    Put16(out, 0);
    Put16(out, 0x1234);
    Put16(out, 0);
    Put32(out, static_cast<std::uint32_t>(36 + 8 + entries.size()));  // folder's first data block
    Put16(out, blocks);
    // The folder's compression: 1 for MS-ZIP, 0 for stored.
    Put16(out, msZip ? 1 : 0);
    out += entries;
    out += data;
    // Offset 8 is the total-size field left as zero above.
    Set32(out, 8, static_cast<std::uint32_t>(out.size()));
    return out;
}

}  // namespace cab
