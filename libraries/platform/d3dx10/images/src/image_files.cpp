// The DDS reader and writer; PNG, JPG and BMP writing through stb_image_write.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image_internal.h"
#include "platform/regular_file.h"
#include "platform/image_codec.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace image_codec {

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// DDS header flags and caps.
constexpr uint32_t kDdsMagic = FourCC('D', 'D', 'S', ' ');
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000, DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t kDimension1D = 2, kDimension2D = 3, kDimension3D = 4;
constexpr uint32_t kMiscTextureCube = 0x4;

struct PixelFormat {
    uint32_t size, flags, fourCC, bitCount, rMask, gMask, bMask, aMask;
};
struct DdsHeader {
    uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount, reserved1[11];
    PixelFormat pf;
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
struct Dx10Header {
    uint32_t dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2;
};
static_assert(sizeof(DdsHeader) == 124 && sizeof(Dx10Header) == 20);

// Legacy format codes with a DXGI equivalent.
struct LegacyCode {
    uint32_t fourCC;
    uint32_t format;
};
constexpr LegacyCode kLegacyCodes[] = {
    {FourCC('D', 'X', 'T', '1'), kBC1_UNORM},
    {FourCC('D', 'X', 'T', '3'), kBC2_UNORM},
    {FourCC('D', 'X', 'T', '5'), kBC3_UNORM},
    {FourCC('D', 'X', 'T', '2'), kBC2_UNORM},
    {FourCC('D', 'X', 'T', '4'), kBC3_UNORM},
    {FourCC('A', 'T', 'I', '1'), kBC4_UNORM},
    {FourCC('B', 'C', '4', 'U'), kBC4_UNORM},
    {FourCC('A', 'T', 'I', '2'), kBC5_UNORM},
    {FourCC('B', 'C', '5', 'U'), kBC5_UNORM},
    {116, kR32G32B32A32_FLOAT},
    {113, kR16G16B16A16_FLOAT},
    {36, kR16G16B16A16_UNORM},
    {115, kR32G32_FLOAT},
    {112, kR16G16_FLOAT},
    {114, kR32_FLOAT},
    {111, kR16_FLOAT},
};

uint32_t LegacyFourCC(uint32_t format) {
    for (const auto& c : kLegacyCodes)
        if (c.format == format)
            return c.fourCC;
    return 0;
}

// Bit-mask layouts expanded to 8 bits a channel.
struct MaskLayout {
    uint32_t bytes;
    uint32_t mask[4];  // r, g, b, a (0: channel absent)
    bool luminance;
};

struct Reader {
    const uint8_t* p;
    size_t size;
    size_t pos = 0;
    bool Read(void* out, size_t n) {
        if (size - pos < n)
            return false;
        std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
};

// The most bytes a file may hold past its texels and still become the image's storage.
constexpr size_t kMaxBytesPastTexels = size_t(64) << 20;

// `file`, when given, holds the bytes: its storage becomes the image's where the texels are
// kept as they are, instead of a copy made while the file is held.
bool LoadDDS(const uint8_t* bytes, size_t size, Image& out, std::string* error, std::vector<uint8_t>* file) {
    Reader r{bytes, size};
    uint32_t magic = 0;
    DdsHeader h;
    if (!r.Read(&magic, 4) || magic != kDdsMagic)
        return Fail(error, "not a DDS file");
    if (!r.Read(&h, sizeof(h)))
        return Fail(error, "DDS file truncated in its header");
    if (h.size != 124 || h.pf.size != 32)
        return Fail(error, "DDS header is corrupt");

    uint32_t format = kUnknown;
    uint32_t width = h.width, height = h.height, depth = 1, arraySize = 1;
    bool cube = false;
    const MaskLayout* masked = nullptr;
    MaskLayout layout{};
    const uint32_t mips = h.mipMapCount ? h.mipMapCount : 1;

    if ((h.pf.flags & DDPF_FOURCC) && h.pf.fourCC == FourCC('D', 'X', '1', '0')) {
        Dx10Header x;
        if (!r.Read(&x, sizeof(x)))
            return Fail(error, "DDS file truncated in its DX10 header");
        format = x.dxgiFormat;
        if (!IsSupportedFormat(format))
            return Fail(error, "unsupported DDS pixel format " + std::to_string(format));
        arraySize = x.arraySize;
        switch (x.resourceDimension) {
            case kDimension1D:
                height = 1;
                break;
            case kDimension2D:
                if (x.miscFlag & kMiscTextureCube) {
                    cube = true;
                    if (arraySize > kMaxArraySize / 6)
                        return Fail(error, "DDS array too large");
                    arraySize *= 6;
                }
                break;
            case kDimension3D:
                depth = h.depth;
                if (arraySize != 1)
                    return Fail(error, "DDS volume arrays are not supported");
                break;
            default:
                return Fail(error, "DDS resource dimension is corrupt");
        }
    } else {
        if (h.pf.flags & DDPF_FOURCC) {
            for (const auto& c : kLegacyCodes)
                if (c.fourCC == h.pf.fourCC)
                    format = c.format;
            if (format == kUnknown)
                return Fail(error, "unsupported DDS format code");
        } else if (h.pf.flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) {
            const uint32_t bits = h.pf.bitCount;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return Fail(error, "unsupported DDS bit count");
            const bool lum = (h.pf.flags & DDPF_LUMINANCE) != 0,
                       alpha = (h.pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
            const bool alphaOnly = (h.pf.flags & DDPF_ALPHA) && !(h.pf.flags & (DDPF_RGB | DDPF_LUMINANCE));
            uint32_t r = h.pf.rMask, g = lum ? r : h.pf.gMask, b = lum ? r : h.pf.bMask, a = alpha ? h.pf.aMask : 0;
            if (alphaOnly)
                r = g = b = 0;
            const uint64_t outside = ~((uint64_t(1) << bits) - 1);
            // Luminance without a mask within its bits (writers leave 0xFF000000 in an 8-bit
            // file): the layout of its bit count, L8 or A4L4 in 8 bits, L16 or A8L8 in 16.
            if (lum && (!r || (r & outside) || (a & outside))) {
                if (bits > 16)
                    return Fail(error, "DDS luminance masks do not fit its " + std::to_string(bits) + "-bit texels");
                r = g = b = bits == 8 ? (alpha ? 0x0F : 0xFF) : (alpha ? 0xFF : 0xFFFF);
                a = alpha ? (bits == 8 ? 0xF0 : 0xFF00) : 0;
            }
            if (uint64_t(r | g | b | a) & outside)
                return Fail(error, "DDS bit masks do not fit its " + std::to_string(bits) + "-bit texels");
            if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000 && a == 0xFF000000u)
                format = kR8G8B8A8_UNORM;
            else if (bits == 32 && r == 0xFFFF && g == 0xFFFF0000u && !b && !a)
                format = kR16G16_UNORM;
            else if (bits == 8 && lum && r == 0xFF && !a)
                format = kR8_UNORM;
            else if (bits == 8 && alphaOnly && a == 0xFF)
                format = kA8_UNORM;
            else if (r | g | b | a) {
                format = kR8G8B8A8_UNORM;
                layout.bytes = bits / 8;
                layout.mask[0] = r;
                layout.mask[1] = g;
                layout.mask[2] = b;
                layout.mask[3] = a;
                layout.luminance = lum;
                masked = &layout;
            } else {
                return Fail(error, "DDS pixel format has no channels");
            }
        } else {
            return Fail(error, "unsupported DDS pixel format");
        }
        if (h.caps2 & DDSCAPS2_CUBEMAP) {
            if ((h.caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES)
                return Fail(error, "DDS cube map without all six faces");
            cube = true;
            arraySize = 6;
        } else if ((h.caps2 & DDSCAPS2_VOLUME) && h.depth > 1) {
            depth = h.depth;
        }
    }

    Image img;
    img.dxgiFormat = format;
    img.width = width;
    img.height = height;
    img.depth = depth;
    img.arraySize = arraySize;
    img.mipLevels = mips;
    img.cube = cube;
    std::string why;
    // Validate the extents before sizing anything from them.
    if (width == 0 || height == 0 || depth == 0 || arraySize == 0)
        return Fail(error, "DDS image has an empty extent");
    if (arraySize > kMaxArraySize)
        return Fail(error, "DDS image has too many array slices");
    if (!ExtentFits(width, height, depth, arraySize))
        return Fail(error, "DDS " + ExtentTooLarge(width, height, depth));
    if (mips > FullMipCount(width, height, depth))
        return Fail(error, "DDS mip count is corrupt");
    if (cube && width != height)
        return Fail(error, "DDS cube map faces are not square");

    const uint64_t needed = img.TotalSize();
    if (needed > kMaxImageBytes)
        return Fail(error, "DDS image too large");
    const size_t remaining = size - r.pos;
    if (!masked) {
        if (remaining < needed)
            return Fail(error, "DDS file truncated in its texel data");
        if (file && remaining - needed <= kMaxBytesPastTexels) {
            std::memmove(file->data(), file->data() + r.pos, needed);
            file->resize(needed);
            img.data.swap(*file);
        } else {
            img.data.assign(bytes + r.pos, bytes + r.pos + needed);
        }
    } else {
        // Masked layouts: the file holds width * bytes per row, expanded here to RGBA8.
        uint64_t fileSize = 0;
        for (uint32_t s = 0; s < arraySize; ++s)
            for (uint32_t m = 0; m < mips; ++m)
                fileSize += uint64_t(img.MipWidth(m)) * masked->bytes * img.MipHeight(m) * img.MipDepth(m);
        if (remaining < fileSize)
            return Fail(error, "DDS file truncated in its texel data");
        img.data.resize(needed);
        const uint8_t* src = bytes + r.pos;
        uint8_t* dst = img.data.data();
        const uint64_t texels = needed / 4;
        for (uint64_t i = 0; i < texels; ++i) {
            uint32_t px = 0;
            std::memcpy(&px, src, masked->bytes);
            src += masked->bytes;
            for (int c = 0; c < 4; ++c)
                dst[c] = static_cast<uint8_t>(Extract8(px, masked->mask[c], c == 3 ? 255 : 0));
            dst += 4;
        }
    }
    if (!img.Validate(&why))
        return Fail(error, "DDS image is corrupt: " + why);
    out = std::move(img);
    return true;
}

// --- stb_image_write ----------------------------------------------------------------

void AppendBytes(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}

enum class StbKind { PNG, JPG, BMP };

bool EncodeStb(const Image& image, StbKind kind, int quality, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    std::vector<uint8_t> rgba;
    if (!ConvertToRGBA8(image, 0, 0, 0, rgba, error))
        return false;
    const int w = int(image.width), h = int(image.height);
    int ok = 0;
    switch (kind) {
        case StbKind::PNG:
            ok = stbi_write_png_to_func(AppendBytes, &out, w, h, 4, rgba.data(), w * 4);
            break;
        case StbKind::JPG:
            ok = stbi_write_jpg_to_func(AppendBytes, &out, w, h, 4, rgba.data(), std::clamp(quality, 1, 100));
            break;
        case StbKind::BMP:
            ok = stbi_write_bmp_to_func(AppendBytes, &out, w, h, 4, rgba.data());
            break;
    }
    if (!ok || out.empty()) {
        out.clear();
        return Fail(error, "image encoding failed");
    }
    return true;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    const std::string temp = path + ".partial";
    FILE* f = CreateNewRegularFile(temp);
    if (!f)
        return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(temp.c_str());
        return Fail(error, "cannot write " + path);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    }
    return true;
}

}  // namespace

FileType DetectFileType(const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    auto starts = [&](const char* sig, size_t n) { return size >= n && std::memcmp(b, sig, n) == 0; };
    if (starts("DDS ", 4))
        return FileType::DDS;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return FileType::PNG;
    if (starts("\xFF\xD8\xFF", 3))
        return FileType::JPG;
    if (starts("BM", 2))
        return FileType::BMP;
    if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6))
        return FileType::HDR;
    if (size >= 18 && (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11))
        return FileType::TGA;  // TGA has no signature: a plausible image type byte
    return FileType::Unknown;
}

namespace {

bool LoadImage(const void* data, size_t size, Image& out, std::string* error, std::vector<uint8_t>* file) {
    out = Image{};
    if (!data || size == 0)
        return Fail(error, "empty image file");
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (DetectFileType(data, size)) {
        case FileType::DDS:
            return LoadDDS(bytes, size, out, error, file);
        case FileType::PNG:
            return LoadPNG(bytes, size, out, error);
        case FileType::JPG:
            return LoadJPG(bytes, size, out, error);
        case FileType::BMP:
            return LoadBMP(bytes, size, out, error);
        case FileType::TGA:
            return LoadTGA(bytes, size, out, error);
        case FileType::HDR:
            return LoadHDR(bytes, size, out, error);
        case FileType::Unknown:
            break;
    }
    return Fail(error, "unrecognised image file format");
}

}  // namespace

bool LoadImageMemory(const void* data, size_t size, Image& out, std::string* error) {
    return LoadImage(data, size, out, error, nullptr);
}

bool LoadImageBytes(std::vector<uint8_t>& bytes, Image& out, std::string* error) {
    const bool ok = LoadImage(bytes.data(), bytes.size(), out, error, &bytes);
    std::vector<uint8_t>().swap(bytes);
    return ok;
}

bool LoadImageFile(const std::string& path, Image& out, std::string* error) {
    out = Image{};
    std::vector<uint8_t> bytes;
    std::string why;
    if (ReadRegularFile(path, kMaxImageFileBytes, bytes, &why) != RegularFileRead::Ok)
        return Fail(error, why);
    if (!LoadImageBytes(bytes, out, &why))
        return Fail(error, path + ": " + why);
    return true;
}

bool EncodeDDS(const Image& image, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    if (!image.Validate(error))
        return false;
    DdsHeader h{};
    h.size = 124;
    h.pf.size = 32;
    h.width = image.width;
    h.height = image.height;
    h.depth = image.IsVolume() ? image.depth : 0;
    h.mipMapCount = image.mipLevels;
    h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    const bool compressed = IsBlockCompressed(image.dxgiFormat);
    if (compressed) {
        h.flags |= DDSD_LINEARSIZE;
        h.pitchOrLinearSize = static_cast<uint32_t>(image.DepthPitch(0));
    } else {
        h.flags |= DDSD_PITCH;
        h.pitchOrLinearSize = static_cast<uint32_t>(image.RowPitch(0));
    }
    if (image.IsVolume())
        h.flags |= DDSD_DEPTH;
    h.caps = DDSCAPS_TEXTURE;
    if (image.mipLevels > 1)
        h.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (image.cube || image.IsVolume() || image.arraySize > 1)
        h.caps |= DDSCAPS_COMPLEX;
    if (image.cube && image.arraySize == 6)
        h.caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES;
    else if (image.IsVolume())
        h.caps2 = DDSCAPS2_VOLUME;

    // The legacy header where it says everything, the DX10 header otherwise.
    const bool simpleKind = image.arraySize == 1 || (image.cube && image.arraySize == 6);
    const uint32_t code = LegacyFourCC(image.dxgiFormat);
    bool dx10 = false;
    if (simpleKind && code) {
        h.pf.flags = DDPF_FOURCC;
        h.pf.fourCC = code;
    } else if (simpleKind && image.dxgiFormat == kR8G8B8A8_UNORM) {
        h.pf.flags = DDPF_RGB | DDPF_ALPHAPIXELS;
        h.pf.bitCount = 32;
        h.pf.rMask = 0xFF;
        h.pf.gMask = 0xFF00;
        h.pf.bMask = 0xFF0000;
        h.pf.aMask = 0xFF000000u;
    } else if (simpleKind && image.dxgiFormat == kR16G16_UNORM) {
        h.pf.flags = DDPF_RGB;
        h.pf.bitCount = 32;
        h.pf.rMask = 0xFFFF;
        h.pf.gMask = 0xFFFF0000u;
    } else if (simpleKind && image.dxgiFormat == kR8_UNORM) {
        h.pf.flags = DDPF_LUMINANCE;
        h.pf.bitCount = 8;
        h.pf.rMask = 0xFF;
    } else if (simpleKind && image.dxgiFormat == kA8_UNORM) {
        h.pf.flags = DDPF_ALPHA;
        h.pf.bitCount = 8;
        h.pf.aMask = 0xFF;
    } else {
        dx10 = true;
        h.pf.flags = DDPF_FOURCC;
        h.pf.fourCC = FourCC('D', 'X', '1', '0');
    }

    const size_t headerBytes = 4 + sizeof(h) + (dx10 ? sizeof(Dx10Header) : 0);
    out.resize(headerBytes + image.data.size());
    uint8_t* p = out.data();
    std::memcpy(p, &kDdsMagic, 4);
    std::memcpy(p + 4, &h, sizeof(h));
    if (dx10) {
        Dx10Header x{};
        x.dxgiFormat = image.dxgiFormat;
        x.resourceDimension = image.IsVolume() ? kDimension3D : kDimension2D;
        x.miscFlag = image.cube ? kMiscTextureCube : 0;
        x.arraySize = image.cube ? image.arraySize / 6 : image.arraySize;
        std::memcpy(p + 4 + sizeof(h), &x, sizeof(x));
    }
    std::memcpy(p + headerBytes, image.data.data(), image.data.size());
    return true;
}

bool EncodePNG(const Image& image, std::vector<uint8_t>& out, std::string* error) {
    return EncodeStb(image, StbKind::PNG, 0, out, error);
}

bool EncodeJPG(const Image& image, std::vector<uint8_t>& out, int jpgQuality, std::string* error) {
    return EncodeStb(image, StbKind::JPG, jpgQuality, out, error);
}

bool EncodeBMP(const Image& image, std::vector<uint8_t>& out, std::string* error) {
    return EncodeStb(image, StbKind::BMP, 0, out, error);
}

bool SaveDDS(const Image& image, const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    return EncodeDDS(image, bytes, error) && WriteWhole(path, bytes, error);
}

bool SavePNG(const Image& image, const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    return EncodePNG(image, bytes, error) && WriteWhole(path, bytes, error);
}

bool SaveJPG(const Image& image, const std::string& path, int jpgQuality, std::string* error) {
    std::vector<uint8_t> bytes;
    return EncodeJPG(image, bytes, jpgQuality, error) && WriteWhole(path, bytes, error);
}

bool SaveBMP(const Image& image, const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    return EncodeBMP(image, bytes, error) && WriteWhole(path, bytes, error);
}

}  // namespace image_codec
