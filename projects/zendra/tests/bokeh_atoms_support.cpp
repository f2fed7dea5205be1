#include "bokeh_atoms_support.h"

#include <algorithm>
#include <cmath>

#include <boost/filesystem.hpp>

#include "fw_Effect.h"
#include "fw_Release.h"
#include "platform/d3dx10tex.h"

namespace bokehatoms {

void EffectTest::SetUp() {
    restest::ResourceTest::SetUp();
    fw_Framework::mProjectRoot = ZENDRA_PROJECT_DIR;
    fw_Framework::mEffectPool = CreateSharedEffectPool();
    fw_Framework::mSyncDevice = &sync;
    SetRenderSize(1280, 800);
}

void EffectTest::TearDown() {
    fw_Framework::mSyncDevice = nullptr;
    restest::ResourceTest::TearDown();
}

void EffectTest::SetRenderSize(int32_t width, int32_t height) {
    fw_Framework::mRenderWidth = width;
    fw_Framework::mRenderHeight = height;
}

TexturePtr FloatSource(uint32_t width, uint32_t height, const std::vector<float>& rgba) {
    return TexturePtr(
        new fw_Texture(D3D10_BIND_SHADER_RESOURCE, DXGI_FORMAT_R32G32B32A32_FLOAT, width, height, 1, rgba.data()));
}

TexturePtr ByteSource(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba) {
    return TexturePtr(
        new fw_Texture(D3D10_BIND_SHADER_RESOURCE, DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, rgba.data()));
}

ULONG CountAfterRelease(IUnknown* object) {
    return object->Release();
}

std::string SaveOutputPicture(const std::string& name, const restest::Picture& picture) {
    const std::string path = std::string(BOKEH_ATOMS_OUTPUT_DIR) + "/" + name;
    // A soft shoulder above 0.8 so that bright discs keep their shape.
    const auto shoulder = [](float v) {
        v = std::max(v, 0.0f);
        return v <= 0.8f ? v : 0.8f + 0.2f * (1.0f - std::exp(-(v - 0.8f) * 5.0f));
    };
    return restest::SavePng(path, picture, shoulder) ? path : std::string();
}

}  // namespace bokehatoms
