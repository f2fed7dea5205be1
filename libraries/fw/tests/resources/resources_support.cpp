#include "resources_support.h"

#include <cstdlib>
#include <fstream>

#include "d3d10_read_back.h"
#include "d3d10_software_device.h"
#include "fw_Effect.h"
#include "fw_Log.h"
#include "platform/d3dx10tex.h"

namespace restest {

std::string SourceRoot() {
    const char* root = std::getenv("ZENDRA_FW_SOURCE_ROOT");
    if (root && *root)
        return root;
    // Run directly, without the test environment: the folder the build names (a compiler
    // cache may have made this file's own path relative).
    boost::system::error_code error;
    const fs::path compiled = FW_SOURCE_ROOT;
    if (compiled.is_absolute() && fs::is_directory(compiled / "src" / "shaders", error))
        return compiled.string();
    ADD_FAILURE() << "the framework's source folder is unknown: set ZENDRA_FW_SOURCE_ROOT to libraries/fw";
    return "";
}

TempDir::TempDir(Mode mode) {
    root = fs::temp_directory_path() / fs::unique_path("fwtest-%%%%-%%%%-%%%%");
    fs::create_directories(root);
    root = fs::canonical(root);
    if (mode == kEnter) {
        mPrevious = fs::current_path();
        fs::current_path(root);
    }
}

TempDir::~TempDir() {
    boost::system::error_code error;
    if (!mPrevious.empty())
        fs::current_path(mPrevious, error);
    fs::remove_all(root, error);
}

std::string TempDir::Path(const std::string& relative) const {
    return relative.empty() ? root.string() : (root / relative).string();
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p.string(), std::ios::binary) << content;
}

void TempDir::MakeDir(const std::string& relative) const {
    fs::create_directories(root / relative);
}

D3D10_TEXTURE2D_DESC TextureDesc(UINT w, UINT h, DXGI_FORMAT format, UINT bindFlags, UINT arraySize, UINT miscFlags) {
    D3D10_TEXTURE2D_DESC desc = {};
    desc.Width = w;
    desc.Height = h;
    desc.MipLevels = 1;
    desc.ArraySize = arraySize;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = bindFlags;
    desc.MiscFlags = miscFlags;
    return desc;
}

Target::Target(uint32_t w, uint32_t h, DXGI_FORMAT format)
    : colour(kTargetBindFlags, format, w, h, 1, nullptr),
      depth(D3D10_BIND_DEPTH_STENCIL, DXGI_FORMAT_D32_FLOAT, w, h, 1, nullptr),
      width(w),
      height(h) {
    Clear(0.0f, 0.0f, 0.0f, 0.0f);
}

Target::~Target() {
    colour.Release();
    depth.Release();
}

void Target::Bind(bool withDepth) const {
    ID3D10RenderTargetView* view = colour.mRenderTargetView;
    fw_Framework::mDevice->OMSetRenderTargets(1, &view, withDepth ? depth.mDepthStencilView : nullptr);
    fw_Framework::mDevice->RSSetViewports(1, &colour.mViewport);
}

void Target::Clear(float r, float g, float b, float a, float depthValue) {
    colour.ClearColor(r, g, b, a);
    depth.ClearDepth(depthValue);
}

Picture Target::Read() const {
    return ReadBack(colour.mTexture2D);
}

std::vector<uint8_t> ReadVolumeSlice(ID3D10Texture3D* texture, uint32_t z) {
    std::vector<uint8_t> bytes;
    ID3D10Device* device = fw_Framework::mDevice;
    D3D10_TEXTURE3D_DESC desc = {};
    texture->GetDesc(&desc);
    desc.Usage = D3D10_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D10_CPU_ACCESS_READ;
    ID3D10Texture3D* staging = nullptr;
    if (FAILED(device->CreateTexture3D(&desc, nullptr, &staging)))
        return bytes;
    device->CopyResource(staging, texture);
    D3D10_MAPPED_TEXTURE3D mapped = {};
    if (SUCCEEDED(staging->Map(0, D3D10_MAP_READ, 0, &mapped))) {
        const uint32_t rowBytes = RowPitchOf(desc.Format, desc.Width);
        for (uint32_t y = 0; y < desc.Height; ++y) {
            const uint8_t* row =
                static_cast<const uint8_t*>(mapped.pData) + size_t(mapped.DepthPitch) * z + size_t(mapped.RowPitch) * y;
            bytes.insert(bytes.end(), row, row + rowBytes);
        }
        staging->Unmap(0);
    }
    staging->Release();
    return bytes;
}

namespace {

bool SaveTexels(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    boost::system::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    fw_Texture image(D3D10_BIND_SHADER_RESOURCE, DXGI_FORMAT_R8G8B8A8_UNORM, w, h, 1, texels.data());
    D3DX10_IMAGE_FILE_FORMAT format = D3DX10_IFF_PNG;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0)
        format = D3DX10_IFF_JPG;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0)
        format = D3DX10_IFF_BMP;
    const bool saved = SUCCEEDED(D3DX10SaveTextureToFileA(image.mTexture2D, format, path.c_str()));
    image.Release();
    return saved;
}

}  // namespace

void WriteImage(const std::string& path, uint32_t w, uint32_t h, uint32_t rgba) {
    ASSERT_TRUE(SaveTexels(path, w, h, std::vector<uint32_t>(size_t(w) * h, rgba))) << path;
}

void WriteImage(const std::string& path, uint32_t w, uint32_t h,
                const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
    std::vector<uint32_t> texels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            texels[size_t(y) * w + x] = texel(x, y);
    ASSERT_TRUE(SaveTexels(path, w, h, texels)) << path;
}

bool SavePng(const std::string& path, const Picture& picture, const std::function<float(float)>& tone) {
    std::vector<uint32_t> texels(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < texels.size(); ++i) {
        uint32_t texel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const float v = picture.rgba[i * 4 + c];
            texel |= uint32_t(d3d10test::ChannelToByte(tone ? tone(v) : v)) << (8 * c);
        }
        texels[i] = texel;
    }
    return SaveTexels(path, picture.width, picture.height, texels);
}

sync::Track* MemorySyncDevice::GetTrack(const std::string& name) {
    asked.push_back(name);
    auto& track = tracks[name];
    if (!track)
        track = std::make_unique<sync::Track>(name);
    return track.get();
}

void MemorySyncDevice::SetConstant(const std::string& name, float value) {
    auto& track = tracks[name];
    if (!track)
        track = std::make_unique<sync::Track>(name);
    track->Clear();
    sync::TrackKey key;
    key.value = value;
    key.type = sync::Step;
    track->SetKey(0, key);
}

void LoadPostPasses(fw_PostEffects& post) {
    fw_Framework::mEffectPool = CreateSharedEffectPool();
    ASSERT_NE(nullptr, fw_Framework::mEffectPool);
    fw_Framework::mPostEffects = &post;
    post.Load();
    ASSERT_TRUE(post.IsLoaded());
    ASSERT_TRUE(post.GetEffect()->IsValid());
}

void ResourceTest::SetUp() {
    device = d3d10test::SharedSoftwareDevice();
    ASSERT_NE(nullptr, device);
    fw_Framework::ResetState();
    fw_Framework::mDevice = device;
    framework = std::make_unique<fw_Framework>(fw_Framework::NoStartup{}, "resources_tests");
    project = std::make_unique<TempDir>();
    project->MakeDir("data");
    project->MakeDir("src/shaders");
    fw_Framework::mFrameworkRoot = SourceRoot();
    fw_Framework::mProjectRoot = project->Path();
}

void ResourceTest::TearDown() {
    if (gFramework) {
        gFramework->ReleaseSharedResources();
    }
    framework.reset();
    project.reset();
    device->ClearState();
    fw_Framework::ResetState();
}

}  // namespace restest
