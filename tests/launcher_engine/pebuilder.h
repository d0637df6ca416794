// Small program files with a version resource, made by the tests: a PE32 or PE32+ image with one
// ".rsrc" section holding the resource tree (version, id 1, language 0x409) and a VS_VERSIONINFO
// block with the translation 0409/04B0 and a "FileVersion" string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

// Stores v little-endian, low byte first, and grows the buffer when the two bytes lie past its
// end, so callers can write any offset without sizing first; 0x04B0 at 0 gives B0 04.
inline void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the low half at `at` and the high half at `at + 2`, which makes the value little-endian
// as a whole; 0xFEEF04BD becomes BD 04 EF FE.
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Pads with zero bytes to the next multiple of 4, which every key, value and child here starts on.
inline void Align(Bytes& b)
{
    while (b.size() % 4) b.push_back(0);
}

// One version block: header, key, value, children.
inline Bytes Block(const std::u16string& key, const Bytes& value, std::uint16_t valueLength, bool text, const std::vector<Bytes>& children)
{
    // The six header bytes (total length, value length, text flag) are reserved now and filled at
    // the end, since the total length is known only after the key, value and children are in
    // place.
    Bytes b(6, 0);
    for (char16_t c : key) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // The key is UTF-16 little-endian plus a zero terminator; for "Translation" that is 6 + 24 =
    // 30 bytes, padded to 32 before the value.
    b.push_back(0);
    b.push_back(0);
    Align(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        // Each child starts aligned to 4, but nothing pads after the last one, so a block's length
        // can end off a 4-byte boundary.
        Align(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // The length counts everything up to here, including padding between parts; "Translation" with
    // its 4-byte value gives 32 + 4 = 36.
    Put16(b, 0, static_cast<std::uint16_t>(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, text ? 1 : 0);
    return b;
}

// The value text in UTF-16 little-endian with a zero terminator: n characters take 2 * (n + 1)
// bytes.
inline Bytes TextValue(const std::u16string& text)
{
    Bytes b;
    for (char16_t c : text) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// The version text is stored under `name`, FileVersion unless said otherwise.
inline Bytes VersionInfo(const std::u16string& fileVersion, const std::u16string& name = u"FileVersion")
{
    // A 52-byte fixed part with only its first 32-bit field set; the other 48 bytes stay zero.
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    // For the text value the length is in characters including the terminator (fileVersion.size()
    // + 1), while the Translation pair and the fixed part give theirs in bytes (4 and 52).
    Bytes version = Block(name, TextValue(fileVersion), static_cast<std::uint16_t>(fileVersion.size() + 1), true, {});
    // Nesting from the inside out: the named string inside table "040904b0", inside
    // StringFileInfo; the language pair inside VarFileInfo; both follow the fixed part under
    // VS_VERSION_INFO.
    Bytes table = Block(u"040904b0", {}, 0, true, {version});
    Bytes strings = Block(u"StringFileInfo", {}, 0, true, {table});
    Bytes pair(4, 0);
    Put16(pair, 0, 0x0409);
    Put16(pair, 2, 0x04B0);
    Bytes translation = Block(u"Translation", pair, 4, false, {});
    Bytes vars = Block(u"VarFileInfo", {}, 0, true, {translation});
    return Block(u"VS_VERSION_INFO", fixed, 52, false, {strings, vars});
}

// The whole image; plus64 makes a PE32+ file.
inline Bytes Image(const std::u16string& fileVersion, bool plus64, const std::u16string& versionName = u"FileVersion")
{
    // The headers sit at file offset 64, and the section's bytes start at file offset 0x200 and
    // are mapped at RVA 0x1000; the data directory array begins 96 or 112 bytes into an optional
    // header of 224 or 240 bytes.
    const std::uint32_t peOffset = 64, sectionRva = 0x1000, rawOffset = 0x200;
    const std::uint16_t optionalSize = plus64 ? 240 : 224;
    const std::size_t directories = plus64 ? 112 : 96;

    Bytes rsrc;
    // Root: type 16 -> level 2 at 24; level 2: id 1 -> level 3 at 48; level 3: 0x409 -> data at 72.
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        // Each directory is 16 header bytes, with the count of id entries at offset 14 set to 1,
        // followed by one 8-byte entry of id and target, so the next one can start 24 bytes on.
        Put16(rsrc, at + 14, 1);
        Put32(rsrc, at + 16, id);
        Put32(rsrc, at + 20, target);
    };
    rsrc.resize(88, 0);
    // The high bit marks a target as the offset of a further directory; the last entry points at
    // the data entry at 72 without it.
    directory(0, 16, 0x80000000u | 24);
    directory(24, 1, 0x80000000u | 48);
    directory(48, 0x409, 72);
    Bytes info = VersionInfo(fileVersion, versionName);
    // The data entry is 16 bytes at 72..87, so the version block follows at section offset 88,
    // which is RVA 0x1000 + 88 once loaded.
    Put32(rsrc, 72, sectionRva + 88);
    Put32(rsrc, 76, static_cast<std::uint32_t>(info.size()));
    rsrc.insert(rsrc.end(), info.begin(), info.end());

    // The headers must fit in the first 0x200 bytes: for PE32+ the section header ends at 64 + 4 +
    // 20 + 240 + 40 = 368.
    Bytes image(rawOffset, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // Offset 0x3C holds the position of the "PE\0\0" signature.
    Put32(image, 0x3C, peOffset);
    std::memcpy(image.data() + peOffset, "PE\0\0", 4);
    std::size_t coff = peOffset + 4;
    // Machine 0x8664 or 0x14C, one section, and the optional header size at offset 16 of the COFF
    // header.
    Put16(image, coff, plus64 ? 0x8664 : 0x14C);
    Put16(image, coff + 2, 1);
    Put16(image, coff + 16, optionalSize);
    std::size_t optional = coff + 20;
    Put16(image, optional, plus64 ? 0x20B : 0x10B);
    // The 32-bit field just before the directory array gives 16 directories; entries are 8 bytes
    // each, so +16 is entry 2, the resource table, which gets the RVA and size.
    Put32(image, optional + directories - 4, 16);
    Put32(image, optional + directories + 16, sectionRva);
    Put32(image, optional + directories + 20, static_cast<std::uint32_t>(rsrc.size()));
    std::size_t section = optional + optionalSize;
    // Section header: name, then virtual size, RVA, raw size and raw file offset at 8, 12, 16 and
    // 20; both sizes are the unpadded section length.
    std::memcpy(image.data() + section, ".rsrc\0\0\0", 8);
    Put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 12, sectionRva);
    Put32(image, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    Put32(image, section + 20, rawOffset);
    // Appended straight after the 0x200 header bytes, so the raw offset in the section header
    // matches.
    image.insert(image.end(), rsrc.begin(), rsrc.end());
    return image;
}

}  // namespace pe
