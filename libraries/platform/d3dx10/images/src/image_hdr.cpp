// Radiance reader: RGBE texels, rows top first (-Y H +X W), each scanline flat, in the original
// run-length encoding or in the per-channel one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "image_internal.h"

namespace image_codec {

namespace {

const char kTruncated[] = "truncated HDR: the file is shorter than its scanlines";

// A decimal extent at the start of `text`, which it advances; 0 when there is none, and
// kMaxExtent + 1 for any larger number.
uint32_t Extent(std::string_view& text) {
    uint32_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        value = std::min<uint32_t>(value * 10 + uint32_t(text[digits++] - '0'), kMaxExtent + 1);
    text.remove_prefix(digits);
    return value;
}

// A scanline in the per-channel run-length encoding after its 4-byte mark: each channel in
// turn, as runs (a count above 128, then the value) and literal spans (a count, then the values).
bool ReadChannelRuns(const uint8_t* b, size_t size, size_t& pos, uint8_t* line, uint32_t width, std::string* error) {
    for (uint32_t channel = 0; channel < 4; ++channel)
        for (uint32_t x = 0; x < width;) {
            if (pos >= size)
                return Fail(error, kTruncated);
            const uint32_t count = b[pos++];
            const bool run = count > 128;
            const uint32_t length = run ? count - 128 : count;
            if (length > width - x)
                return Fail(error, "HDR run past the end of its scanline");
            if (size - pos < (run ? 1 : length))
                return Fail(error, kTruncated);
            for (uint32_t i = 0; i < length; ++i)
                line[size_t(x + i) * 4 + channel] = b[run ? pos : pos + i];
            pos += run ? 1 : length;
            x += length;
        }
    return true;
}

// A scanline in the original encoding: RGBE texels, where 1, 1, 1, n repeats the texel before
// it n times, shifted left 8 bits more for each such texel in a row.
bool ReadOldRuns(const uint8_t* b, size_t size, size_t& pos, uint8_t* line, uint32_t width, std::string* error) {
    uint32_t shift = 0;
    for (uint32_t x = 0; x < width;) {
        if (size - pos < 4)
            return Fail(error, kTruncated);
        const uint8_t* p = b + pos;
        pos += 4;
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            if (x == 0)
                return Fail(error, "HDR run before the first texel of its scanline");
            const uint64_t count = shift < 32 ? uint64_t(p[3]) << shift : (p[3] ? ~uint64_t(0) : 0);
            if (count > width - x)
                return Fail(error, "HDR run past the end of its scanline");
            for (uint32_t i = 0; i < count; ++i, ++x)
                std::memcpy(line + size_t(x) * 4, line + size_t(x - 1) * 4, 4);
            shift = std::min(shift + 8, 32u);
        } else {
            std::memcpy(line + size_t(x) * 4, p, 4);
            ++x;
            shift = 0;
        }
    }
    return true;
}

}  // namespace

bool LoadHDR(const uint8_t* b, size_t size, Image& out, std::string* error) {
    // Header lines up to an empty one, then the extent line.
    size_t pos = 0;
    auto line = [&](std::string_view& text) {
        const void* end = std::memchr(b + pos, '\n', size - pos);
        if (!end)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (b + pos));
        text = std::string_view(reinterpret_cast<const char*>(b + pos), length);
        pos += length + 1;
        return true;
    };
    const std::string truncatedHeader = "truncated HDR: the file ends in its header";
    std::string_view text;
    if (!line(text))
        return Fail(error, truncatedHeader);
    if (text != "#?RADIANCE" && text != "#?RGBE")
        return Fail(error, "not a Radiance file");
    bool rgbe = false;
    do {
        if (!line(text))
            return Fail(error, truncatedHeader);
        rgbe |= text == "FORMAT=32-bit_rle_rgbe";
    } while (!text.empty());
    if (!rgbe)
        return Fail(error, "unsupported HDR format: RGBE (FORMAT=32-bit_rle_rgbe) only");
    if (!line(text))
        return Fail(error, truncatedHeader);
    uint32_t width = 0, height = 0;
    if (text.starts_with("-Y ")) {
        text.remove_prefix(3);
        height = Extent(text);
        if (text.starts_with(" +X ")) {
            text.remove_prefix(4);
            width = Extent(text);
        }
    }
    if (width == 0 || height == 0)
        return Fail(error, "unsupported HDR layout: rows top first (-Y H +X W) only");
    if (width > kMaxExtent || height > kMaxExtent)
        return Fail(error, ExtentTooLarge(width, height));
    // Every scanline takes 4 bytes at least.
    if (size - pos < uint64_t(height) * 4)
        return Fail(error, kTruncated);

    Image img;
    if (!img.Allocate(kR32G32B32A32_FLOAT, width, height, 1, 1, 1, false, error))
        return false;
    float scale[256];
    for (int e = 0; e < 256; ++e)
        scale[e] = e ? std::ldexp(1.0f, e - 136) : 0.0f;
    std::vector<uint8_t> scanline(size_t(width) * 4);
    // The per-channel encoding is marked by 2, 2 and the width (below 32768) in the first
    // 4 bytes of a scanline 8 to 32767 texels wide; any other scanline is in the original one.
    const bool channelRunsFit = width >= 8 && width < 32768;
    uint8_t* texel = img.data.data();
    for (uint32_t y = 0; y < height; ++y) {
        if (size - pos < 4)
            return Fail(error, kTruncated);
        const uint8_t* mark = b + pos;
        if (channelRunsFit && mark[0] == 2 && mark[1] == 2 && !(mark[2] & 0x80)) {
            if (uint32_t(mark[2] << 8 | mark[3]) != width)
                return Fail(error, "HDR scanline length does not match the image width");
            pos += 4;
            if (!ReadChannelRuns(b, size, pos, scanline.data(), width, error))
                return false;
        } else if (!ReadOldRuns(b, size, pos, scanline.data(), width, error)) {
            return false;
        }
        for (uint32_t x = 0; x < width; ++x, texel += 16) {
            const uint8_t* p = scanline.data() + size_t(x) * 4;
            const float f = scale[p[3]], rgba[4] = {float(p[0]) * f, float(p[1]) * f, float(p[2]) * f, 1.0f};
            std::memcpy(texel, rgba, 16);
        }
    }
    out = std::move(img);
    return true;
}

}  // namespace image_codec
