#pragma once
// Shared set-up of the framework's and the production's tests: the framework's source
// folder, temporary folders, a headless software device, the framework object, texture
// read-back and an in-memory sync device.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "d3d10_read_back.h"
#include "fw_Framework.h"
#include "fw_PostEffects.h"
#include "fw_Texture.h"
#include "platform/d3d10.h"
#include "sync/device.h"
#include "sync/track.h"

namespace restest {

namespace fs = boost::filesystem;

// A render target that is also read as a texture.
constexpr UINT kTargetBindFlags = D3D10_BIND_SHADER_RESOURCE | D3D10_BIND_RENDER_TARGET;

// The framework's source folder (for its shader files): ZENDRA_FW_SOURCE_ROOT, else the
// folder the build names; neither gives "" and a test failure.
std::string SourceRoot();

// A fresh temporary folder, removed with its contents on destruction; one made with
// kEnter is the working directory for its lifetime.
class TempDir {
public:
    enum Mode { kStay, kEnter };
    explicit TempDir(Mode mode = kStay);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder, or the path of relative under it.
    std::string Path(const std::string& relative = "") const;
    // Writes content to the file relative under the folder, making its folders.
    void Write(const std::string& relative, const std::string& content) const;
    void MakeDir(const std::string& relative) const;
    fs::path root;

private:
    fs::path mPrevious;
};

// Pictures of textures, as the graphics stand-in's test support reads them.
using d3d10test::Picture;
using d3d10test::ReadBack;

// A colour target of the size and format with a depth buffer of its size, cleared to zero
// and depth one. Bind makes it the only target, with or without its depth buffer, with its
// viewport; Read gives its picture.
struct Target {
    Target(uint32_t width, uint32_t height, DXGI_FORMAT format = DXGI_FORMAT_R16G16B16A16_FLOAT);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    void Bind(bool withDepth = true) const;
    void Clear(float r, float g, float b, float a, float depthValue = 1.0f);
    Picture Read() const;
    fw_Texture colour;
    fw_Texture depth;
    uint32_t width, height;
};
// A default-usage description of one mip level.
D3D10_TEXTURE2D_DESC TextureDesc(UINT w, UINT h, DXGI_FORMAT format, UINT bindFlags, UINT arraySize = 1,
                                 UINT miscFlags = 0);
// Raw bytes of slice z of a volume (tightly packed rows).
std::vector<uint8_t> ReadVolumeSlice(ID3D10Texture3D* texture, uint32_t z);

// Writes a w x h RGBA8 image file (JPEG for ".jpg", BMP for ".bmp", else PNG) with one
// colour, or with the texels of texel(x, y); colours are packed 0xAABBGGRR.
void WriteImage(const std::string& path, uint32_t w, uint32_t h, uint32_t rgba);
void WriteImage(const std::string& path, uint32_t w, uint32_t h,
                const std::function<uint32_t(uint32_t, uint32_t)>& texel);
// Writes the picture as an opaque PNG, each colour channel through tone and then
// d3d10test::ChannelToByte; false when it cannot.
bool SavePng(const std::string& path, const Picture& picture, const std::function<float(float)>& tone = nullptr);

// A sync device over tracks held in memory, which records what the framework asks of it.
class MemorySyncDevice : public sync::Device {
public:
    MemorySyncDevice() : sync::Device("memory") {}
    sync::Track* GetTrack(const std::string& name) override;
    bool Update(float row) override {
        updates.push_back(row);
        return true;
    }
    void OnPauseToggled() override { ++pauseToggles; }
    float GetJumpTime(int code) override {
        jumpCodes.push_back(code);
        return jumpAnswer;
    }
    void NotifyRow(int value, float row) override { notifiedRows.emplace_back(value, row); }
    // A track holding value at every row: one key at row 0.
    void SetConstant(const std::string& name, float value);
    std::map<std::string, std::unique_ptr<sync::Track>> tracks;
    std::vector<std::string> asked;  // names in order of GetTrack calls
    std::vector<float> updates;
    int pauseToggles = 0;
    float jumpAnswer = -1.0f;  // what GetJumpTime answers
    std::vector<int> jumpCodes;
    std::vector<std::pair<int, float>> notifiedRows;
};

// A fresh shared pool and the post passes loaded into it, made the framework's (as the
// run's shared resources load them); fails the test when they do not load.
void LoadPostPasses(fw_PostEffects& post);

// Base fixture: device, framework object with roots at the source tree and a temporary
// project, an empty table; releases everything afterwards.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ID3D10Device* device = nullptr;
    std::unique_ptr<TempDir> project;
    std::unique_ptr<fw_Framework> framework;
};

}  // namespace restest
