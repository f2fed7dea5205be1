#pragma once
// The read-back of the tests and tools: a 2D texture's subresource 0 or a buffer, through
// a staging copy on the resource's own device, and the picture of a texture in floats.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d10.h"

namespace d3d10test {

// What was read: the texture's description (one level, one slice) and its rows from the
// top, rowPitch bytes apart.
struct TextureCopy {
    D3D10_TEXTURE2D_DESC desc = {};
    UINT rowPitch = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* Row(UINT y) const { return bytes.data() + size_t(y) * rowPitch; }
};

// Reads subresource 0 of texture, or only its top-left texel. False, with copy left empty,
// when there is no texture or the staging copy cannot be made or mapped.
bool ReadTexture(ID3D10Texture2D* texture, TextureCopy& copy, bool topLeftTexelOnly = false);

// An RGBA float picture, rows from the top. Float formats keep their values (above 1,
// below 0, NaN); 8-bit channels read as ByteToChannel(k), which ChannelToByte gives back.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<float> rgba;  // 4 a texel
    const float* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};
// The picture of subresource 0 of a 2D texture of R32G32B32A32_FLOAT, R16G16B16A16_FLOAT,
// R32G32_FLOAT, R32_FLOAT, D32_FLOAT, R8_UNORM or (any other format) R8G8B8A8_UNORM;
// channels the format lacks are 0. Empty when it cannot be read.
Picture ReadBack(ID3D10Texture2D* texture);
// An 8-bit channel as a float: k / 255.
float ByteToChannel(uint8_t k);
// A channel as 8 bits: clamped to 0..1 (NaN to 0), times 255, rounded to nearest.
uint8_t ChannelToByte(float value);

// The bytes of a buffer; empty when there is none or the staging copy fails.
std::vector<uint8_t> ReadBuffer(ID3D10Buffer* buffer);

}  // namespace d3d10test
