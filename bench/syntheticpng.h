// Small valid PNG images (8-bit RGB, noise) of about a requested file size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct PixelSize {
    int width = 1;
    int height = 1;
};

// The pixel size of the image that MakeNoisePng makes for `targetBytes`, known without making it.
PixelSize NoisePngSize(std::size_t targetBytes);

// Noise barely compresses, so the file comes out close to `targetBytes` (never below a 1x1 image).
std::string MakeNoisePng(std::size_t targetBytes, std::uint64_t seed);

}  // namespace bench
