// The BMP reader: uncompressed, bit-field and run-length (RLE8, RLE4) files.
#include <algorithm>
#include <cstring>

#include "image_internal.h"

namespace image_codec {

namespace {

constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3, kBmpJpeg = 4, kBmpPng = 5,
                   kBmpAlphaBitFields = 6;

struct BmpPalette {
    uint8_t colours[256][4];
    uint32_t entries = 0;
};

// One texel of a palette image from its index, written when `texel` is given; an index past
// the palette is refused.
bool PutIndex(const BmpPalette& palette, uint32_t index, uint8_t* texel, std::string* error) {
    if (index >= palette.entries)
        return Fail(error, "BMP pixel index " + std::to_string(index) + " past its palette of " +
                               std::to_string(palette.entries) + " colours");
    if (texel)
        std::memcpy(texel, palette.colours[index], 4);
    return true;
}

// Run-length rows, bottom row first, up to the end-of-bitmap code. A run is a count and a
// value (RLE4: two indices, taken in turn); a zero count escapes to end of line (0), end of
// bitmap (1), a move right and up (2, then the two distances), or an absolute run of that
// many indices padded to a 16-bit boundary. Texels that a move, an end of line or the end of
// the bitmap skips stay as allocated: transparent black. Without `img` the data is only
// checked, before an image is allocated for it: a few bytes can name the largest picture.
bool DecodeBmpRle(const uint8_t* b, size_t size, size_t pos, uint32_t bits, const BmpPalette& palette, uint32_t width,
                  uint32_t height, Image* img, std::string* error) {
    uint32_t x = 0, y = 0;  // y counts rows from the bottom
    // `count` texels from the cursor on, the i-th with index `index(i)`.
    auto run = [&](uint32_t count, auto index) {
        if (y >= height || count > width - x)
            return Fail(error, "BMP run-length data runs past its row");
        uint8_t* o = img ? img->data.data() + (size_t(height - 1 - y) * width + x) * 4 : nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (!PutIndex(palette, index(i), o ? o + i * 4 : nullptr, error))
                return false;
        x += count;
        return true;
    };
    const std::string truncated = "truncated BMP: the run-length data ends before its end-of-bitmap code";
    for (;;) {
        if (size - pos < 2)
            return Fail(error, truncated);
        const uint32_t count = b[pos], value = b[pos + 1];
        pos += 2;
        if (count > 0) {
            const bool ok = bits == 8 ? run(count, [&](uint32_t) { return value; })
                                      : run(count, [&](uint32_t i) { return i % 2 ? value & 15 : value >> 4; });
            if (!ok)
                return false;
        } else if (value == 0) {
            if (y >= height)
                return Fail(error, "BMP run-length data moves past its picture");
            x = 0, ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (size - pos < 2)
                return Fail(error, truncated);
            const uint32_t right = b[pos], up = b[pos + 1];
            pos += 2;
            if (right > width - x || up > height - y)
                return Fail(error, "BMP run-length data moves past its picture");
            x += right, y += up;
        } else {
            const size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (size - pos < bytes)
                return Fail(error, truncated);
            const uint8_t* p = b + pos;
            const bool ok = bits == 8 ? run(value, [&](uint32_t i) { return p[i]; })
                                      : run(value, [&](uint32_t i) { return i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4; });
            if (!ok)
                return false;
            pos = std::min(size, pos + bytes + bytes % 2);
        }
    }
}

}  // namespace

// Uncompressed, bit-field and run-length BMP files with any of the header kinds: the OS/2 1.x
// core header (12 bytes, palette entries of 3 bytes) and the Windows headers of 40, 52, 56,
// 108 and 124 bytes. 1, 4 and 8 bits a pixel index the palette that lies between the header
// and the pixels, 8 and 4 bits also run-length compressed; 16 and 32 bits go through masks
// (5-5-5 and 8-8-8-8 without bit fields), 24 bits are BGR. An index past the palette is refused.
bool LoadBMP(const uint8_t* b, size_t size, Image& out, std::string* error) {
    auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (size < 18)
        return Fail(error, "truncated BMP: the file ends in its header");
    const uint32_t offset = u32(10), headerSize = u32(14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Fail(error, "unsupported BMP header size " + std::to_string(headerSize));
    if (size < 14 + uint64_t(headerSize))
        return Fail(error, "truncated BMP: the file ends in its header");
    int64_t width = core ? int64_t(u16(18)) : int32_t(u32(18)), height = core ? int64_t(u16(20)) : int32_t(u32(22));
    const uint32_t planes = u16(core ? 22 : 26), bits = u16(core ? 24 : 28), compression = core ? 0 : u32(30);
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (planes != 1 || width <= 0 || height <= 0)
        return Fail(error, "BMP header is corrupt");
    if (width > kMaxExtent || height > kMaxExtent)
        return Fail(error, ExtentTooLarge(uint32_t(width), uint32_t(height)));
    const bool rle = (compression == kBmpRle8 && bits == 8) || (compression == kBmpRle4 && bits == 4);
    if (compression != kBmpRgb && !rle && !(compression == kBmpBitFields && (bits == 16 || bits == 32))) {
        const std::string what = compression == kBmpJpeg             ? ": an embedded JPEG image"
                                 : compression == kBmpPng            ? ": an embedded PNG image"
                                 : compression == kBmpAlphaBitFields ? ": alpha bit fields"
                                 : compression <= kBmpBitFields      ? " with " + std::to_string(bits) + " bits a pixel"
                                                                     : "";
        return Fail(error, "unsupported BMP compression " + std::to_string(compression) + what);
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported BMP bit count " + std::to_string(bits));
    if (rle && topDown)
        return Fail(error, "BMP run-length data cannot be stored top down");

    // The bit fields lie in the header from 52 bytes on, after the 40-byte one.
    uint64_t tableStart = 14 + uint64_t(headerSize);
    uint32_t mask[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    if (bits == 16)
        mask[0] = 0x7C00, mask[1] = 0x3E0, mask[2] = 0x1F, mask[3] = 0;
    if (compression == kBmpBitFields) {
        if (headerSize == 40)
            tableStart += 12;
        if (size < tableStart)
            return Fail(error, "truncated BMP: the file ends in its header");
        mask[0] = u32(54), mask[1] = u32(58), mask[2] = u32(62), mask[3] = headerSize >= 56 ? u32(66) : 0;
    }
    if (offset < tableStart)
        return Fail(error, "BMP pixel offset " + std::to_string(offset) + " points into its header");
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (rle ? size < offset : size < offset + stride * uint64_t(height - 1) + (uint64_t(width) * bits + 7) / 8)
        return Fail(error, "truncated BMP: the file is shorter than its rows");

    // The palette: as many entries as the header names (all the bit count allows when it
    // names none) that lie before the pixels.
    BmpPalette palette;
    if (bits <= 8) {
        const uint32_t entryBytes = core ? 3 : 4, named = core ? 0 : u32(46);
        const uint32_t wanted = named && named < (1u << bits) ? named : 1u << bits;
        palette.entries = uint32_t(std::min<uint64_t>(wanted, (offset - tableStart) / entryBytes));
        for (uint32_t i = 0; i < palette.entries; ++i) {
            const uint8_t* e = b + tableStart + i * entryBytes;
            uint8_t* c = palette.colours[i];
            c[0] = e[2], c[1] = e[1], c[2] = e[0], c[3] = 255;
        }
    }

    const uint32_t w = uint32_t(width), h = uint32_t(height);
    if (rle && !DecodeBmpRle(b, size, offset, bits, palette, w, h, nullptr, error))
        return false;
    Image img;
    if (!img.Allocate(kR8G8B8A8_UNORM, w, h, 1, 1, 1, false, error))
        return false;
    if (rle) {
        if (!DecodeBmpRle(b, size, offset, bits, palette, w, h, &img, error))
            return false;
        out = std::move(img);
        return true;
    }
    uint32_t alphaSeen = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
        const size_t row = offset + stride * (topDown ? y : img.height - 1 - y);
        uint8_t* o = img.data.data() + size_t(y) * img.width * 4;
        for (uint32_t x = 0; x < img.width; ++x, o += 4) {
            if (bits <= 8) {
                const uint32_t bit = x * bits, index = (b[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (!PutIndex(palette, index, o, error))
                    return false;
            } else if (bits == 24) {
                const uint8_t* p = b + row + size_t(x) * 3;
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
            } else {
                const uint32_t px = bits == 16 ? u16(row + size_t(x) * 2) : u32(row + size_t(x) * 4);
                for (int c = 0; c < 4; ++c)
                    o[c] = static_cast<uint8_t>(Extract8(px, mask[c], c == 3 ? 255 : 0));
                alphaSeen |= o[3];
            }
        }
    }
    // 32-bit pixels without bit fields: writers leave the fourth byte zero when it is no alpha.
    if (bits == 32 && compression == kBmpRgb && alphaSeen == 0)
        for (size_t i = 3; i < img.data.size(); i += 4)
            img.data[i] = 255;
    out = std::move(img);
    return true;
}

}  // namespace image_codec
