#pragma once
// Limits, helpers and decoders shared by the codec's sources.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_codec.h"

namespace image_codec {

// Direct3D 10's texture limits: 8192 texels a side in 1D and 2D (cube faces too), 2048 in
// a volume, 512 array slices. Every decoder refuses a larger header before allocating.
inline constexpr uint32_t kMaxExtent = 8192;
inline constexpr uint32_t kMaxVolumeExtent = 2048;
inline constexpr uint32_t kMaxArraySize = 512;

// Whether the extents fit the limits above (a volume when depth > 1).
bool ExtentFits(uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize);
std::string ExtentTooLarge(uint32_t width, uint32_t height, uint32_t depth = 1);

inline bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// The channel under `mask` of `pixel` scaled to 8 bits; `absent` when the mask is empty.
inline uint32_t Extract8(uint32_t pixel, uint32_t mask, uint8_t absent) {
    if (!mask)
        return absent;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t maxv = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<uint32_t>((uint64_t(v) * 255 + maxv / 2) / maxv);
}

bool LoadPNG(const uint8_t* bytes, size_t size, Image& out, std::string* error);
bool LoadJPG(const uint8_t* bytes, size_t size, Image& out, std::string* error);
bool LoadBMP(const uint8_t* bytes, size_t size, Image& out, std::string* error);
bool LoadTGA(const uint8_t* bytes, size_t size, Image& out, std::string* error);
bool LoadHDR(const uint8_t* bytes, size_t size, Image& out, std::string* error);

}  // namespace image_codec
