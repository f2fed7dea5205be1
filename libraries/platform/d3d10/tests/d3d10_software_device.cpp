#include "d3d10_software_device.h"

namespace d3d10test {

HMODULE SoftwareModule() {
    static int marker;
    return reinterpret_cast<HMODULE>(&marker);
}

ID3D10Device* CreateSoftwareDevice() {
    ID3D10Device* device = nullptr;
    if (FAILED(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_SOFTWARE, SoftwareModule(), 0, D3D10_SDK_VERSION, &device)))
        return nullptr;
    return device;
}

ID3D10Device* SharedSoftwareDevice() {
    static ID3D10Device* shared = nullptr;
    if (!shared)
        shared = CreateSoftwareDevice();
    return shared;
}

}  // namespace d3d10test
