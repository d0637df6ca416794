#include "platform/pipeline/fontrestriction.h"

#include <vector>

#include "platform/com/guid.h"

namespace platform::pipeline {

namespace {

constexpr HRESULT kBadFont = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
constexpr ULONG kObfuscatedLength = 32;

class FontReader {
public:
    FontReader(IPrintReadStream* stream, const FontObfuscationKey* key) : _stream(stream), _key(key) {}

    // Exactly `size` bytes at `offset`, or kBadFont when the font ends before them.
    HRESULT Read(ULONGLONG offset, BYTE* buffer, ULONG size)
    {
        HRESULT hr = _stream->Seek(static_cast<LONGLONG>(offset), STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) return hr;
        ULONG total = 0;
        while (total < size) {
            ULONG read = 0;
            BOOL endOfFile = FALSE;
            hr = _stream->ReadBytes(buffer + total, size - total, &read, &endOfFile);
            if (FAILED(hr)) return hr;
            total += read;
            // A short read keeps looping; only end of file, or a read that moved nothing before
            // `size` bytes arrive, makes the font too short.
            if (total < size && (endOfFile || read == 0)) return kBadFont;
        }
        if (_key) {
            // The key is applied by absolute offset, not by buffer position, so any range decodes
            // alike: reading 8 bytes at 28 XORs the first 4 with key[12..15] and leaves the last
            // 4.
            for (ULONG i = 0; i < size && offset + i < kObfuscatedLength; ++i) {
                buffer[i] ^= (*_key)[static_cast<std::size_t>((offset + i) % 16)];
            }
        }
        return S_OK;
    }

private:
    IPrintReadStream* _stream;
    const FontObfuscationKey* _key;
};

ULONG BigEndian32(const BYTE* p) { return (ULONG{p[0]} << 24) | (ULONG{p[1]} << 16) | (ULONG{p[2]} << 8) | p[3]; }
USHORT BigEndian16(const BYTE* p) { return static_cast<USHORT>((p[0] << 8) | p[1]); }

constexpr ULONG Tag(char a, char b, char c, char d)
{
    return (ULONG(BYTE(a)) << 24) | (ULONG(BYTE(b)) << 16) | (ULONG(BYTE(c)) << 8) | ULONG(BYTE(d));
}

}  // namespace

bool FontObfuscationKeyFromName(std::u16string_view partName, FontObfuscationKey& key)
{
    std::size_t slash = partName.rfind(u'/');
    // Only the last segment's text before its first dot is parsed: "/Resources/ABC.odttf" gives
    // "ABC".
    std::u16string_view base = slash == std::u16string_view::npos ? partName : partName.substr(slash + 1);
    std::size_t dot = base.find(u'.');
    if (dot != std::u16string_view::npos) base = base.substr(0, dot);
    GUID guid{};
    if (!platform::com::ParseGuid(base.data(), base.size(), guid)) return false;
    // The GUID's bytes in text order...
    BYTE inTextOrder[16] = {
        BYTE(guid.Data1 >> 24), BYTE(guid.Data1 >> 16), BYTE(guid.Data1 >> 8), BYTE(guid.Data1),
        BYTE(guid.Data2 >> 8),  BYTE(guid.Data2),       BYTE(guid.Data3 >> 8), BYTE(guid.Data3),
    };
    for (int i = 0; i < 8; ++i) inTextOrder[8 + i] = guid.Data4[i];
    // ...reversed.
    for (int i = 0; i < 16; ++i) key[static_cast<std::size_t>(i)] = inTextOrder[15 - i];
    return true;
}

HRESULT ReadFontRestriction(IPrintReadStream* stream, const FontObfuscationKey* key, EXpsFontRestriction& restriction)
{
    // Set before any check, so every early return, success or failure, leaves the answer
    // installable.
    restriction = Xps_Restricted_Font_Installable;
    if (stream == nullptr) return E_POINTER;
    FontReader reader(stream, key);

    BYTE header[12];
    HRESULT hr = reader.Read(0, header, sizeof header);
    if (FAILED(hr)) return hr;
    ULONGLONG directory = 0;
    if (BigEndian32(header) == Tag('t', 't', 'c', 'f')) {
        // A collection: the first font speaks for it.
        BYTE first[4];
        hr = reader.Read(12, first, sizeof first);
        if (FAILED(hr)) return hr;
        // A collection must list at least one font; its first offset locates the directory, which
        // is read in place of the collection header.
        if (BigEndian32(header + 8) == 0) return kBadFont;
        directory = BigEndian32(first);
        hr = reader.Read(directory, header, sizeof header);
        if (FAILED(hr)) return hr;
    }
    ULONG version = BigEndian32(header);
    // Accepts the TrueType version 0x00010000 and the 'OTTO' and 'true' tags; anything else is not
    // a font this reads.
    if (version != 0x00010000 && version != Tag('O', 'T', 'T', 'O') && version != Tag('t', 'r', 'u', 'e')) return kBadFont;

    USHORT tableCount = BigEndian16(header + 4);
    std::vector<BYTE> records(static_cast<std::size_t>(tableCount) * 16);
    if (tableCount) {
        hr = reader.Read(directory + 12, records.data(), static_cast<ULONG>(records.size()));
        if (FAILED(hr)) return hr;
    }
    for (USHORT i = 0; i < tableCount; ++i) {
        const BYTE* record = records.data() + static_cast<std::size_t>(i) * 16;
        if (BigEndian32(record) != Tag('O', 'S', '/', '2')) continue;
        // fsType sits at offset 8 of OS/2 and needs 2 bytes, so a table shorter than 10 cannot
        // hold it.
        if (BigEndian32(record + 12) < 10) return kBadFont;
        BYTE fsType[2];
        // For an OS/2 table at offset 0x1000, the two bytes at 0x1008 are read.
        hr = reader.Read(BigEndian32(record + 8) + 8ull, fsType, sizeof fsType);
        if (FAILED(hr)) return hr;
        USHORT bits = BigEndian16(fsType);
        // Editable is tested first, then PreviewPrint, then NoEmbedding, so the least restrictive
        // bit set wins; only the first OS/2 record is read.
        if (bits & Xps_Restricted_Font_Editable) restriction = Xps_Restricted_Font_Editable;
        else if (bits & Xps_Restricted_Font_PreviewPrint) restriction = Xps_Restricted_Font_PreviewPrint;
        else if (bits & Xps_Restricted_Font_NoEmbedding) restriction = Xps_Restricted_Font_NoEmbedding;
        return S_OK;
    }
    return S_OK;
}

}  // namespace platform::pipeline
