/*
 * Builds a PNG of random RGB pixels sized so the file comes out near a requested byte count.
 * NoisePngSize picks the width and height from the bytes left after the fixed overhead.
 * MakeNoisePng fills rows from a seeded PseudoRandom and wraps the zlib-compressed rows in IHDR,
 * IDAT and IEND chunks.
 */
#include "bench/syntheticpng.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "bench/pseudorandom.h"

namespace bench {
namespace {

// Signature, chunk headers and CRCs, zlib header and block headers: what the file holds besides
// the pixel rows.
constexpr std::size_t kPngOverhead = 8 + (12 + 13) + 12 + 12 + 16;

void AppendBigEndian32(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// The chunk length counts only the data, while the CRC covers type and data; both are written
// big-endian.
void AppendChunk(std::string& out, const char type[4], const std::string& data)
{
    AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(4 + data.size()));
    AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// compress2 writes a zlib stream, the form IDAT needs; Z_BEST_SPEED keeps the time low, since
// noise gains almost nothing from more effort.
std::string Deflate(const std::vector<unsigned char>& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        throw std::runtime_error("zlib could not compress the image data");
    }
    out.resize(size);
    return out;
}

}  // namespace

PixelSize NoisePngSize(std::size_t targetBytes)
{
    // E.g. 100000 bytes leaves 99927, so the width is sqrt(33309) truncated to 182, a row is 547
    // bytes and the height is 99927/547 = 182; a target below the overhead gives 1x1.
    const std::size_t pixelBytes = targetBytes > kPngOverhead ? targetBytes - kPngOverhead : 0;
    // Roughly square; each row costs one filter byte besides its pixels.
    PixelSize size;
    size.width = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(pixelBytes) / 3.0)), 1, 1 << 14);
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(size.width);
    size.height = std::clamp(static_cast<int>(pixelBytes / rowBytes), 1, 1 << 16);
    return size;
}

std::string MakeNoisePng(std::size_t targetBytes, std::uint64_t seed)
{
    const auto [width, height] = NoisePngSize(targetBytes);
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);

    std::vector<unsigned char> raw(rowBytes * static_cast<std::size_t>(height));
    PseudoRandom random(seed);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = raw.data() + rowBytes * static_cast<std::size_t>(y);
        row[0] = 0;  // filter type None
        // Each Next fills up to 8 bytes, low byte first; the last group of a row is cut off at the
        // row's end.
        for (std::size_t i = 1; i < rowBytes; i += 8) {
            const std::uint64_t bits = random.Next();
            for (std::size_t k = 0; k < 8 && i + k < rowBytes; ++k) {
                row[i + k] = static_cast<unsigned char>(bits >> (8 * k));
            }
        }
    }

    std::string header;
    AppendBigEndian32(header, static_cast<std::uint32_t>(width));
    AppendBigEndian32(header, static_cast<std::uint32_t>(height));
    header += std::string{'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8 bits, RGB, deflate, no filter, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", Deflate(raw));
    AppendChunk(png, "IEND", std::string());
    return png;
}

}  // namespace bench
