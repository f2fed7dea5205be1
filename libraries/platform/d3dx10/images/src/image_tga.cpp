// TGA reader: colour-mapped (types 1, 9), true-colour (2, 10) and grey (3, 11) images, raw or
// run-length, stored in any of the four orientations of the image descriptor.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "image_internal.h"

namespace image_codec {

namespace {

const char kTruncated[] = "truncated TGA: the file is shorter than its pixels";

// One stored value (a texel or a colour-map entry) to RGBA8. 8 bits: grey; 16 bits of a grey
// image: grey and alpha; 15 and 16 bits otherwise: 5-5-5 with the top bit ignored; 24 and 32
// bits: blue, green, red (and alpha). Grey images hold 8 or 16 bits.
enum class Stored { Grey8, GreyAlpha16, Rgb555, Bgr24, Bgra32 };

bool StoredKind(uint32_t bits, bool grey, Stored& kind) {
    switch (bits) {
        case 8:
            kind = Stored::Grey8;
            return true;
        case 15:
            kind = Stored::Rgb555;
            return true;
        case 16:
            kind = grey ? Stored::GreyAlpha16 : Stored::Rgb555;
            return true;
        case 24:
            kind = Stored::Bgr24;
            return true;
        case 32:
            kind = Stored::Bgra32;
            return true;
        default:
            return false;
    }
}

template <Stored kKind>
void ToRGBA8(const uint8_t* p, uint8_t* o) {
    if constexpr (kKind == Stored::Grey8) {
        o[0] = o[1] = o[2] = p[0], o[3] = 255;
    } else if constexpr (kKind == Stored::GreyAlpha16) {
        o[0] = o[1] = o[2] = p[0], o[3] = p[1];
    } else if constexpr (kKind == Stored::Rgb555) {
        const uint32_t v = p[0] | p[1] << 8;
        o[0] = uint8_t(((v >> 10) & 31) * 255 / 31), o[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
        o[2] = uint8_t((v & 31) * 255 / 31), o[3] = 255;
    } else {
        o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = kKind == Stored::Bgra32 ? p[3] : 255;
    }
}

// Calls `f` with the kind as a compile-time constant.
template <class F>
bool WithKind(Stored kind, F f) {
    switch (kind) {
        case Stored::Grey8:
            return f(std::integral_constant<Stored, Stored::Grey8>{});
        case Stored::GreyAlpha16:
            return f(std::integral_constant<Stored, Stored::GreyAlpha16>{});
        case Stored::Rgb555:
            return f(std::integral_constant<Stored, Stored::Rgb555>{});
        case Stored::Bgr24:
            return f(std::integral_constant<Stored, Stored::Bgr24>{});
        case Stored::Bgra32:
            break;
    }
    return f(std::integral_constant<Stored, Stored::Bgra32>{});
}

// Colour-map indices of 8 or 16 bits; the map holds the entries from index `first` on.
struct ColourMap {
    const uint8_t* entries;  // RGBA8
    uint32_t first, length;
    bool Lookup(const uint8_t* p, uint32_t indexBytes, uint8_t* o, std::string* error) const {
        const uint32_t index = indexBytes == 1 ? p[0] : uint32_t(p[0] | p[1] << 8);
        if (index - first >= length) {
            std::string text = "TGA pixel index " + std::to_string(index) + " past its colour map of " +
                               std::to_string(length) + " entries";
            return Fail(error, first ? text + " from index " + std::to_string(first) : text);
        }
        std::memcpy(o, entries + size_t(index - first) * 4, 4);
        return true;
    }
};

// Decodes the pixels from `pos` into `out` (RGBA8, rows top first). `put` converts one stored
// pixel; false refuses the file. Pixels run in file order, rows bottom first unless `topDown`,
// each row right to left when `rightToLeft`; a run-length packet may cross rows.
template <class Put>
bool DecodePixels(const uint8_t* b, size_t size, size_t pos, uint32_t bytes, bool rle, bool topDown, bool rightToLeft,
                  Image& out, std::string* error, Put put) {
    const uint32_t w = out.width, h = out.height;
    const ptrdiff_t step = rightToLeft ? -4 : 4;
    uint32_t left = 0;
    bool repeat = false;
    uint8_t value[4] = {};
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* o = out.data.data() + size_t(topDown ? y : h - 1 - y) * w * 4 + (rightToLeft ? size_t(w - 1) * 4 : 0);
        for (uint32_t x = 0; x < w; ++x, o += step) {
            if (!rle) {
                if (!put(b + pos, o, error))
                    return false;
                pos += bytes;
                continue;
            }
            if (left == 0) {
                if (pos >= size)
                    return Fail(error, kTruncated);
                const uint8_t packet = b[pos++];
                left = 1 + (packet & 127);
                repeat = (packet & 128) != 0;
                // A literal packet may name more pixels than the image has left.
                const uint64_t values = repeat ? 1 : std::min<uint64_t>(left, uint64_t(h - y) * w - x);
                if (size - pos < values * bytes)
                    return Fail(error, kTruncated);
                if (repeat) {
                    if (!put(b + pos, value, error))
                        return false;
                    pos += bytes;
                }
            }
            if (repeat) {
                std::memcpy(o, value, 4);
            } else {
                if (!put(b + pos, o, error))
                    return false;
                pos += bytes;
            }
            --left;
        }
    }
    return true;
}

}  // namespace

bool LoadTGA(const uint8_t* b, size_t size, Image& out, std::string* error) {
    if (size < 18)
        return Fail(error, "truncated TGA: the file ends in its header");
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    const uint32_t mapType = b[1], type = b[2] & 7, mapFirst = u16(3), mapLength = u16(5), mapBits = b[7];
    const uint32_t width = u16(12), height = u16(14), bits = b[16], descriptor = b[17];
    const bool rle = b[2] >= 8, mapped = type == 1;
    if (mapType > 1)
        return Fail(error, "unsupported TGA colour map type " + std::to_string(mapType));
    if (mapped && mapType != 1)
        return Fail(error, "colour-mapped TGA without a colour map");
    Stored pixelKind{}, entryKind{};
    const bool grey = type == 3;
    if (mapped ? (bits != 8 && bits != 16) || !StoredKind(mapBits, false, entryKind)
               : (grey && bits != 8 && bits != 16) || !StoredKind(bits, grey, pixelKind))
        return Fail(error, "unsupported TGA pixel size of " + std::to_string(bits) + " bits" +
                               (mapped ? " with colour-map entries of " + std::to_string(mapBits) : ""));
    if (width == 0 || height == 0)
        return Fail(error, "TGA image has an empty extent");
    if (width > kMaxExtent || height > kMaxExtent)
        return Fail(error, ExtentTooLarge(width, height));

    // The colour map, when the header names one, follows the image identification; only the
    // colour-mapped types use it.
    const uint32_t entryBytes = (mapBits + 7) / 8;
    size_t pos = 18 + size_t(b[0]);
    const uint64_t mapBytes = mapType == 1 ? uint64_t(mapLength) * entryBytes : 0;
    if (size < pos + mapBytes)
        return Fail(error, "truncated TGA: the file ends in its colour map");
    std::vector<uint8_t> entries;
    if (mapped) {
        if (mapLength == 0)
            return Fail(error, "TGA colour map is empty");
        entries.resize(size_t(mapLength) * 4);
        WithKind(entryKind, [&](auto kind) {
            for (uint32_t i = 0; i < mapLength; ++i)
                ToRGBA8<decltype(kind)::value>(b + pos + size_t(i) * entryBytes, entries.data() + size_t(i) * 4);
            return true;
        });
    }
    pos += mapBytes;

    // The fewest bytes the pixels can take, checked before the image is allocated: every
    // pixel raw, or a packet of a pixel for every 128.
    const uint32_t bytes = (bits + 7) / 8;
    const uint64_t pixels = uint64_t(width) * height;
    if (size - pos < (rle ? (pixels + 127) / 128 * (1 + bytes) : pixels * bytes))
        return Fail(error, kTruncated);

    Image img;
    if (!img.Allocate(kR8G8B8A8_UNORM, width, height, 1, 1, 1, false, error))
        return false;
    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    bool decoded;
    if (mapped) {
        const ColourMap map{entries.data(), mapFirst, mapLength};
        decoded =
            DecodePixels(b, size, pos, bytes, rle, topDown, rightToLeft, img, error,
                         [&](const uint8_t* p, uint8_t* o, std::string* e) { return map.Lookup(p, bytes, o, e); });
    } else {
        decoded = WithKind(pixelKind, [&](auto kind) {
            constexpr Stored k = decltype(kind)::value;
            return DecodePixels(b, size, pos, bytes, rle, topDown, rightToLeft, img, error,
                                [](const uint8_t* p, uint8_t* o, std::string*) {
                                    ToRGBA8<k>(p, o);
                                    return true;
                                });
        });
    }
    if (!decoded)
        return false;
    out = std::move(img);
    return true;
}

}  // namespace image_codec
